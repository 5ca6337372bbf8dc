#pragma once

#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// One chat message as the server sends it, in REST answers and push frames. Ids and timestamps
// stay the texts received. A change is made on a copy that then replaces the old value.
struct MessageModel
{
    QString id;
    QString chatId;
    std::optional<QString> senderId; // none for a system notice
    std::optional<QString> senderNickname; // trimmed, never empty
    std::optional<QString> senderDeviceId;
    std::optional<QString> senderDeviceType;
    std::optional<QString> avatarUrl;
    std::optional<QString> content; // a file message carries its file name here
    QString contentType = QStringLiteral("text");
    std::optional<QString> mediaUrl;
    std::optional<QString> mediaThumbnailUrl;
    std::optional<qint64> videoDurationSeconds;
    std::optional<qint64> audioDurationSeconds;
    bool isBot = false;
    bool isRecalled = false;
    std::optional<QString> recalledAt;
    std::optional<QString> forwardedFromMsgId;
    std::optional<QString> replyToMsgId;
    std::optional<Json> replyTo; // always an object when present
    std::optional<Json> cardPayload; // always an object when present
    QStringList mentionedUserIds;
    bool isRead = false;
    std::optional<QString> createdAt;

    // Throws DecodeError naming the key of a value of the wrong type. The nickname, the reply
    // snapshot, the card payload and the mentions are taken only when their type is right.
    static MessageModel fromJson(const Json &object);
    // Leaves out the avatar, the reply snapshot, the card payload and the read flag.
    Json toJson() const;

    // The one-line preview of lists, the reply bar and notices.
    QString displayText() const;
    // The nickname, else the label the map holds for the sender.
    std::optional<QString> senderLabelFrom(const QHash<QString, QString> &labels) const;

    // A text that opens with one of the bots' status emoji, shown as a folding progress bubble.
    bool isProgressMessage() const;
    // The folded line of a progress bubble: the first line, cut at 30 UTF-16 units.
    QString progressSummary() const;
};

} // namespace veyra
