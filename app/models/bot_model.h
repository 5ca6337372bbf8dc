#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// One of the user's bots, as the bot management screen lists it.
struct BotModel
{
    QString id;
    QString name;
    QString botToken;
    bool isActive = true;
    QStringList allowedChatIds;
    std::optional<QString> createdAt;

    // Throws DecodeError naming the key of a value of the wrong type.
    static BotModel fromJson(const Json &object);
    Json toJson() const;

    // The token as lists show it: at most 8 UTF-16 units, then "..." when it was longer.
    QString tokenPreview() const;
};

} // namespace veyra
