/*
 * Checks that the Qt-based audio playback, audio recording and video playback plugins load the
 * media library only on demand and explain their failures. Each plugin is built from a registrar
 * of a bare engine and a library path, and nothing is loaded until createPlayer or createRecorder
 * is called. mediaStackLoaded reads the process's memory map, so the failure test must leave Qt
 * Multimedia unmapped, and the test that follows it, run in declaration order, expects it still
 * absent and then present after the first player.
 */
#include "engine/engine.h"
#include "host/plugins/qt_audio_playback_plugin.h"
#include "host/plugins/qt_audio_recording_plugin.h"
#include "host/plugins/qt_video_playback_plugin.h"
#include "support/suite.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace veyra;

namespace {

// Whether Qt Multimedia is mapped into this process.
bool mediaStackLoaded()
{
    // /proc/self/maps lists the files mapped into this process; if it cannot be opened, the stack
    // counts as not loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

} // namespace

// The audio and video plugins reach Qt Multimedia through the media library, loaded when the
// first player or recording is asked for.
class TestMediaPlugins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void libraryThatCannotServeReportsWhy_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("reason");
        // Each row pairs a library path with text the error string must contain: the path for a
        // missing file, the factory name for a library without it, and a phrase about absolute
        // paths for a relative name.
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/data/media.so")
                                      << QStringLiteral("/nonexistent/data/media.so");
        QTest::newRow("no factory")
            << QStringLiteral(VEYRA_NO_ENTRY_APP) << QStringLiteral("veyraCreate");
        QTest::newRow("relative name")
            << QStringLiteral("media.so") << QStringLiteral("absolute path");
    }

    void libraryThatCannotServeReportsWhy()
    {
        QFETCH(QString, library);
        QFETCH(QString, reason);
        QWidget parent;
        engine::Engine engine(engine::EngineProject {}, &parent);
        host::QtAudioPlaybackPlugin audio(
            engine.registrarForPlugin(engine::AudioPlaybackPlugin::pluginName()), library);
        host::QtAudioRecordingPlugin recording(
            engine.registrarForPlugin(engine::AudioRecordingPlugin::pluginName()), library);
        host::QtVideoPlaybackPlugin video(
            engine.registrarForPlugin(engine::VideoPlaybackPlugin::pluginName()), library);
        // A second request fails the same way, without a crash.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // An expected warning has to be announced before each failing call; a warning that
            // differs from it, or one that never comes, fails the test.
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("^Audio playback is not available: ")));
            QVERIFY(!audio.createPlayer());
            QVERIFY2(audio.errorString().contains(reason), qPrintable(audio.errorString()));
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("^Audio recording is not available: ")));
            QVERIFY(!recording.createRecorder());
            QVERIFY2(recording.errorString().contains(reason), qPrintable(recording.errorString()));
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("^Video playback is not available: ")));
            QVERIFY(!video.createPlayer(&parent));
            QVERIFY2(video.errorString().contains(reason), qPrintable(video.errorString()));
        }
        // Six failed requests across the three plugins must not have mapped Qt Multimedia;
        // mediaStackLoadsOnlyForTheFirstPlayer checks at its start that it is still absent.
        QVERIFY(!mediaStackLoaded());
    }

    void mediaStackLoadsOnlyForTheFirstPlayer()
    {
        QVERIFY(!mediaStackLoaded());
        QWidget parent;
        engine::Engine engine(engine::EngineProject {}, &parent);
        const QString library = QStringLiteral(VEYRA_MEDIA_LIBRARY);
        host::QtAudioPlaybackPlugin audio(
            engine.registrarForPlugin(engine::AudioPlaybackPlugin::pluginName()), library);
        host::QtVideoPlaybackPlugin video(
            engine.registrarForPlugin(engine::VideoPlaybackPlugin::pluginName()), library);
        QVERIFY(!mediaStackLoaded());

        // The first audio player causes the load, seen in the memory map right after, and starts
        // in the Stopped state.
        std::unique_ptr<engine::AudioPlayer> player = audio.createPlayer();
        QVERIFY2(player, qPrintable(audio.errorString()));
        QVERIFY(mediaStackLoaded());
        QCOMPARE(player->state(), engine::PlaybackState::Stopped);

        // The video player's widget must be parented to the widget passed in, and must not be
        // playing on creation.
        std::unique_ptr<engine::VideoPlayer> videoPlayer = video.createPlayer(&parent);
        QVERIFY2(videoPlayer, qPrintable(video.errorString()));
        QCOMPARE(videoPlayer->widget()->parentWidget(), &parent);
        QVERIFY(!videoPlayer->isPlaying());
    }
};

VEYRA_TEST_MAIN(TestMediaPlugins)
#include "tst_media_plugins.moc"
