/*
 * Adapts the engine's video playback plugin to VideoPlayerPort. create returns null when the
 * plugin or its player is missing. The port owns the player, passes playback calls through, and
 * reduces initialized and errorOccurred to a single ready or failed per load.
 */
#include "screens/video/video_player_port_engine.h"

#include "engine/engine.h"
#include "engine/plugins/video_playback_plugin.h"

#include <QWidget>

#include <utility>

namespace veyra {

std::unique_ptr<VideoPlayerPort> EngineVideoPlayerPort::create(QWidget *viewParent)
{
    auto *plugin = engine::findPlugin<engine::VideoPlaybackPlugin>();
    if (!plugin)
        return nullptr;
    std::unique_ptr<engine::VideoPlayer> player = plugin->createPlayer(viewParent);
    if (!player)
        return nullptr;
    return std::make_unique<EngineVideoPlayerPort>(std::move(player));
}

EngineVideoPlayerPort::EngineVideoPlayerPort(std::unique_ptr<engine::VideoPlayer> player)
    : m_player(std::move(player))
{
    engine::VideoPlayer *raw = m_player.get();
    connect(raw, &engine::VideoPlayer::initialized, this, [this] {
        // exchange sets m_settled and returns its old value, so only the first initialized or
        // errorOccurred after a load emits. Later ones are dropped until load clears the flag.
        if (std::exchange(m_settled, true))
            return;
        Q_EMIT ready();
    });
    connect(raw, &engine::VideoPlayer::errorOccurred, this, [this](const QString &text) {
        if (std::exchange(m_settled, true))
            return;
        Q_EMIT failed(text);
    });
    // Playing and position signals pass straight through and are not affected by m_settled.
    connect(raw, &engine::VideoPlayer::playingChanged, this, &VideoPlayerPort::playingChanged);
    connect(raw, &engine::VideoPlayer::positionChanged, this, &VideoPlayerPort::positionChanged);
}

EngineVideoPlayerPort::~EngineVideoPlayerPort() = default;

QWidget *EngineVideoPlayerPort::view() const
{
    // The surface is the engine player's widget, made under viewParent in create.
    return m_player->widget();
}

void EngineVideoPlayerPort::load(const QUrl &source)
{
    // Cleared before the source is set, so the new load can settle once more.
    m_settled = false;
    m_player->setSource(source);
}

void EngineVideoPlayerPort::play()
{
    m_player->play();
}

void EngineVideoPlayerPort::pause()
{
    m_player->pause();
}

void EngineVideoPlayerPort::seek(qint64 positionMs)
{
    m_player->seek(positionMs);
}

bool EngineVideoPlayerPort::isPlaying() const
{
    return m_player->isPlaying();
}

qint64 EngineVideoPlayerPort::positionMs() const
{
    return m_player->positionMs();
}

qint64 EngineVideoPlayerPort::durationMs() const
{
    return m_player->durationMs();
}

QSize EngineVideoPlayerPort::videoSize() const
{
    return m_player->videoSize();
}

} // namespace veyra
