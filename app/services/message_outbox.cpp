/*
 * Carries picked pictures and videos through preparation, upload and the message post, keeping
 * them newest first in a list the chat screen rereads on each changed() signal. It also uploads
 * and posts waited-for messages through send(). enqueue() starts _run() without waiting. _run()
 * prepares once and keeps the result on the item, so a retry skips that step; it then calls
 * _uploadAndSend(), which uses _uploadMediaWithRetry() and post(). Each step that waits holds a
 * QPointer and stops touching the outbox once it is destroyed, while the shared_ptr keeps the item
 * alive. dispose() only silences the signals; runs go on.
 */
#include "services/message_outbox.h"

#include "services/api_service.h"
#include "services/local_media_cache.h"
#include "utils/err.h"
#include "utils/exception_text.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace veyra {

// The trailing return covers a value outside the enumerators.
QString phaseName(OutgoingMediaPhase phase)
{
    switch (phase) {
    case OutgoingMediaPhase::compressing:
        return QStringLiteral("OutgoingMediaPhase.compressing");
    case OutgoingMediaPhase::uploading:
        return QStringLiteral("OutgoingMediaPhase.uploading");
    case OutgoingMediaPhase::sending:
        return QStringLiteral("OutgoingMediaPhase.sending");
    case OutgoingMediaPhase::sent:
        return QStringLiteral("OutgoingMediaPhase.sent");
    case OutgoingMediaPhase::failed:
        return QStringLiteral("OutgoingMediaPhase.failed");
    }
    return {};
}

int OutgoingMedia::percent() const
{
    // A zero or negative total, not yet reported, gives 0 instead of dividing by zero. For
    // example, 300 of 1200 bytes gives 25, and a sent count above the total is clamped to 100.
    if (totalBytes <= 0)
        return 0;
    return int(std::clamp<qint64>(sentBytes * 100 / totalBytes, 0, 100));
}

MessageOutbox::MessageOutbox(ApiService &api, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock)
{ }

void MessageOutbox::notify()
{
    // After dispose() items still change, but no one is told.
    if (!m_disposed)
        Q_EMIT changed();
}

void MessageOutbox::dispose()
{
    m_disposed = true;
}

std::shared_ptr<OutgoingMedia> MessageOutbox::enqueue(
    QString chatId, QString localPath, bool isVideo, std::optional<QString> toUserId)
{
    auto item = std::make_shared<OutgoingMedia>(
        std::move(chatId), std::move(toUserId), isVideo, std::move(localPath));
    // Prepending keeps the newest first, the order pendingFor() hands out.
    m_items.prepend(item);
    notify();
    // The returned item is the same object the run updates, so a caller holding it sees every
    // phase.
    startDetached(_run(item), QStringLiteral("MessageOutbox._run"));
    return item;
}

QCoro::Task<> MessageOutbox::retry(std::shared_ptr<OutgoingMedia> item)
{
    // An item still running is not failed, so retrying it does nothing; failures from preparation
    // or posting are not retryable.
    if (item->phase != OutgoingMediaPhase::failed || !item->retryable)
        co_return;
    // A prepared item restarts at the upload: _run() sees `prepared` set and skips _prepare().
    item->phase = item->prepared ? OutgoingMediaPhase::uploading : OutgoingMediaPhase::compressing;
    item->error.reset();
    item->sentBytes = 0;
    item->totalBytes = 0;
    notify();
    co_await _run(item);
}

QList<std::shared_ptr<OutgoingMedia>> MessageOutbox::pendingFor(const QString &chatId) const
{
    QList<std::shared_ptr<OutgoingMedia>> pending;
    for (const auto &item : m_items) {
        // Failed items are kept in the result; only sent ones are left out.
        if (item->chatId == chatId && item->phase != OutgoingMediaPhase::sent)
            pending.append(item);
    }
    return pending;
}

