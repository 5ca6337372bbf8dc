/*
 * Declares the playback interface that a native plugin publishes under the name pluginName()
 * returns. The plugin creates players, and each AudioPlayer plays one source. It reports its
 * state, position, duration, completion and errors through signals.
 */
#pragma once

#include "engine/engine_export.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace veyra::engine {

// The states that state() reports and that stateChanged carries.
enum class PlaybackState
{
    Stopped,
    Playing,
    Paused,
};

// One sound being played: a local file or a network URL.
class VEYRA_ENGINE_EXPORT AudioPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setSource(const QUrl &source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // 0 (silent) to 1 (full).
    virtual void setVolume(double volume) = 0;

    virtual PlaybackState state() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;

Q_SIGNALS:
    void stateChanged(veyra::engine::PlaybackState state);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    // The end of the source was reached.
    void completed();
    void errorOccurred(const QString &error);
};

class VEYRA_ENGINE_EXPORT AudioPlaybackPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("audio_playback"); }

    using QObject::QObject;

    // The caller owns each player it receives.
    virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

} // namespace veyra::engine
