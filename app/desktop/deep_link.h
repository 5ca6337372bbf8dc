#pragma once

#include "models/conversation_model.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace veyra {

struct ChatDeepLink
{
    QString chatId;
};

struct MessageCenterDeepLink
{
};

struct TabDeepLink
{
    QString tab; // lower case, a name tabIndexFor knows
};

struct ConsultDeepLink
{
    QString role; // "patient" or "doctor"
    QString consultId;
};

// What an activation link asks the main screen to open.
using DeepLinkTarget
    = std::variant<ChatDeepLink, MessageCenterDeepLink, TabDeepLink, ConsultDeepLink>;

// The text form used in diagnostic lines, e.g. "ChatDeepLink(42)".
QString deepLinkTargetText(const DeepLinkTarget &target);

// "veyra://chat/<id>", "veyra://tab/<name>", "veyra://msgcenter", "veyra://consult/[role/]<id>",
// or a bare chat id; none for anything else.
std::optional<DeepLinkTarget> parseDeepLink(const std::optional<QString> &text);

// The main screen's tab for a tab name (any case): 0 chats … 4 own profile.
std::optional<int> tabIndexFor(const QString &name);

// The page path of a consultation inside the consultation partner product.
QString consultStationPath(const QString &role, const QString &consultId);

// The consult link of a notification card whose URL points at a consultation page of the
// configured server; none for any other payload.
std::optional<QString> consultPayloadOfCard(const Json &payload);

std::optional<ConversationModel> findConversation(
    const QList<ConversationModel> &conversations, const QString &chatId);

// What opening a chat needs.
struct ChatOpenTarget
{
    QString chatId;
    QString title;
    std::optional<QString> peerUserId;
    std::optional<QString> avatarUrl;
    bool isGroup = false;

    QString displayTitle() const;

    static ChatOpenTarget of(const ConversationModel &conversation);
};

} // namespace veyra
