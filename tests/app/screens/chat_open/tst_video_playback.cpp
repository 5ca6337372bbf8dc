#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/qt_video_playback_plugin.h"
#include "screens/video/video_player_port_engine.h"
#include "support/await.h"
#include "support/suite.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace veyra;
using namespace veyra::test;

namespace {

// The clip the local server serves for every video of the seed: three seconds of VP8 in WebM,
// 160 × 120, no sound.
const QString kSeedClip = QStringLiteral(VEYRA_SEED_CLIP);
constexpr qint64 kSeedClipMs = 3000;

} // namespace

// The program's own video plugin, through the media library, with the media backend Qt picks
// here as it does for the program: what the video pages get from their players.
class VideoPlaybackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_parent = std::make_unique<QWidget>();
        m_engine = std::make_unique<engine::Engine>(engine::EngineProject {}, m_parent.get());
        engine::PluginRegistrar *registrar
            = m_engine->registrarForPlugin(engine::VideoPlaybackPlugin::pluginName());
        m_plugin = new host::QtVideoPlaybackPlugin(registrar, QStringLiteral(VEYRA_MEDIA_LIBRARY));
        registrar->publish(m_plugin);
    }
    void cleanup()
    {
        m_engine.reset();
        m_parent.reset();
    }

    // The page places the picture at its shape and draws the seek bar from the duration as soon
    // as the player is ready, so both must be known by then.
    void seedClipPlaysPausesSeeksAndEnds()
    {
        std::unique_ptr<VideoPlayerPort> player = EngineVideoPlayerPort::create(m_parent.get());
        QVERIFY2(player, qPrintable(m_plugin->errorString()));
        QSize sizeWhenReady;
        qint64 durationWhenReady = 0;
        bool ready = false;
        QString failure;
        connect(player.get(), &VideoPlayerPort::ready, this, [&] {
            ready = true;
            sizeWhenReady = player->videoSize();
            durationWhenReady = player->durationMs();
        });
        connect(player.get(), &VideoPlayerPort::failed, this,
            [&](const QString &text) { failure = text; });
        QSignalSpy playing(player.get(), &VideoPlayerPort::playingChanged);

        player->load(QUrl::fromLocalFile(kSeedClip));
        QVERIFY(waitUntil([&] { return ready || !failure.isEmpty(); }));
        QVERIFY2(ready, qPrintable(failure));
        QCOMPARE(sizeWhenReady, QSize(160, 120));
        QVERIFY2(qAbs(durationWhenReady - kSeedClipMs) <= 100,
            qPrintable(QString::number(durationWhenReady)));
        QVERIFY(!player->isPlaying());

        player->play();
        QVERIFY(waitUntil([&] { return player->positionMs() >= 500; }));
        QVERIFY(player->isPlaying());
        QVERIFY(!playing.isEmpty() && playing.last().at(0).toBool());

        player->pause();
        QVERIFY(waitUntil([&] { return !player->isPlaying(); }));
        QVERIFY(!playing.last().at(0).toBool());

        // A seek while paused lands there; playing on from it reaches the end, which stops the
        // player rather than leaving it playing nothing.
        player->seek(2000);
        QVERIFY(waitUntil([&] { return player->positionMs() >= 1900; }));
        player->play();
        QVERIFY(waitUntil([&] { return player->isPlaying(); }));
        QVERIFY(waitUntil([&] { return !player->isPlaying(); }));
        QVERIFY(player->positionMs() >= 2000);
        QVERIFY(failure.isEmpty());
    }

    // A file that arrived broken must end the page's spinner with an error, not hang it until
    // the time-out.
    void aFileThatIsNoVideoFails()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray noise(64 * 1024, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) % 251);
        file.write(noise);
        file.close();

        std::unique_ptr<VideoPlayerPort> player = EngineVideoPlayerPort::create(m_parent.get());
        QVERIFY2(player, qPrintable(m_plugin->errorString()));
        bool ready = false;
        QString failure;
        connect(player.get(), &VideoPlayerPort::ready, this, [&] { ready = true; });
        connect(player.get(), &VideoPlayerPort::failed, this,
            [&](const QString &text) { failure = text; });
        player->load(QUrl::fromLocalFile(path));
        QVERIFY(waitUntil([&] { return ready || !failure.isEmpty(); }));
        QVERIFY(!ready);
        QVERIFY(!failure.trimmed().isEmpty());
    }

private:
    std::unique_ptr<QWidget> m_parent;
    std::unique_ptr<engine::Engine> m_engine;
    host::QtVideoPlaybackPlugin *m_plugin = nullptr;
};

VEYRA_TEST_MAIN(VideoPlaybackTest)
#include "tst_video_playback.moc"
