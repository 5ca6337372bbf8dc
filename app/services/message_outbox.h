#pragma once

#include "models/message_model.h"
#include "services/api_response.h"
#include "services/api_service.h"
#include "services/media_prepare.h"
#include "utils/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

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

// A message whose send the sender waits for: its kind ("text", "file", "card", "merged" or
// "audio") and fields, and for a file or a voice note the local file that goes up first.
struct OutgoingMessage
{
    QString chatId;
    QString contentType;
    MessageSendFields fields;
    // A file goes up under the name in `fields.content`.
    std::optional<QString> uploadPath;
};

// How a waited-for send ended.
struct SendOutcome
{
    // The message the server created.
    std::optional<MessageModel> message;
    // The file is on the server; the local copy is not needed again.
    bool uploaded = false;
    // The server took the message, even when what it answered could not be read.
    bool accepted = false;
    // The refusal of the step that failed: the upload's until `uploaded`, else the send's.
    std::optional<ApiResponse> refusal;
    // Why no answer came, or why the created message could not be read.
    std::optional<QString> fault;

    // What the user is told of a failure: the server's own text, else `fallback`.
    QString failureOr(const QString &fallback) const
    {
        return refusal ? refusal->errorOr(fallback) : fallback;
    }
};

class MessageOutbox : public QObject
{
    Q_OBJECT

public:
    explicit MessageOutbox(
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
    // Uploads the message's file when it has one, then posts it. Never throws: a failure is
    // reported here and answered in the outcome.
    QCoro::Task<SendOutcome> send(OutgoingMessage message);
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
    // Posts the message and reads the one the server created.
    QCoro::Task<SendOutcome> post(QString chatId, QString contentType, MessageSendFields fields);
    void _onProgress(OutgoingMedia &item, qint64 sent, qint64 total);
    void _fail(OutgoingMedia &item, const QString &message, bool retryable = true);
    void notify();

    ApiService &m_api;
    Clock &m_clock;
    QList<std::shared_ptr<OutgoingMedia>> m_items;
    bool m_disposed = false;
};

} // namespace veyra
