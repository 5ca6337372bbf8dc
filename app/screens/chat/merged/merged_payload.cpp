/*
 * Builds the JSON card sent for a merged forward and measures how large the server will count it.
 * buildMergedPayload turns each message into an item, with a resolved sender name and nulls for
 * absent fields. measureMergedCard adds up compact dumps of the card's frame and of its kept
 * items, finding both the total and how many leading items fit within a bound.
 */
#include "screens/chat/merged/merged_payload.h"

#include "utils/card_items.h"

#include <algorithm>

namespace veyra {

namespace {

Json textOrNull(const std::optional<QString> &text)
{
    // An absent text is written as JSON null, neither left out nor made empty.
    return text ? Json(text->toStdString()) : Json(nullptr);
}

QString senderName(const MessageModel &message, const QString &title,
    const QHash<QString, QString> &memberNames, const std::optional<UserModel> &currentUser)
{
    // The user's own message takes the nickname when it is non-empty, else the login id, else "我".
    if (currentUser && message.senderId == currentUser->id) {
        if (currentUser->nickname && !currentUser->nickname->isEmpty())
            return *currentUser->nickname;
        if (!currentUser->loginId.isEmpty())
            return currentUser->loginId;
        return QStringLiteral("我");
    }
    // Anyone else is looked up by id; a message with no id, or an id missing from memberNames,
    // gets the card title, which is "聊天记录" when the chat title is empty.
    if (message.senderId) {
        const auto name = memberNames.constFind(*message.senderId);
        if (name != memberNames.constEnd())
            return *name;
    }
    return title;
}

} // namespace

Json buildMergedPayload(const QList<MessageModel> &messages, const QString &chatTitle,
    const QHash<QString, QString> &memberNames, const std::optional<UserModel> &currentUser)
{
    const QString title = chatTitle.isEmpty() ? QStringLiteral("聊天记录") : chatTitle;
    Json items = Json::array();
    for (const MessageModel &message : messages) {
        // An audio length wins over a video length; with neither, duration stays null.
        Json duration = nullptr;
        if (message.audioDurationSeconds)
            duration = *message.audioDurationSeconds;
        else if (message.videoDurationSeconds)
            duration = *message.videoDurationSeconds;
        items.push_back(Json {
            { "sender_name", senderName(message, title, memberNames, currentUser).toStdString() },
            { "content_type", message.contentType.toStdString() },
            { "content", textOrNull(message.content) },
            { "media_url", textOrNull(message.mediaUrl) },
            { "created_at", textOrNull(message.createdAt) },
            { "duration", duration },
        });
    }
    return Json { { "title", title.toStdString() }, { "items", items } };
}

MergedCardSize measureMergedCard(const Json &payload, qsizetype bound)
{
    // The card's other members with an empty list, then each kept item and the comma before it:
    // measured item by item, the largest list that fits is known on the way.
    Json frame = Json::object();
    for (const auto &[key, value] : payload.items())
        frame[key] = key == "items" ? Json::array() : value;
    const Json &items = payload.at("items");
    const std::size_t kept = std::min(items.size(), json::kCardItemsKept);
    // Example: a frame of 24 bytes and items of 40 and 50 bytes give 64 after the first item and
    // 24+40+50+1 = 115 after the second, so a bound of 100 leaves fittingItems at 1.
    MergedCardSize size { .bytes = json::dump(frame).size() };
    for (std::size_t i = 0; i < kept; ++i) {
        size.bytes += json::dump(items[i]).size() + (i > 0 ? 1 : 0);
        // The size only grows, so fittingItems stops rising at the first item over the bound,
        // while bytes goes on counting every kept item.
        if (size.bytes <= bound)
            size.fittingItems = qsizetype(i) + 1;
    }
    // A reader writes the count of a longer list after the card's other members:
    // ',"items_total":N', one character shorter than {"items_total":N}.
    if (items.size() > kept)
        size.bytes += json::dump(Json { { json::kCardItemsTotal, items.size() } }).size() - 1;
    return size;
}

} // namespace veyra
