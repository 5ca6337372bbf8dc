/*
 * Declares the Qt Multimedia video player. The player and audio output are children of this
 * object, and the video surface is a widget under the parent given to the constructor.
 */
#pragma once

#include "engine/plugins/video_playback_plugin.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

namespace veyra::host {

class QtVideoPlayer final : public engine::VideoPlayer
{
    Q_OBJECT

public:
    // parent becomes the video widget's parent, not this object's.
    explicit QtVideoPlayer(QWidget *parent);
    ~QtVideoPlayer() override;

    QWidget *widget() const override;

    void setSource(const QUrl &source) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;

    bool isPlaying() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;
    QSize videoSize() const override;

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    // Owned by its parent widget; the player takes it along when it goes.
    QPointer<QVideoWidget> m_widget;
};

} // namespace veyra::host
