/*
 * Builds the JSON views a chat client reads: brief user records, messages, conversation-list rows,
 * chat information and members, each as one viewer sees them. messageJson does the main work.
 * conversationRow calls it in the Row form for the last message the viewer can see. Both
 * conversationRow and chatInfo name a one-to-one peer through displayName, which prefers the
 * viewer's friend remark over the nickname. Every function reads users, social ties and chat read
 * state from the DevState passed in.
 */
#include "devserver/chat_views.h"

#include "devserver/json_fields.h"
#include "utils/text_cut.h"

#include <QHash>

namespace veyra::devserver {

Json userBrief(const DevUser &user)
{
    return Json { { "id", textJson(user.id) }, { "login_id", textJson(user.loginId) },
        { "nickname", textJson(user.nickname) }, { "avatar_url", textJson(user.avatarUrl) } };
}

QString displayName(DevState &state, const QString &viewerId, const QString &userId)
{
    // A remark counts only when it is set and non-empty, so a cleared remark falls back to the
    // nickname. friendOf is asked with the viewer first.
    if (const DevFriend *side = state.social().friendOf(viewerId, userId);
        side && side->remark && !side->remark->isEmpty())
        return *side->remark;
    const DevUser *user = state.userById(userId);
    // An unknown user gives an empty name rather than an error.
    return user ? user->nickname : QString();
}

// One line of a preview: the text, or the kind of media it carries.
QString previewOf(const DevMessage &message)
{
    // A recalled message shows only the recall notice, whatever its content type, so its text
    // never reaches a preview.
    if (message.isRecalled)
        return QStringLiteral("消息已撤回");
    // Built once, on first use. A content type missing from the table, such as plain text, maps to
    // an empty label.
    static const QHash<QString, QString> labels {
        { QStringLiteral("image"), QStringLiteral("[图片]") },
        { QStringLiteral("video"), QStringLiteral("[视频]") },
        { QStringLiteral("audio"), QStringLiteral("[语音]") },
        { QStringLiteral("file"), QStringLiteral("[文件]") },
        { QStringLiteral("merged"), QStringLiteral("[聊天记录]") },
        { QStringLiteral("card"), QStringLiteral("[卡片]") },
        { QStringLiteral("location"), QStringLiteral("[位置]") },
    };
    const QString label = labels.value(message.contentType);
    // An unlabelled type previews as its bare content, or as empty when there is none.
    if (label.isEmpty())
        return message.content.value_or(QString());
    // A labelled type shows its label, then a space and the content when there is any. An image
    // whose content is "cat" gives the image label followed by " cat"; an image with no content
    // gives just the label.
    return message.content ? label + QLatin1Char(' ') + *message.content : label;
}

namespace {

// One line of the text, as much as a client shows on one line.
Json rowText(const std::optional<QString> &text)
{
    // Missing text stays null rather than becoming an empty string.
    return text ? textJson(oneLine(*text)) : Json();
}

// The parts of a card a row tells it by: its kind, and its title and description on one line.
Json rowCard(const Json &card)
{
    // Anything that is not an object, null included, becomes null in a row.
    if (!card.is_object())
        return Json();
    Json shown = Json::object();
    // Only these three keys are copied, and only when they hold strings. A card {"kind": 1,
    // "title": "a\nb", "x": "y"} gives an object holding just the title, cut to one line.
    for (const char *key : { "kind", "title", "desc" }) {
        const auto value = card.find(key);
        if (value != card.end() && value->is_string())
            shown[key] = textJson(oneLine(QString::fromStdString(value->get<std::string>())));
    }
    return shown;
}

} // namespace

// Whole carries every field. Row keeps the same keys but nulls or empties the heavy ones and
// reduces content and card to one-line summaries. Ids, durations and flags are the same in both
// forms.
Json messageJson(DevState &state, const DevChat &chat, const DevMessage &message,
    const QString &viewerId, MessageForm form)
{
    const bool whole = form == MessageForm::Whole;
    // A message without a sender id gets a null nickname and avatar. So does one whose sender has
    // no user record.
    const DevUser *sender = message.senderId ? state.userById(*message.senderId) : nullptr;
    Json json;
    json["id"] = textJson(message.id);
    json["chat_id"] = textJson(message.chatId);
    json["sender_id"] = textJson(message.senderId);
    json["sender_nickname"] = sender ? textJson(sender->nickname) : Json();
    json["avatar_url"] = sender && whole ? textJson(sender->avatarUrl) : Json();
    json["content"] = whole ? textJson(message.content) : rowText(message.content);
    json["content_type"] = textJson(message.contentType);
    json["media_url"] = whole ? textJson(message.mediaUrl) : Json();
    json["media_thumbnail_url"] = whole ? textJson(message.mediaThumbnailUrl) : Json();
    json["video_duration_seconds"]
        = message.videoDurationSeconds ? Json(*message.videoDurationSeconds) : Json();
    json["audio_duration_seconds"]
        = message.audioDurationSeconds ? Json(*message.audioDurationSeconds) : Json();
    json["content_hash"] = whole ? textJson(message.contentHash) : Json();
    json["is_bot"] = message.isBot;
    json["is_recalled"] = message.isRecalled;
    json["recalled_at"] = timeJson(message.recalledAt);
    json["forwarded_from_msg_id"] = textJson(message.forwardedFromMsgId);
    json["reply_to_msg_id"] = textJson(message.replyToMsgId);
    json["reply_to"] = whole ? message.replyTo : Json();
    json["card_payload"] = whole ? message.cardPayload : rowCard(message.cardPayload);
    // In a row, mentions become an empty list rather than null.
    json["mentioned_user_ids"] = textListJson(whole ? message.mentionedUserIds : QStringList());
    // Read state depends on the viewer, so the same message can read true for one member and false
    // for another.
    json["is_read"] = state.chats().isRead(chat, message, viewerId);
    json["created_at"] = timeJson(message.createdAt);
    return json;
}

// A row for one chat as the viewer sees it: its title, avatar, last visible message, unread count
// and the viewer's own flags.
Json conversationRow(DevState &state, const DevChat &chat, const QString &viewerId)
{
    // self is null when the viewer holds no membership, and then the muted and pinned flags read
    // false. When peer is null, the peer-based keys stay null.
    const DevMember *self = chat.member(viewerId);
    const DevMember *peer = chat.peerOf(viewerId);
    const DevUser *peerUser = peer ? state.userById(peer->userId) : nullptr;
    // Only messages this viewer may see count; the last entry of this list gives both the preview
    // and the time.
    const std::vector<DevMessage *> seen = state.chats().visibleMessages(chat, viewerId);

    Json row;
    row["chat_id"] = textJson(chat.id);
    row["type"] = textJson(chat.type);
    // A group shows its own name and a one-to-one chat shows the peer as the viewer names them.
    // When there is neither, the title is an empty string.
    row["title"] = textJson(chat.isGroup() ? chat.name
            : peer                         ? displayName(state, viewerId, peer->userId)
                                           : QString());
    row["avatar_url"] = chat.isGroup() ? textJson(chat.avatarUrl)
        : peerUser                     ? textJson(peerUser->avatarUrl)
                                       : Json();
    row["last_message"] = seen.empty()
        ? Json()
        : messageJson(state, chat, *seen.back(), viewerId, MessageForm::Row);
    // A chat with no visible message gets its creation time instead.
    row["last_time"] = timeJson(seen.empty() ? chat.createdAt : seen.back()->createdAt);
    row["unread"] = state.chats().unreadCount(chat, viewerId);
    row["is_muted"] = self && self->isMuted;
    row["is_pinned"] = self && self->isPinned;
    row["peer_user_id"] = peer ? textJson(peer->userId) : Json();
    // is_friend appears only for a human peer, so groups and bot chats lack the key entirely.
    // is_bot, by contrast, is always present.
    if (peer && !peer->isBot)
        row["is_friend"] = state.social().areFriends(viewerId, peer->userId);
    row["is_bot"] = peer && peer->isBot;
    row["bot_id"] = textJson(chat.botId);
    return row;
}

// Group chats get their full settings plus the viewer's membership details. One-to-one chats get
// the peer's brief record with friendship and bot flags.
Json chatInfo(DevState &state, const DevChat &chat, const QString &viewerId)
{
    const DevMember *self = chat.member(viewerId);
    Json info;
    info["chat_id"] = textJson(chat.id);
    info["type"] = textJson(chat.type);
    if (chat.isGroup()) {
        info["name"] = textJson(chat.name);
        info["announcement"] = textJson(chat.announcement);
        info["description"] = textJson(chat.description);
        info["avatar_url"] = textJson(chat.avatarUrl);
        info["group_no"] = textJson(chat.groupNo);
        // Counts every membership entry of the group.
        info["member_count"] = chat.members.size();
        // A viewer with no membership still reads the role "member".
        info["my_role"] = self ? textJson(self->role) : Json("member");
        info["created_at"] = timeJson(chat.createdAt);
        info["my_alias"] = self ? textJson(self->alias) : Json();
        info["my_remark"] = self ? textJson(self->remark) : Json();
        info["saved_to_contacts"] = self && self->savedToContacts;
    } else {
        // peer is the other member of the one-to-one chat. When it is null, the name stays null
        // and no peer object is added.
        const DevMember *peer = chat.peerOf(viewerId);
        const DevUser *peerUser = peer ? state.userById(peer->userId) : nullptr;
        info["name"] = peer ? textJson(displayName(state, viewerId, peer->userId)) : Json();
        info["avatar_url"] = peerUser ? textJson(peerUser->avatarUrl) : Json();
        info["my_role"] = "member";
        info["created_at"] = timeJson(chat.createdAt);
        if (peerUser) {
            Json brief = userBrief(*peerUser);
            brief["is_friend"] = state.social().areFriends(viewerId, peerUser->id);
            // peer is non-null here, because peerUser is only set from it.
            brief["is_bot"] = peer->isBot;
            info["peer"] = brief;
        }
        info["bot_id"] = textJson(chat.botId);
    }
    info["is_muted"] = self && self->isMuted;
    info["is_pinned"] = self && self->isPinned;
    return info;
}

// role and alias come from the membership and the rest from the user record. The user fields are
// null when that record is missing.
Json memberJson(DevState &state, const DevMember &member)
{
    const DevUser *user = state.userById(member.userId);
    return Json { { "user_id", textJson(member.userId) }, { "role", textJson(member.role) },
        { "nickname", user ? textJson(user->nickname) : Json() },
        { "login_id", user ? textJson(user->loginId) : Json() },
        { "avatar_url", user ? textJson(user->avatarUrl) : Json() },
        { "alias", textJson(member.alias) } };
}

} // namespace veyra::devserver
