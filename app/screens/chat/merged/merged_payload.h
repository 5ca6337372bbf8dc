#pragma once

#include "models/message_model.h"
#include "models/user_model.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// The card of a merged forward: {"title", "items"}, one item per message in the order given. The
// texts in it are part of the message the other side receives, so they are not translated.
//
// An item's "sender_name" is the signed-in user's nickname, else login id, else "我" for their
// own messages; for anyone else the name the chat knows them by, else the card's title.
Json buildMergedPayload(const QList<MessageModel> &messages, const QString &chatTitle,
    const QHash<QString, QString> &memberNames, const std::optional<UserModel> &currentUser);

} // namespace veyra