void MessageOutbox::pruneAgainst(const QString &chatId, const QList<MessageModel> &messages)
{
    // Called at every page of a chat's history: with nothing sent waiting, the history is not
    // walked at all.
    const bool anySent = std::any_of(m_items.cbegin(), m_items.cend(), [&](const auto &item) {
        return item->chatId == chatId && item->phase == OutgoingMediaPhase::sent;
    });
    if (!anySent)
        return;
    QSet<QString> ids;
    QSet<QString> mediaUrls;
    // An item matches by its message id or by its media URL, so both are collected.
    for (const MessageModel &message : messages) {
        ids.insert(message.id);
        if (message.mediaUrl)
            mediaUrls.insert(*message.mediaUrl);
    }
    const qsizetype removed = m_items.removeIf([&](const std::shared_ptr<OutgoingMedia> &item) {
        return item->chatId == chatId && item->phase == OutgoingMediaPhase::sent
            && ((item->messageId && ids.contains(*item->messageId))
                || (item->mediaUrl && mediaUrls.contains(*item->mediaUrl)));
    });
    // Notifies only when something was removed, so a page that matches nothing raises no signal.
    if (removed > 0)
        notify();
}

void MessageOutbox::_fail(OutgoingMedia &item, const QString &message, bool retryable)
{
    item.phase = OutgoingMediaPhase::failed;
    item.error = message;
    item.retryable = retryable;
    notify();
}

void MessageOutbox::_onProgress(OutgoingMedia &item, qint64 sent, qint64 total)
{
    // Notifies only when the whole percent changes, so many small chunks within one percent raise
    // no signal.
    const int before = item.percent();
    item.sentBytes = sent;
    item.totalBytes = total;
    if (item.percent() != before)
        notify();
}

