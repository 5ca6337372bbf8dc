#pragma once

#include "models/message_model.h"
#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// One row of the conversation list.
struct ConversationModel
{
    QString chatId;
    // "private", "group", or "device_sync" for the row kept locally for the paired device.
    QString type = QStringLiteral("private");
    QString title;
    std::optional<QString> avatarUrl;
    std::optional<MessageModel> lastMessage;
    std::optional<QString> lastTime;
    qint64 unread = 0;
    bool isMuted = false;
    bool isPinned = false;
    std::optional<QString> peerUserId;
    std::optional<bool> isFriend; // none when the server does not say
    bool isBot = false;
    std::optional<QString> botId;

    // Throws DecodeError naming the key of a value of the wrong type.
    static ConversationModel fromJson(const Json &object);

    ConversationModel copyWith(const QString &newTitle) const;
};

} // namespace veyra
