#include "screens/chat/merged/merged_payload.h"

namespace veyra {

namespace {

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

QString senderName(const MessageModel &message, const QString &title,
    const QHash<QString, QString> &memberNames, const std::optional<UserModel> &currentUser)
{
    if (currentUser && message.senderId == currentUser->id) {
        if (currentUser->nickname && !currentUser->nickname->isEmpty())
            return *currentUser->nickname;
        if (!currentUser->loginId.isEmpty())
            return currentUser->loginId;
        return QStringLiteral("我");
    }
    if (message.senderId) {
        const auto name = memberNames.constFind(*message.senderId);
        if (name != memberNames.constEnd())
            return *name;
    }
    return title;
}

} // namespace

Json buildMergedPayload(const QList<MessageModel> &messages, const QString &chatTitle,
    const QHash<QString, QString> &memberNames, const std::optional<UserModel> &currentUser)
{
    const QString title = chatTitle.isEmpty() ? QStringLiteral("聊天记录") : chatTitle;
    Json items = Json::array();
    for (const MessageModel &message : messages) {
        Json duration = nullptr;
        if (message.audioDurationSeconds)
            duration = *message.audioDurationSeconds;
        else if (message.videoDurationSeconds)
            duration = *message.videoDurationSeconds;
        items.push_back(Json {
            { "sender_name", senderName(message, title, memberNames, currentUser).toStdString() },
            { "content_type", message.contentType.toStdString() },
            { "content", textOrNull(message.content) },
            { "media_url", textOrNull(message.mediaUrl) },
            { "created_at", textOrNull(message.createdAt) },
            { "duration", duration },
        });
    }
    return Json { { "title", title.toStdString() }, { "items", items } };
}

} // namespace veyra
