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

// A card's size as the server measures it against its bound (ServerBounds::kCardBytes): compact
// UTF-8 JSON of the card as a reader keeps it, its first json::kCardItemsKept items and, when it
// has more, their count. And how many of its first items make a card within `bound` on their own.
struct MergedCardSize
{
    qsizetype bytes = 0;
    qsizetype fittingItems = 0;
};
MergedCardSize measureMergedCard(const Json &payload, qsizetype bound);

} // namespace veyra