QCoro::Task<bool> MessageOutbox::_prepare(std::shared_ptr<OutgoingMedia> item)
{
    // The QPointer tells whether the outbox was destroyed while waiting; the item itself lives on
    // through the shared_ptr.
    QPointer self(this);
    item->phase = OutgoingMediaPhase::compressing;
    item->error.reset();
    item->sentBytes = 0;
    item->totalBytes = 0;
    notify();
    std::optional<QString> failure;
    try {
        const QString path = item->localPath;
        PreparedMedia prepared;
        if (item->isVideo)
            prepared = co_await MediaPrepare::prepareVideo(path);
        else
            prepared = co_await MediaPrepare::prepareImage(path);
        item->prepared = prepared;
        item->uploadPath = prepared.path;
    } catch (const MediaPrepareException &error) {
        // A MediaPrepareException carries text meant for the user; any other exception gets a
        // generic text for the media kind.
        failure = error.message();
    } catch (...) {
        failure = item->isVideo ? QStringLiteral("视频读取失败，请重试")
                                : QStringLiteral("图片压缩失败，请更换图片");
    }
    // With the outbox gone, the item is left as it was and false ends the run.
    if (!self)
        co_return false;
    if (failure) {
        // Preparation failures are never retryable, so retry() ignores them.
        _fail(*item, *failure, false);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> MessageOutbox::_run(std::shared_ptr<OutgoingMedia> item)
{
    QPointer self(this);
    // Skipped when the item is already prepared, as on a retry after an upload failure.
    if (!item->prepared) {
        const bool prepared = co_await _prepare(item);
        if (!self || !prepared)
            co_return;
    }
    co_await _uploadAndSend(item);
    // A failure that cannot be retried will never upload the prepared copy again.
    if (item->phase == OutgoingMediaPhase::failed && !item->retryable)
        co_await item->prepared->deleteIfTemporary();
}

QCoro::Task<> MessageOutbox::_uploadAndSend(std::shared_ptr<OutgoingMedia> item)
{
    QPointer self(this);
    try {
        item->phase = OutgoingMediaPhase::uploading;
        notify();
        const ApiResponse upload = co_await _uploadMediaWithRetry(item);
        if (!self)
            co_return;
        // A success without a body also fails. Whether it is retryable follows the HTTP status.
        if (!upload.isSuccess() || !upload.data) {
            _fail(*item, upload.error.value_or(QStringLiteral("上传失败，请重试")),
                ApiService::_isRetryableStatus(upload.statusCode));
            co_return;
        }

        const Json &data = *upload.data;
        item->mediaUrl = json::optString(data, "media_url");
        item->mediaThumbnailUrl = json::optString(data, "media_thumbnail_url");
        const std::optional<double> duration = json::optDouble(data, "duration_seconds");
        const std::optional<QString> contentHash = json::optString(data, "content_hash");
        // A missing or empty address fails with the default, retryable.
        if (!item->mediaUrl || item->mediaUrl->isEmpty()) {
            _fail(*item, QStringLiteral("上传失败：服务端未返回地址"));
            co_return;
        }

        // The sender's own bubble shows the picked file, not the prepared copy.
        LocalMediaCache::instance().remember(item->mediaUrl, item->localPath);
        // The thumbnail address maps to the same picked file.
        LocalMediaCache::instance().remember(item->mediaThumbnailUrl, item->localPath);

        item->phase = OutgoingMediaPhase::sending;
        notify();
        MessageSendFields fields;
        fields.toUserId = item->toUserId;
        fields.mediaUrl = item->mediaUrl;
        fields.mediaThumbnailUrl = item->mediaThumbnailUrl;
        // For example, 12.4 seconds becomes 12. Pictures never send a duration.
        if (item->isVideo && duration)
            fields.videoDurationSeconds = int(std::round(*duration)); // halves away from zero
        fields.contentHash = contentHash;
        const QString contentType
            = item->isVideo ? QStringLiteral("video") : QStringLiteral("image");
        QCoro::Task<SendOutcome> posting = post(item->chatId, contentType, std::move(fields));
        const SendOutcome posted = co_await std::move(posting);
        if (!self)
            co_return;
        // A fault, whether the request threw or the created message could not be read, is never
        // retryable.
        if (posted.fault) {
            _fail(*item, QStringLiteral("发送失败：") + *posted.fault, false);
            co_return;
        }
        // With no fault and no message, post() has always set `refusal`, including for a success
        // without a body.
        if (!posted.message) {
            _fail(*item, posted.refusal->error.value_or(QStringLiteral("发送失败，请重试")),
                ApiService::_isRetryableStatus(posted.refusal->statusCode));
            co_return;
        }

        const MessageModel message = *posted.message;
        item->messageId = message.id;
        item->phase = OutgoingMediaPhase::sent;
        notify();
        // The temporary copy goes only once the message exists. Before that, a retryable failure
        // keeps it for the next upload.
        co_await item->prepared->deleteIfTemporary();
        if (!self)
            co_return;
        // Checked here because this signal does not go through notify().
        if (!m_disposed)
            Q_EMIT onSent(SentMedia { item, message });
    } catch (const std::exception &error) {
        // Any exception in the flow fails the item as not retryable, and only while the outbox
        // still exists.
        if (self)
            _fail(*item, QStringLiteral("发送失败：") + exceptionText(error), false);
    } catch (...) {
        if (self)
            _fail(*item, QStringLiteral("发送失败：unknown error"), false);
    }
}

QCoro::Task<ApiResponse> MessageOutbox::_uploadMediaWithRetry(std::shared_ptr<OutgoingMedia> item)
{
    QPointer self(this);
    // The prepared copy when there is one, else the picked file.
    const QString path = item->uploadPath.value_or(item->localPath);
    // Captures the QPointer and the shared item, so a late callback after the outbox is destroyed
    // touches nothing.
    const ApiService::UploadProgress progress = [self, item](qint64 sent, qint64 total) {
        if (self)
            self->_onProgress(*item, sent, total);
    };
    ApiResponse answer;
    // Up to three tries. The loop stops at a success, at a status that is not retryable, or at the
    // third try. It waits 500 ms after the first failure and 1000 ms after the second.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // One awaited task per branch: g++ 12 mishandles co_await inside a conditional operator.
        if (item->isVideo)
            answer = co_await m_api.uploadVideo(path, progress);
        else
            answer = co_await m_api.uploadImage(path, progress);
        if (!self)
            co_return answer;
        if (answer.isSuccess() || !ApiService::_isRetryableStatus(answer.statusCode)
            || attempt == 3)
            break;
        co_await m_clock.sleep(std::chrono::milliseconds(500) * (1 << (attempt - 1)));
        if (!self)
            co_return answer;
        // Progress restarts from zero for the next try. totalBytes stays until the next callback
        // reports it.
        item->sentBytes = 0;
        notify();
    }
    co_return answer;
}

} // namespace veyra

