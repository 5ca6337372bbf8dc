#pragma once

#include "engine/engine_export.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace veyra::engine {

// One video and the widget that shows it.
class VEYRA_ENGINE_EXPORT VideoPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Owned by the parent given to createPlayer.
    virtual QWidget *widget() const = 0;

    virtual void setSource(const QUrl &source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setLooping(bool looping) = 0;

    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    // The picture's size once known, else empty.
    virtual QSize videoSize() const = 0;

Q_SIGNALS:
    // The source is loaded: its duration and picture size are known.
    void initialized();
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
    void completed();
    void errorOccurred(const QString &error);
};

class VEYRA_ENGINE_EXPORT VideoPlaybackPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("video_playback"); }

    using QObject::QObject;

    virtual std::unique_ptr<VideoPlayer> createPlayer(QWidget *parent) = 0;
};

} // namespace veyra::engine
