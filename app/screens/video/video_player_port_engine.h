#pragma once

#include "screens/video/video_player_port.h"

#include <memory>

namespace veyra::engine {
class VideoPlayer;
}

namespace veyra {

// A player of the engine's video plugin: Qt Multimedia in the program, loaded at the first video.
class EngineVideoPlayerPort final : public VideoPlayerPort
{
    Q_OBJECT

public:
    // Null when no video plugin is registered or it cannot make a player.
    static std::unique_ptr<VideoPlayerPort> create(QWidget *viewParent);
    explicit EngineVideoPlayerPort(std::unique_ptr<engine::VideoPlayer> player);
    ~EngineVideoPlayerPort() override;

    QWidget *view() const override;
    void load(const QUrl &source) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    bool isPlaying() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;
    QSize videoSize() const override;

private:
    std::unique_ptr<engine::VideoPlayer> m_player;
    // The player reports its state again after the load (a seek, a new source); only the first
    // report ends the load.
    bool m_settled = false;
};

} // namespace veyra
