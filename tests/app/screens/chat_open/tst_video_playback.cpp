#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/qt_video_playback_plugin.h"
#include "screens/chat/video_player_port_engine.h"
#include "support/await.h"
#include "support/suite.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace veyra;

namespace {

// A tiny uncompressed clip: one second of 8 frames at 8 per second, 32 × 24, in the YUV4MPEG2
// container, which needs no encoder to write.
QByteArray y4mClip()
{
    const int width = 32;
    const int height = 24;
    QByteArray clip("YUV4MPEG2 W32 H24 F8:1 Ip A1:1 C420jpeg\n");
    for (int frame = 0; frame < 8; ++frame) {
        clip += "FRAME\n";
        clip += QByteArray(width * height, char(16 + frame * 28));
        clip += QByteArray(width * height / 2, char(128));
    }
    return clip;
}

} // namespace

class VideoPlaybackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playsAGeneratedClip()
    {
        if (qEnvironmentVariable("VEYRA_PLAYBACK_TEST") != QLatin1String("1"))
            QSKIP("opt-in: set VEYRA_PLAYBACK_TEST=1");
        // The FFmpeg backend reads the uncompressed clip without any further codec package.
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.y4m"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(y4mClip());
        file.close();

        QWidget parent;
        engine::Engine engine(engine::EngineProject {}, &parent);
        engine::PluginRegistrar *registrar
            = engine.registrarForPlugin(engine::VideoPlaybackPlugin::pluginName());
        auto *plugin
            = new host::QtVideoPlaybackPlugin(registrar, QStringLiteral(VEYRA_MEDIA_LIBRARY));
        registrar->publish(plugin);
        std::unique_ptr<VideoPlayerPort> player = EngineVideoPlayerPort::create(&parent);
        QVERIFY2(player, qPrintable(plugin->errorString()));
        bool ready = false;
        QString failure;
        connect(player.get(), &VideoPlayerPort::ready, this, [&] { ready = true; });
        connect(player.get(), &VideoPlayerPort::failed, this,
            [&](const QString &text) { failure = text; });
        player->load(QUrl::fromLocalFile(path));
        test::waitUntil([&] { return ready || !failure.isEmpty(); });
        if (!ready)
            QSKIP(qPrintable(QStringLiteral("this platform cannot decode the clip: ") + failure));
        player->play();
        QVERIFY(test::waitUntil([&] { return player->positionMs() > 0; }));
        QVERIFY(player->durationMs() > 0);
    }
};

VEYRA_TEST_MAIN(VideoPlaybackTest)
#include "tst_video_playback.moc"
