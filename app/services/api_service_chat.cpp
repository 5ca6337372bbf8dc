/*
 * Builds the chat requests: history, search and lookups as GET queries, and message and chat
 * actions as JSON POSTs or DELETEs, all handed to the shared get, post and del helpers. chatBody
 * is a class member, so the group calls reuse the same chat_id body, while historyQuery and
 * messageBody are file-local. Most list reads pass a maxEntries cap equal to the limit sent to the
 * server, which keeps the query and the cap in step. Optional arguments add their key only when
 * set, except sendMessage's content, which is always present and is null when absent.
 */
#include "services/api_service.h"

namespace veyra {

Json ApiService::chatBody(const QString &chatId)
{
    return Json { { "chat_id", json::fromQString(chatId) } };
}

namespace {

// limit goes as a decimal string, and before is appended only when given.
QList<QPair<QString, QString>> historyQuery(
    const QString &chatId, int limit, const std::optional<QString> &before)
{
    QList<QPair<QString, QString>> query { { QStringLiteral("chat_id"), chatId },
        { QStringLiteral("limit"), QString::number(limit) } };
    if (before)
        query.append({ QStringLiteral("before"), *before });
    return query;
}

Json messageBody(const QString &messageId)
{
    return Json { { "message_id", json::fromQString(messageId) } };
}

} // namespace

QCoro::Task<ApiResponse> ApiService::getConversations()
{
    // Caps the list at kMaxConversations with keepFirstEntries set, and asks for NoErrorText
    // answers.
    CallOptions options {
        .answer = AnswerRule::NoErrorText, .maxEntries = kMaxConversations, .keepFirstEntries = true
    };
    co_return co_await get(QStringLiteral("/api/chat/conversations"), {}, options);
}

QCoro::Task<ApiResponse> ApiService::getHistory(
    QString chatId, int limit, std::optional<QString> before)
{
    Query query = historyQuery(chatId, limit, before);
    // The cap is the same limit that is sent in the query.
    co_return co_await get(
        QStringLiteral("/api/chat/history"), std::move(query), { .maxEntries = limit });
}

QCoro::Task<ApiResponse> ApiService::getHistoryText(
    QString chatId, int limit, std::optional<QString> before)
{
    // Same query and cap as getHistory, but AnswerRule::BodyText selects a different answer form.
    CallOptions options { .answer = AnswerRule::BodyText, .maxEntries = limit };
    Query query = historyQuery(chatId, limit, before);
    co_return co_await get(QStringLiteral("/api/chat/history"), std::move(query), options);
}

QCoro::Task<ApiResponse> ApiService::getOfflineMessages(std::optional<QString> since)
{
    // A fixed page of 200 is both the query limit and the entry cap, and since is added only when
    // given.
    constexpr int kPage = 200;
    Query query { { QStringLiteral("limit"), QString::number(kPage) } };
    if (since)
        query.append({ QStringLiteral("since"), *since });
    co_return co_await get(
        QStringLiteral("/api/chat/offline-messages"), std::move(query), { .maxEntries = kPage });
}

QCoro::Task<ApiResponse> ApiService::sendMessage(
    QString chatId, QString contentType, MessageSendFields fields)
{
    // chat_id is left out only when toUserId holds the same id as chatId. With chatId "u1" and
    // toUserId "u1", the body has only to_user_id. With toUserId unset or "u2", it has chat_id
    // too, because a QString compared with an empty optional is always unequal.
    Json body = Json::object();
    if (chatId != fields.toUserId)
        body["chat_id"] = json::fromQString(chatId);
    if (fields.toUserId)
        body["to_user_id"] = json::fromQString(*fields.toUserId);
    body["content_type"] = json::fromQString(contentType);
    // content is always present, as JSON null when not given, while the other fields appear only
    // when set.
    body["content"] = fields.content ? json::fromQString(*fields.content) : Json();
    if (fields.mediaUrl)
        body["media_url"] = json::fromQString(*fields.mediaUrl);
    if (fields.mediaThumbnailUrl)
        body["media_thumbnail_url"] = json::fromQString(*fields.mediaThumbnailUrl);
    if (fields.videoDurationSeconds)
        body["video_duration_seconds"] = *fields.videoDurationSeconds;
    if (fields.audioDurationSeconds)
        body["audio_duration_seconds"] = *fields.audioDurationSeconds;
    if (fields.contentHash)
        body["content_hash"] = json::fromQString(*fields.contentHash);
    if (fields.replyToMsgId)
        body["reply_to_msg_id"] = json::fromQString(*fields.replyToMsgId);
    // An empty mention list is left out, just like an unset one.
    if (fields.mentionedUserIds && !fields.mentionedUserIds->isEmpty())
        body["mentioned_user_ids"] = json::fromStringList(*fields.mentionedUserIds);
    if (fields.cardPayload)
        body["card_payload"] = *fields.cardPayload;
    co_return co_await post(QStringLiteral("/api/chat/send"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::getChatInfo(QString chatId)
{
    Query query { { QStringLiteral("chat_id"), chatId } };
    co_return co_await get(QStringLiteral("/api/chat/info"), std::move(query));
}

QCoro::Task<ApiResponse> ApiService::searchMessages(QString text, MessageSearchFilters filters)
{
    Query query { { QStringLiteral("q"), text },
        { QStringLiteral("limit"), QString::number(filters.limit) } };
    // Adds each filter only when set, and the keys follow q and limit in the order chat_id, type,
    // date_from, date_to.
    const auto add = [&query](const char *key, const std::optional<QString> &value) {
        if (value)
            query.append({ QString::fromLatin1(key), *value });
    };
    add("chat_id", filters.chatId);
    add("type", filters.type);
    add("date_from", filters.dateFrom);
    add("date_to", filters.dateTo);
    // The cap follows filters.limit, the same number that is sent as limit.
    co_return co_await get(
        QStringLiteral("/api/chat/search"), std::move(query), { .maxEntries = filters.limit });
}

QCoro::Task<ApiResponse> ApiService::markRead(QString chatId)
{
    // Turns off refreshOn401 and uses AnswerRule::StatusOnly.
    CallOptions options { .refreshOn401 = false, .answer = AnswerRule::StatusOnly };
    co_return co_await post(QStringLiteral("/api/chat/read"), chatBody(chatId), options);
}

QCoro::Task<ApiResponse> ApiService::getReadList(QString messageId)
{
    Query query { { QStringLiteral("message_id"), messageId } };
    // Read lists are capped at kMaxGroupMembers.
    co_return co_await get(QStringLiteral("/api/chat/read-list"), std::move(query),
        { .maxEntries = kMaxGroupMembers });
}

QCoro::Task<ApiResponse> ApiService::forwardMessage(QString messageId, QString toChatId)
{
    Json body = messageBody(messageId);
    // Forwarding reuses the message_id body and adds the target chat.
    body["to_chat_id"] = json::fromQString(toChatId);
    co_return co_await post(QStringLiteral("/api/chat/forward"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::recallMessage(QString messageId)
{
    co_return co_await post(QStringLiteral("/api/chat/recall"), messageBody(messageId));
}

QCoro::Task<ApiResponse> ApiService::deleteMessage(QString messageId)
{
    // Removes one message by DELETE on its own path. deleteHistory instead sends DELETE with a
    // chat_id body, and clearChatHistory posts that body to a separate path.
    const QString path = QStringLiteral("/api/chat/message/") + pathSegment(messageId);
    co_return co_await del(path);
}

QCoro::Task<ApiResponse> ApiService::muteChat(QString chatId, bool isMuted)
{
    Json body = chatBody(chatId);
    body["is_muted"] = isMuted;
    co_return co_await post(QStringLiteral("/api/chat/mute"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::pinChat(QString chatId, bool isPinned)
{
    Json body = chatBody(chatId);
    body["is_pinned"] = isPinned;
    co_return co_await post(QStringLiteral("/api/chat/pin"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::clearChatHistory(QString chatId)
{
    co_return co_await post(QStringLiteral("/api/chat/clear"), chatBody(chatId));
}

QCoro::Task<ApiResponse> ApiService::deleteHistory(QString chatId)
{
    co_return co_await del(QStringLiteral("/api/chat/history"), chatBody(chatId));
}

QCoro::Task<ApiResponse> ApiService::exportChat(QString chatId, QString format)
{
    // format is passed through as given.
    Query query { { QStringLiteral("chat_id"), chatId }, { QStringLiteral("format"), format } };
    co_return co_await get(QStringLiteral("/api/chat/export"), std::move(query));
}

QCoro::Task<ApiResponse> ApiService::reportMessage(QString messageId, std::optional<QString> reason)
{
    Json body = messageBody(messageId);
    // reason is added only when given.
    if (reason)
        body["reason"] = json::fromQString(*reason);
    // A refusal says why (too many open reports), which the reporter is told.
    CallOptions options { .refreshOn401 = false };
    co_return co_await post(QStringLiteral("/api/report"), std::move(body), options);
}

QCoro::Task<ApiResponse> ApiService::getOrCreatePrivateChat(QString targetUserId)
{
    Query query { { QStringLiteral("target_user_id"), targetUserId } };
    co_return co_await get(QStringLiteral("/api/chat/private"), std::move(query));
}

} // namespace veyra
