#pragma once

#include "widgets/media_picture_loader.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

// What a picture or video bubble of the chat asks for.
struct MediaBubbleSource
{
    QString messageId;
    QString url; // the media URL as the message carries it; empty when absent
    QString thumbnailUrl;
    bool isVideo = false;
    // A picture sent from this device, shown from its file without a download.
    std::optional<QString> localPath;
    QSize box; // device pixels
};

// What the bubble draws now.
struct MediaBubbleView
{
    enum class State
    {
        Picture,
        Loading,
        Failure, // a press retries
        Poster, // a video without a poster: the dark placeholder
        Empty, // a picture without a URL: the bubble's ground only
    };
    State state = State::Loading;
    QImage picture;
};

// The pictures of the chat's picture and video bubbles, which are painted rows and keep no state
// of their own: per message, the local file of a picture sent from here, else the media disk
// cache, else the network (the picture loader it is given does those two), decoded off the UI
// thread at the size shown. A failed load is tried again automatically at most twice, each time
// after a token refresh when the server host refused the token (401 or 403); then the failure
// view shows until a press retries with the count reset. A change of a message's URLs starts
// over. changed(messageId) asks for the row to be drawn anew.
//
// Lives as long as the chat's delegate; every load it starts ends with it. The loader and the
// services it is given outlive it.
class MediaBubbleLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxAutomaticRetries = 2;
    // More than a tall window shows at once.
    static constexpr int kRecentPictures = 16;

    MediaBubbleLoader(
        MediaPictureLoader &loader, const MediaImageServices &services, QObject *parent = nullptr);
    ~MediaBubbleLoader() override;

    // Starts what the view needs when it is not under way yet.
    MediaBubbleView viewFor(const MediaBubbleSource &source);
    void retryManually(const QString &messageId);
    // The message left the chat's list: its state goes, and a load of it under way ends.
    void forget(const QString &messageId);
    // A chat switch: every state goes.
    void forgetAll();

    // Whether the message's bubble shows the failure view; starts nothing.
    bool isFailed(const QString &messageId) const;
    int errorCount(const QString &messageId) const;

Q_SIGNALS:
    void changed(const QString &messageId);

private:
    struct State;

    State &stateFor(const MediaBubbleSource &source);
    void startLocal(State &state, const MediaBubbleSource &source);
    void startNetwork(State &state, const MediaBubbleSource &source);
    void onNetworkDone(
        const QString &messageId, std::optional<MediaPicture> picture, MediaLoadError error);
    QCoro::Task<> decodeLocal(QString messageId, quint64 generation, QString path, QSize box);
    QCoro::Task<> refreshAndReload(QString messageId, quint64 generation, MediaLoadError error);

    MediaPictureLoader &m_loader;
    // Read at each retry: the store adds its token refresh after the screens are given them.
    const MediaImageServices &m_services;
    QHash<QString, std::shared_ptr<State>> m_states;
    // The pictures painted last, by message id, so that the rows on screen keep theirs whatever
    // their size. Older ones are the picture loader's to keep: a row whose picture neither holds
    // loads it again, from the loader's kept bytes or the disk cache.
    QCache<QString, QImage> m_pictures;
    quint64 m_generations = 0;
};

} // namespace veyra
