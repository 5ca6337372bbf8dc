#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace veyra {

// The player of one video load, as the video pages use it. A load ends in exactly one of ready()
// or failed(); a player that goes away reports nothing more.
class VideoPlayerPort : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The surface the video is drawn on, owned by the parent given when the player was made.
    virtual QWidget *view() const = 0;
    // Starts loading a local file or a stream.
    virtual void load(const QUrl &source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    // Empty until known.
    virtual QSize videoSize() const = 0;

Q_SIGNALS:
    void ready();
    void failed(const QString &text);
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
};

// Makes the player of one load, its surface a child of `viewParent`; null when this program
// cannot play video.
using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayerPort>(QWidget *viewParent)>;

// The text a video page shows for the failure of a download or of the player.
QString _friendlyError(const QString &failure);

} // namespace veyra
