/*
 * Starts the real program as a separate process with its own temporary home and a headless
 * display, waits until it reports the first frame of its sign-in screen, then reads the process's
 * memory map from /proc. The test passes only if no multimedia, keyring or image-format plugin
 * library is mapped by that point. The map is read while the program is still running and is
 * checked only after the program has been stopped.
 */
#include "support/suite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The real program, signed out, up to its sign-in screen: what it has loaded by then. The media
// stack, the keyring client and the image-format plugins come only when first needed.
class TestStartFootprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInScreenLoadsNoMediaKeyringOrImagePlugins()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The program's preferences file lives under XDG_DATA_HOME, which is pointed at the "data"
        // folder of this home below.
        const QString support = home.filePath(QStringLiteral("data/com.veyra/veyra"));
        QVERIFY(QDir().mkpath(support));
        QFile preferences(support + QStringLiteral("/shared_preferences.json"));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        // No server there: the update check is refused at once, as when offline.
        preferences.write(R"({"server_host":"127.0.0.1:9"})");
        preferences.close();

        // Listening on port 0 makes the system choose a free local port. It is released at once so
        // the program can take it as its activation port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program draw its sign-in screen with no display server.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VEYRA_ACTIVATION_PORT"), QString::number(port));
        // Every per-user folder points into the temporary home, so the run neither reads nor
        // changes the real user's files.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(
            QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VEYRA_HOST_PROGRAM), {});
        QVERIFY(program.waitForStarted(60000));

        QByteArray output;
        // Standard error builds up across polls because the marker line may arrive split over
        // several reads; QTRY retries for up to 120 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += program.readAllStandardError()).contains("sign-in screen: first frame"),
            120000);
        // Read before terminate(), because /proc/<pid>/maps exists only while the process is
        // alive.
        QFile mapsFile(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        QVERIFY(mapsFile.open(QIODevice::ReadOnly));
        const QByteArray maps = mapsFile.readAll();

        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();

        // Widgets are surely loaded by the first frame, so this check tells an empty or unread map
        // apart from a passing result.
        QVERIFY2(maps.contains("libQt6Widgets"), "the program's maps were not read");
        // Each name is also the failure message, so a failure says which library was mapped too
        // early.
        for (const char *loadedLater : { "libQt6Multimedia", "libsecret-1", "/imageformats/" })
            QVERIFY2(!maps.contains(loadedLater), loadedLater);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestStartFootprint)
#include "tst_start_footprint.moc"
