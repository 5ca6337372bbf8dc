/*
 * Decodes one conversation-list row from the server's JSON and makes copies of a row with a new
 * title. The last message goes through MessageModel::fromJson, so that decoder's rules apply
 * inside the row.
 */
#include "models/conversation_model.h"

namespace veyra {

ConversationModel ConversationModel::fromJson(const Json &object)
{
    json::requireObject(object, "ConversationModel");
    ConversationModel c;
    c.chatId = json::readString(object, "chat_id");
    // The fallback matches the field's default, so a row without a type counts as a private chat.
    c.type = json::readString(object, "type", QStringLiteral("private"));
    c.title = json::readString(object, "title");
    c.avatarUrl = json::optString(object, "avatar_url");
    // An absent last_message leaves lastMessage empty.
    if (const auto last = json::optObject(object, "last_message"))
        c.lastMessage = MessageModel::fromJson(*last);
    c.lastTime = json::optString(object, "last_time");
    c.unread = json::readInt(object, "unread");
    c.isMuted = json::readBool(object, "is_muted");
    c.isPinned = json::readBool(object, "is_pinned");
    c.peerUserId = json::optString(object, "peer_user_id");
    c.isFriend = json::optBool(object, "is_friend");
    c.isBot = json::readBool(object, "is_bot");
    c.botId = json::optString(object, "bot_id");
    return c;
}

ConversationModel ConversationModel::copyWith(const QString &newTitle) const
{
    // Every other field, the last message included, is copied unchanged.
    ConversationModel copy = *this;
    copy.title = newTitle;
    return copy;
}

} // namespace veyra
