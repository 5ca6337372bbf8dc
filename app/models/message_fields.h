#pragma once

// Shared by the two readers of message records: the one over a parsed document and the one over
// the SIMD parser's elements, so both build exactly the same record from the same members.

#include "models/message_model.h"

#include <array>
#include <string_view>

namespace veyra::message_fields {

// The keys in the order they are read, which decides the key a DecodeError names when several
// values are wrong.
enum Key
{
    kId,
    kChatId,
    kSenderId,
    kSenderNickname,
    kSenderDeviceId,
    kSenderDeviceType,
    kAvatarUrl,
    kContent,
    kContentType,
    kMediaUrl,
    kMediaThumbnailUrl,
    kVideoDurationSeconds,
    kAudioDurationSeconds,
    kIsBot,
    kIsRecalled,
    kRecalledAt,
    kForwardedFromMsgId,
    kReplyToMsgId,
    kReplyTo,
    kCardPayload,
    kMentionedUserIds,
    kIsRead,
    kCreatedAt,
    kKeyCount
};

inline constexpr std::array<std::string_view, kKeyCount> kKeyNames = { "id", "chat_id", "sender_id",
    "sender_nickname", "sender_device_id", "sender_device_type", "avatar_url", "content",
    "content_type", "media_url", "media_thumbnail_url", "video_duration_seconds",
    "audio_duration_seconds", "is_bot", "is_recalled", "recalled_at", "forwarded_from_msg_id",
    "reply_to_msg_id", "reply_to", "card_payload", "mentioned_user_ids", "is_read", "created_at" };

// The names are literals, so their data is terminated.
inline const char *keyName(Key key)
{
    return kKeyNames[key].data();
}

// `Members` answers, for one message's members (absent and null alike count as absent):
// text/flag/whole (the value, none, or a DecodeError naming the key for another type),
// object (a copy when it is an object, else none), nickname (the text when it is one, else none)
// and mentions (the non-empty texts of the list, when it is one).
template<typename Members> MessageModel messageFrom(const Members &members)
{
    MessageModel m;
    m.id = members.text(kId).value_or(QString());
    m.chatId = members.text(kChatId).value_or(QString());
    m.senderId = members.text(kSenderId);
    if (std::optional<QString> nickname = members.nickname()) {
        QString trimmed = nickname->trimmed();
        if (!trimmed.isEmpty())
            m.senderNickname = std::move(trimmed);
    }
    m.senderDeviceId = members.text(kSenderDeviceId);
    m.senderDeviceType = members.text(kSenderDeviceType);
    m.avatarUrl = members.text(kAvatarUrl);
    m.content = members.text(kContent);
    m.contentType = members.text(kContentType).value_or(QStringLiteral("text"));
    m.mediaUrl = members.text(kMediaUrl);
    m.mediaThumbnailUrl = members.text(kMediaThumbnailUrl);
    m.videoDurationSeconds = members.whole(kVideoDurationSeconds);
    m.audioDurationSeconds = members.whole(kAudioDurationSeconds);
    m.isBot = members.flag(kIsBot).value_or(false);
    m.isRecalled = members.flag(kIsRecalled).value_or(false);
    m.recalledAt = members.text(kRecalledAt);
    m.forwardedFromMsgId = members.text(kForwardedFromMsgId);
    m.replyToMsgId = members.text(kReplyToMsgId);
    m.replyTo = members.object(kReplyTo);
    m.cardPayload = members.object(kCardPayload);
    m.mentionedUserIds = members.mentions();
    m.isRead = members.flag(kIsRead).value_or(false);
    m.createdAt = members.text(kCreatedAt);
    return m;
}

} // namespace veyra::message_fields