namespace veyra {

QCoro::Task<SendOutcome> MessageOutbox::post(
    QString chatId, QString contentType, MessageSendFields fields)
{
    SendOutcome outcome;
    try {
        QCoro::Task<ApiResponse> sending
            = m_api.sendMessage(chatId, contentType, std::move(fields));
        const ApiResponse answer = co_await std::move(sending);
        // `accepted` is set before the message is read, so a throw from fromJson leaves it true
        // alongside a fault.
        outcome.accepted = answer.isSuccess();
        if (answer.isSuccess() && answer.data)
            outcome.message = MessageModel::fromJson(*answer.data);
        else
            outcome.refusal = answer;
    } catch (const std::exception &error) {
        outcome.fault = exceptionText(error);
        reportError(QStringLiteral("MessageOutbox.post"), error);
    }
    co_return outcome;
}

QCoro::Task<SendOutcome> MessageOutbox::send(OutgoingMessage message)
{
    QPointer self(this);
    if (message.uploadPath) {
        SendOutcome uploading;
        try {
            const QString path = *message.uploadPath;
            std::optional<ApiResponse> answer;
            // One awaited task per branch: g++ 12 mishandles co_await inside a conditional
            // operator.
            if (message.contentType == QStringLiteral("audio")) {
                // Audio goes up through uploadAudio(). Every other kind goes up as a file named by
                // fields.content, or an empty name when that is unset.
                QCoro::Task<ApiResponse> upload = m_api.uploadAudio(path);
                answer = co_await std::move(upload);
            } else {
                QCoro::Task<ApiResponse> upload
                    = m_api.uploadFile(path, message.fields.content.value_or(QString()));
                answer = co_await std::move(upload);
            }
            // A failed answer, or a success without a non-empty media_url, is kept whole as the
            // refusal, so the caller sees the server's status and text.
            const std::optional<QString> mediaUrl = answer->isSuccess() && answer->data
                ? json::lenientString(*answer->data, "media_url")
                : std::nullopt;
            if (!mediaUrl || mediaUrl->isEmpty()) {
                uploading.refusal = answer;
            } else {
                message.fields.mediaUrl = mediaUrl;
                message.fields.contentHash = json::lenientString(*answer->data, "content_hash");
            }
        } catch (const std::exception &error) {
            uploading.fault = exceptionText(error);
            reportError(QStringLiteral("MessageOutbox.upload"), error);
        }
        // Without the outbox (the run ended) the send goes no further and counts as failed.
        if (!self || uploading.refusal || uploading.fault)
            co_return uploading;
    }
    QCoro::Task<SendOutcome> posting
        = post(message.chatId, message.contentType, std::move(message.fields));
    SendOutcome outcome = co_await std::move(posting);
    // Reaching here with an uploadPath means the upload succeeded; post() itself knows nothing of
    // it.
    outcome.uploaded = message.uploadPath.has_value();
    co_return outcome;
}

} // namespace veyra
