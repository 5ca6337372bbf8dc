/*
 * Declares a Qt audio player and an audio playback plugin whose createPlayer builds one directly
 * with make_unique, without going through any library.
 */
#pragma once

#include "engine/plugin_registrar.h"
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

class QtAudioPlaybackPlugin final : public engine::AudioPlaybackPlugin
{
    Q_OBJECT

public:
    // The registrar's view is passed to the base class, and nothing else is kept.
    explicit QtAudioPlaybackPlugin(engine::PluginRegistrar *registrar)
        : engine::AudioPlaybackPlugin(registrar->view())
    { }

    std::unique_ptr<engine::AudioPlayer> createPlayer() override
    {
        // Each call returns a new, separate player owned by the caller.
        return std::make_unique<QtAudioPlayer>();
    }
};

} // namespace veyra::host
