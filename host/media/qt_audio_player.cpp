/*
 * Adapts QMediaPlayer to the engine's AudioPlayer. Commands go straight through to a player that
 * sends its sound to its own audio output. The player's signals are relayed as the engine's, with
 * states translated and the end of media reported as completion. Both Qt objects are children of
 * this one and are freed with it.
 */
#include "host/media/qt_audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace veyra::host {

namespace {

// Maps Qt states onto the engine's. Stopped, and any value outside the switch, falls through to
// Stopped.
engine::PlaybackState toState(QMediaPlayer::PlaybackState state)
{
    switch (state) {
    case QMediaPlayer::PlayingState:
        return engine::PlaybackState::Playing;
    case QMediaPlayer::PausedState:
        return engine::PlaybackState::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return engine::PlaybackState::Stopped;
}

} // namespace

QtAudioPlayer::QtAudioPlayer()
    : m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
        [this](QMediaPlayer::PlaybackState state) { Q_EMIT stateChanged(toState(state)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, &QtAudioPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &QtAudioPlayer::durationChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) {
            // Only EndOfMedia is relayed. Loading, buffering and other statuses are dropped.
            if (status == QMediaPlayer::EndOfMedia)
                Q_EMIT completed();
        });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString &text) { Q_EMIT errorOccurred(text); });
}

void QtAudioPlayer::setSource(const QUrl &source)
{
    m_player->setSource(source);
}

void QtAudioPlayer::play()
{
    m_player->play();
}

void QtAudioPlayer::pause()
{
    m_player->pause();
}

void QtAudioPlayer::stop()
{
    m_player->stop();
}

void QtAudioPlayer::seek(qint64 positionMs)
{
    m_player->setPosition(positionMs);
}

void QtAudioPlayer::setVolume(double volume)
{
    // Clamped to 0..1, so 1.5 plays at full volume and -0.2 is silent.
    m_output->setVolume(static_cast<float>(qBound(0.0, volume, 1.0)));
}

engine::PlaybackState QtAudioPlayer::state() const
{
    return toState(m_player->playbackState());
}

qint64 QtAudioPlayer::positionMs() const
{
    return m_player->position();
}

qint64 QtAudioPlayer::durationMs() const
{
    return m_player->duration();
}

} // namespace veyra::host
