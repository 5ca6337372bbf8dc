/*
 * Tests the host program end to end and its plugin wiring within the test process. installProgram
 * copies the built program into a temporary folder, optionally with an application library placed
 * as data/app.so. run then starts that copy as a child process whose VEYRA_PROBE_OUT points at a
 * record.json written by the probe application, and the tests read its exit code, standard error
 * and that JSON record. The other tests build an engine::Engine on a plain QWidget, call
 * host::registerPlugins and reach plugins through engine::findPlugin, or open a host::EngineWindow
 * directly.
 */
#include "engine/engine.h"
#include "engine/plugins/audio_playback_plugin.h"
#include "engine/plugins/audio_recording_plugin.h"
#include "engine/plugins/file_dialog_plugin.h"
#include "engine/plugins/geolocation_plugin.h"
#include "engine/plugins/permission_plugin.h"
#include "engine/plugins/screen_plugin.h"
#include "engine/plugins/tray_plugin.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "engine/plugins/video_playback_plugin.h"
#include "engine/plugins/web_view_plugin.h"
#include "engine/plugins/window_manager_plugin.h"
#include "host/engine_window.h"
#include "host/plugins/plugin_registration.h"
#include "support/await.h"
#include "support/suite.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace veyra;

class TestHost : public QObject
{
    Q_OBJECT

private:
    // A copy of the program in a fresh folder, with the given application library as data/app.so.
    QString installProgram(const QTemporaryDir &dir, const QString &applicationLibrary)
    {
        // The copy is named veyra inside the temporary folder; an empty return means one of the
        // copies failed, which every caller checks with QVERIFY.
        const QString program = dir.filePath(QStringLiteral("veyra"));
        if (!QFile::copy(QStringLiteral(VEYRA_HOST_PROGRAM), program))
            return {};
        // The copy gets the source program's permission bits so that it can be started as a
        // program.
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(VEYRA_HOST_PROGRAM)));
        // With an empty library path no data folder or app.so is created, which is the no app.so
        // row of missingApplicationOrEntryPointExitsWithOne.
        if (!applicationLibrary.isEmpty()) {
            QDir(dir.path()).mkpath(QStringLiteral("data"));
            if (!QFile::copy(applicationLibrary, dir.filePath(QStringLiteral("data/app.so"))))
                return {};
        }
        return program;
    }

    // Outcome of one child run as filled in by run; a default Run is what a run that never
    // finished returns.
    struct Run
    {
        // Stays -1 when the 120 s wait runs out, becomes -2 when the process did not exit
        // normally, and is otherwise the program's own exit code.
        int exitCode = -1;
        QByteArray errorOutput;
        // The JSON object the probe application wrote; empty when the file is missing or its
        // content is not a JSON object.
        QJsonObject record;
    };

    // Runs the program (under the given wrapper, if any) from another working folder.
    Run run(const QTemporaryDir &dir, const QString &program, const QStringList &arguments,
        const QStringList &wrapper = {}, const QString &platform = QStringLiteral("offscreen"))
    {
        // The record sits in the install's own temporary folder, so each test reads only what its
        // own child wrote.
        const QString out = dir.filePath(QStringLiteral("record.json"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program run without a display server; the xcb test
        // passes its own platform instead.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.insert(QStringLiteral("VEYRA_PROBE_OUT"), out);
        // The virtual display's OpenGL driver leaks when it is unloaded; the window draws without
        // OpenGL.
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        process.setProcessEnvironment(environment);
        // The working folder is the system temp folder rather than the install folder, so
        // data/app.so is found only by a lookup relative to the program's own location.
        process.setWorkingDirectory(QDir::tempPath());
        // With a wrapper, its first element is started and its other elements come before the
        // program path, as in xvfb-run -a -s "-screen ..." <program> <arguments>.
        if (wrapper.isEmpty())
            process.start(program, arguments);
        else
            process.start(wrapper.first(), wrapper.mid(1) + QStringList { program } + arguments);
        Run result;
        // On timeout the result is returned as it is, with exitCode -1 and no output read.
        if (!process.waitForFinished(120000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.errorOutput = process.readAllStandardError();
        QFile file(out);
        if (file.open(QIODevice::ReadOnly))
            result.record = QJsonDocument::fromJson(file.readAll()).object();
        return result;
    }

private Q_SLOTS:
    // Both rows must end with the same exit code and message: no library at all, and a library
    // that lacks the entry point.
    void missingApplicationOrEntryPointExitsWithOne_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("no app.so") << QString();
        QTest::newRow("app.so without the entry point") << QStringLiteral(VEYRA_NO_ENTRY_APP);
    }

    void missingApplicationOrEntryPointExitsWithOne()
    {
        QFETCH(QString, library);
        QTemporaryDir dir;
        const QString program = installProgram(dir, library);
        QVERIFY(!program.isEmpty());
        const Run result = run(dir, program, {});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errorOutput.contains("Failed to create view controller."),
            result.errorOutput.constData());
    }

    // The rows cover an empty list, a deep-link pair, and strings with leading, trailing and
    // doubled blanks, non-ASCII text and an empty argument, each of which must arrive as its own
    // entry.
    void entryPointReceivesTheArgumentsUnchanged_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList {};
        QTest::newRow("protocol command")
            << QStringList { QStringLiteral("--deeplink"), QStringLiteral("veyra://chat/42") };
        QTest::newRow("blanks and non-ASCII") << QStringList { QStringLiteral(" spaced  out "),
            QStringLiteral("群聊 🙂"), QString() };
    }

    void entryPointReceivesTheArgumentsUnchanged()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const QString program = installProgram(dir, QStringLiteral(VEYRA_PROBE_APP));
        QVERIFY(!program.isEmpty());
        const Run result = run(dir, program, arguments);
        QCOMPARE(result.exitCode, 0);
        QStringList received;
        // The probe records what its entry point received under arguments; each element is turned
        // back into text and the list must match in count and order.
        for (const auto &value : result.record.value(QLatin1String("arguments")).toArray())
            received.append(value.toString());
        QCOMPARE(received, arguments);
    }

    // On a real display server: the first frame is drawn while the window is still hidden, and
    // the window shows right after it.
    void programShowsItsWindowOnlyAfterTheFirstFrame()
    {
        // The test is skipped rather than failed when the virtual display wrapper is not on the
        // path.
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        const QString program = installProgram(dir, QStringLiteral(VEYRA_PROBE_APP));
        QVERIFY(!program.isEmpty());
        // -a lets xvfb-run pick a free display number, and -s passes the server a 1600x1000 screen
        // at 24-bit depth.
        const QStringList wrapper { xvfbRun, QStringLiteral("-a"), QStringLiteral("-s"),
            QStringLiteral("-screen 0 1600x1000x24") };
        Run result = run(dir, program, {}, wrapper, QStringLiteral("xcb"));
        // Two virtual displays started at once on a busy machine can both pick the same free
        // number, and the loser's server does not come up: that is the wrapper failing, not the
        // program, so it gets one more try.
        if (result.exitCode != 0 && result.errorOutput.contains("xvfb-run: error"))
            result = run(dir, program, {}, wrapper, QStringLiteral("xcb"));
        // The retry's result replaces the first one, so a second failure is reported with its own
        // standard error.
        QVERIFY2(result.exitCode == 0, result.errorOutput.constData());
        const QJsonObject &record = result.record;
        QCOMPARE(record.value(QLatin1String("platform")).toString(), QStringLiteral("xcb"));
        // False at entry and at first paint, then true after the first frame: the window must stay
        // hidden until a frame has been drawn.
        QCOMPARE(record.value(QLatin1String("visibleAtEntry")), QJsonValue(false));
        QCOMPARE(record.value(QLatin1String("visibleAtFirstPaint")), QJsonValue(false));
        QCOMPARE(record.value(QLatin1String("visibleAfterFirstFrame")), QJsonValue(true));
        QCOMPARE(record.value(QLatin1String("title")).toString(), QStringLiteral("Veyra"));
        // The same origin and size that the window test below opens with directly.
        QCOMPARE(
            record.value(QLatin1String("geometry")).toArray(), (QJsonArray { 10, 10, 1280, 720 }));
    }

    void pluginsAreRegisteredInOrderBehindTheirInterfaces()
    {
        // The engine is given a plain QWidget as its view; nothing is shown.
        QWidget view;
        engine::Engine engine(engine::EngineProject {}, &view);
        host::registerPlugins(engine);
        // The expected list fixes the registration order that registerPlugins must keep, so a
        // reordering fails here even when every plugin is present.
        QCOMPARE(engine.pluginNames(),
            (QStringList { engine::FileDialogPlugin::pluginName(),
                engine::GeolocationPlugin::pluginName(), engine::AudioPlaybackPlugin::pluginName(),
                engine::PermissionPlugin::pluginName(), engine::AudioRecordingPlugin::pluginName(),
                engine::ScreenPlugin::pluginName(), engine::TrayPlugin::pluginName(),
                engine::UrlLauncherPlugin::pluginName(), engine::VideoPlaybackPlugin::pluginName(),
                engine::WebViewPlugin::pluginName(), engine::WindowManagerPlugin::pluginName() }));
        // Each interface must also resolve by type through findPlugin, not only be listed by name.
        QVERIFY(engine::findPlugin<engine::FileDialogPlugin>());
        QVERIFY(engine::findPlugin<engine::AudioPlaybackPlugin>());
        QVERIFY(engine::findPlugin<engine::AudioRecordingPlugin>());
        QVERIFY(engine::findPlugin<engine::ScreenPlugin>());
        QVERIFY(engine::findPlugin<engine::TrayPlugin>());
        QVERIFY(engine::findPlugin<engine::UrlLauncherPlugin>());
        QVERIFY(engine::findPlugin<engine::VideoPlaybackPlugin>());
        QVERIFY(engine::findPlugin<engine::WebViewPlugin>());
        QVERIFY(engine::findPlugin<engine::WindowManagerPlugin>());

        // What a desktop answers for location and permissions.
        QVERIFY(!test::await(
            engine::findPlugin<engine::GeolocationPlugin>()->isLocationServiceEnabled()));
        // The awaited position must test false.
        QVERIFY(!test::await(engine::findPlugin<engine::GeolocationPlugin>()->currentPosition()));
        // A microphone request must answer Granted.
        QCOMPARE(test::await(engine::findPlugin<engine::PermissionPlugin>()->request(
                     QStringLiteral("microphone"))),
            engine::PermissionStatus::Granted);
    }

    // The offscreen platform has no notification area: the tray refuses the icon with a reason
    // that the tray service shows to the user.
    void trayWithoutNotificationAreaRefusesTheIcon()
    {
        QWidget view;
        engine::Engine engine(engine::EngineProject {}, &view);
        host::registerPlugins(engine);
        auto *tray = engine::findPlugin<engine::TrayPlugin>();
        // The refusal comes as a thrown std::runtime_error, not as a return value.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            tray->setIcon(QStringLiteral(VEYRA_SOURCE_DIR "/assets/images/app_icon.ico")));
    }

    // The dialog is awaited while the event loop runs on; accepting or cancelling it completes
    // the call.
    void fileDialogAnswersWhenItCloses()
    {
        QWidget view;
        engine::Engine engine(engine::EngineProject {}, &view);
        host::registerPlugins(engine);
        auto *dialogs = engine::findPlugin<engine::FileDialogPlugin>();
        const QString readme = QStringLiteral(VEYRA_SOURCE_DIR "/README.md");

        // Waits until a visible QFileDialog is among the top-level widgets, then accepts it with
        // the given file or rejects it. It returns false when no dialog showed up within
        // waitUntil's limit; the callers below ignore that value.
        const auto closeDialog = [](bool accept, const QString &file) {
            QFileDialog *dialog = nullptr;
            test::waitUntil([&] {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    // Each visible dialog found overwrites the one before it, so the last visible
                    // one in the list is used.
                    if (auto *candidate = qobject_cast<QFileDialog *>(widget);
                        candidate && candidate->isVisible())
                        dialog = candidate;
                }
                return dialog != nullptr;
            });
            if (!dialog)
                return false;
            if (accept) {
                dialog->selectFile(file);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
            return true;
        };

        // A zero-delay timer queues the closer to run only once await below is running the event
        // loop, because openFiles does not answer before the dialog closes.
        QTimer::singleShot(0, this, [&] { closeDialog(true, readme); });
        // One filter named Text for the md extension; the accepted README path must come back as
        // the only chosen file.
        const QStringList chosen = test::await(dialogs->openFiles(QStringLiteral("Open"),
            { { QStringLiteral("Text"), { QStringLiteral("md") } } }, false));
        QCOMPARE(chosen, QStringList { readme });

        QTimer::singleShot(0, this, [&] { closeDialog(false, QString()); });
        // A rejected folder dialog must answer std::nullopt rather than an empty path.
        QCOMPARE(test::await(dialogs->pickFolder(QStringLiteral("Folder"))), std::nullopt);
    }

    void urlLauncherOnlyTakesWhatCanBeOpened_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("expected");
        QTest::newRow("web page") << QUrl(QStringLiteral("https://example.org/a")) << true;
        QTest::newRow("existing file")
            << QUrl::fromLocalFile(QStringLiteral(VEYRA_SOURCE_DIR "/README.md")) << true;
        QTest::newRow("missing file")
            << QUrl::fromLocalFile(QStringLiteral(VEYRA_SOURCE_DIR "/no-such-file")) << false;
        // A bare host name has no scheme, and the unclosed bracket makes the URL invalid; both
        // must be refused.
        QTest::newRow("no scheme") << QUrl(QStringLiteral("example.org")) << false;
        QTest::newRow("malformed") << QUrl(QStringLiteral("http://[::1")) << false;
    }

    void urlLauncherOnlyTakesWhatCanBeOpened()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, expected);
        QWidget view;
        engine::Engine engine(engine::EngineProject {}, &view);
        host::registerPlugins(engine);
        QCOMPARE(engine::findPlugin<engine::UrlLauncherPlugin>()->canLaunch(url), expected);
    }

    void windowHandsFontChangesToTheEngineAndClosesThroughTheWindowManager()
    {
        // The window loads the probe application from the project's library path, not from an
        // installed data/app.so.
        engine::EngineProject project;
        project.applicationLibraryPath = QStringLiteral(VEYRA_PROBE_APP);
        host::EngineWindow window(project);
        // openWindow returns while the window is still hidden; it becomes visible only after the
        // first frame, which waitUntil polls for.
        QVERIFY(window.openWindow(QStringLiteral("Veyra"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(!window.isVisible());
        QVERIFY(test::waitUntil([&] { return window.isVisible(); }));
        QCOMPARE(window.windowTitle(), QStringLiteral("Veyra"));

        // A change of the system's fonts reaches the engine.
        QSignalSpy fontReloads(window.engine(), &engine::Engine::systemFontsReloaded);
        // sendEvent delivers the event at once, so the signal must have fired exactly once by the
        // time it returns.
        QEvent fontChange(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(&window, &fontChange);
        QCOMPARE(fontReloads.size(), 1);

        auto *windows = engine::findPlugin<engine::WindowManagerPlugin>();
        QVERIFY(windows);
        QSignalSpy closeRequests(windows, &engine::WindowManagerPlugin::closeRequested);

        // With close prevention on, close() returns false, the window stays visible and
        // closeRequested comes later, not inside close().
        windows->setPreventClose(true);
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        // After the refused close, so that a handler may close the window for good.
        QCOMPARE(closeRequests.size(), 0);
        // QTRY_COMPARE runs the event loop until the queued request arrives, up to its default
        // timeout.
        QTRY_COMPARE(closeRequests.size(), 1);

        windows->hide();
        QVERIFY(!windows->isVisible());
        windows->show();
        QVERIFY(windows->isVisible());

        // destroy hides the window without raising another closeRequested, even though prevention
        // is still on.
        windows->destroy();
        QVERIFY(!window.isVisible());
        QCOMPARE(closeRequests.size(), 1);

        // Without prevention a close goes through on its own.
        windows->show();
        // show comes first so that there is a visible window to close; with prevention off,
        // close() returns true and emits nothing.
        windows->setPreventClose(false);
        QVERIFY(window.close());
        QCOMPARE(closeRequests.size(), 1);
    }
};

VEYRA_TEST_MAIN(TestHost)
#include "tst_host.moc"
