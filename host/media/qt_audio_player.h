/*
 * Declares the Qt Multimedia audio player. Its player and output are made by the constructor as Qt
 * children, held by raw pointer and freed with the object.
 */
#pragma once

#include "engine/plugins/audio_playback_plugin.h"

class QAudioOutput;
class QMediaPlayer;

namespace veyra::host {

class QtAudioPlayer final : public engine::AudioPlayer
{
    Q_OBJECT

public:
    QtAudioPlayer();

    void setSource(const QUrl &source) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(qint64 positionMs) override;
    void setVolume(double volume) override;

    engine::PlaybackState state() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
};

} // namespace veyra::host
