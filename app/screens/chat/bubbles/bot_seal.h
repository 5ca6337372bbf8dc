#pragma once

#include <QString>

#include <optional>

class QPainter;
class QRectF;

namespace veyra {

// The seal picture that stands in for a bot's avatar, chosen by words in the bot's name and id;
// none for people and for bots without a seal.
std::optional<QString> sealAssetForBot(
    bool isBot, const std::optional<QString> &name, const std::optional<QString> &senderId);

// A bot's seal in the avatar circle of a chat row. A seal picture that is not among the
// program's pictures gives a dark slate disc with a robot in it.
class BotAvatar
{
public:
    static void paint(QPainter &painter, const QRectF &circle, const QString &asset);
};

} // namespace veyra
