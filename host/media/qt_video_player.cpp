/*
 * Adapts QMediaPlayer to the engine's VideoPlayer, drawing into a QVideoWidget made under the
 * caller's parent widget. The player and its audio output are children of this object. Qt's
 * signals are relayed as the engine's: playing as a boolean, LoadedMedia as initialized,
 * EndOfMedia as completed.
 */
#include "host/media/qt_video_player.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoWidget>

namespace veyra::host {

QtVideoPlayer::QtVideoPlayer(QWidget *parent)
    : m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
    , m_widget(new QVideoWidget(parent))
{
    m_widget->setObjectName(QStringLiteral("videoPlayerSurface"));
    m_player->setAudioOutput(m_output);
    m_player->setVideoOutput(m_widget.data());
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
        [this](QMediaPlayer::PlaybackState state) {
            Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
        });
    connect(m_player, &QMediaPlayer::positionChanged, this, &QtVideoPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) {
            // Fires on each LoadedMedia, so loading a new source raises initialized again.
            if (status == QMediaPlayer::LoadedMedia)
                Q_EMIT initialized();
            else if (status == QMediaPlayer::EndOfMedia)
                Q_EMIT completed();
        });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString &text) { Q_EMIT errorOccurred(text); });
}

QtVideoPlayer::~QtVideoPlayer()
{
    m_player->stop();
    // The widget belongs to its parent. The guarded pointer reads null if the parent already
    // deleted it, and deleting null does nothing.
    delete m_widget.data();
}

QWidget *QtVideoPlayer::widget() const
{
    return m_widget.data();
}

void QtVideoPlayer::setSource(const QUrl &source)
{
    m_player->setSource(source);
}

void QtVideoPlayer::play()
{
    m_player->play();
}

void QtVideoPlayer::pause()
{
    m_player->pause();
}

void QtVideoPlayer::seek(qint64 positionMs)
{
    m_player->setPosition(positionMs);
}

void QtVideoPlayer::setVolume(double volume)
{
    m_output->setVolume(static_cast<float>(qBound(0.0, volume, 1.0)));
}

void QtVideoPlayer::setLooping(bool looping)
{
    // Infinite repeats the source until looping is turned off. Once plays it a single time.
    m_player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

bool QtVideoPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 QtVideoPlayer::positionMs() const
{
    return m_player->position();
}

qint64 QtVideoPlayer::durationMs() const
{
    return m_player->duration();
}

QSize QtVideoPlayer::videoSize() const
{
    // Gives an invalid size when the media carries no resolution metadata, as before it has
    // loaded.
    return m_player->metaData().value(QMediaMetaData::Resolution).toSize();
}

} // namespace veyra::host
