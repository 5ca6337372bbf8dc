#pragma once

#include "models/message_model.h"
#include "services/api_response.h"
#include "services/media_prepare.h"
#include "utils/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

class ApiService;

enum class OutgoingMediaPhase
{
    compressing,
    uploading,
    sending,
    sent,
    failed,
};

// "OutgoingMediaPhase." and the value's name.
QString phaseName(OutgoingMediaPhase phase);

// One picked picture or video on its way into a chat. The outbox changes the fields in place;
// the chat screen reads them on every change notification.
struct OutgoingMedia
{
    OutgoingMedia(QString chatId, std::optional<QString> toUserId, bool isVideo, QString localPath)
        : chatId(std::move(chatId))
        , toUserId(std::move(toUserId))
        , isVideo(isVideo)
        , localPath(std::move(localPath))
    { }

    const QString chatId;
    const std::optional<QString> toUserId;
    const bool isVideo;
    const QString localPath; // the user's own file

    OutgoingMediaPhase phase = OutgoingMediaPhase::compressing;
    qint64 sentBytes = 0; // of the current upload try
    qint64 totalBytes = 0;
    std::optional<QString> error; // for the user, of the last failure
    std::optional<QString> mediaUrl;
    std::optional<QString> mediaThumbnailUrl;
    std::optional<QString> messageId;
    std::optional<PreparedMedia> prepared; // kept once set, so a retry does not prepare again
    std::optional<QString> uploadPath;
    bool retryable = true;

    // sentBytes × 100 / totalBytes, whole and within 0..100; 0 while the total is unknown.
    int percent() const;
};

// An item whose message the server created, with that message.
struct SentMedia
{
    std::shared_ptr<OutgoingMedia> item;
    MessageModel message;
};

// Sends the pictures and videos picked in a chat: prepares each file, uploads it with progress
// and retries, and posts the message carrying it. Items stay in memory, newest first, so the chat
// screen can draw a pending bubble for each until the server's message takes its place, and can
// retry one that failed for a passing reason. Several items run at once, each on its own.
class MediaOutbox : public QObject
{
    Q_OBJECT

public:
    explicit MediaOutbox(
        ApiService &api, Clock &clock = Clock::system(), QObject *parent = nullptr);

    // Makes the item, puts it first and starts its run without waiting for it.
    std::shared_ptr<OutgoingMedia> enqueue(QString chatId, QString localPath, bool isVideo,
        std::optional<QString> toUserId = std::nullopt);
    // Runs a failed, retryable item again: from the upload when it was prepared. Completes when
    // that run ends; does nothing for any other item.
    QCoro::Task<> retry(std::shared_ptr<OutgoingMedia> item);
    // The chat's items not yet sent, failed ones included, newest first.
    QList<std::shared_ptr<OutgoingMedia>> pendingFor(const QString &chatId) const;
    // Drops the chat's sent items whose message or media URL is in the list.
    void pruneAgainst(const QString &chatId, const QList<MessageModel> &messages);
    // Stops both signals; the items stay.
    void dispose();

    const QList<std::shared_ptr<OutgoingMedia>> &items() const { return m_items; }

Q_SIGNALS:
    // Any change of the list or of an item.
    void changed();
    // An item was sent; reaches the receivers connected at that moment.
    void onSent(const veyra::SentMedia &sent);

private:
    QCoro::Task<> _run(std::shared_ptr<OutgoingMedia> item);
    // Prepares the item; false when that failed and the item was failed with it.
    QCoro::Task<bool> _prepare(std::shared_ptr<OutgoingMedia> item);
    // Upload, then send; every failure ends in _fail.
    QCoro::Task<> _uploadAndSend(std::shared_ptr<OutgoingMedia> item);
    QCoro::Task<ApiResponse> _uploadMediaWithRetry(std::shared_ptr<OutgoingMedia> item);
    void _onProgress(OutgoingMedia &item, qint64 sent, qint64 total);
    void _fail(OutgoingMedia &item, const QString &message, bool retryable = true);
    void notify();

    ApiService &m_api;
    Clock &m_clock;
    QList<std::shared_ptr<OutgoingMedia>> m_items;
    bool m_disposed = false;
};

} // namespace veyra
