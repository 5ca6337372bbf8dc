/*
 * Turns a message and what the chat knows of its members into the choices and texts a bubble
 * draws: the avatar and name beside it, its body, its read tick, and the labels of quotes, cards,
 * files, voice and pending uploads. Nearly every function reads its input only and keeps no state
 * beyond static tables; where json::lenientString finds nothing, a fixed default stands in.
 * bubbleTextsOf ties the rest together: it picks the body through bubbleBodiesOf, cuts the content
 * to what the bubble shows, and builds the shared side texts only for a reply or a card.
 */
#include "screens/chat/bubbles/bubble_rules.h"

#include "models/content_preview.h"
#include "services/message_outbox.h"
#include "utils/card_items.h"
#include "utils/text_cut.h"

#include <algorithm>

namespace veyra {

namespace {

// A text counts only when it holds at least one character; a null optional and an empty string
// both fail.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

AvatarChoice avatarFor(const MessageModel &message, const AvatarSources &sources)
{
    // With no sender id this is the empty string, and the member tables below are then looked up
    // with the empty key.
    const QString senderId = message.senderId.value_or(QString());
    const bool own = message.senderId && senderId == sources.ownUserId;
    AvatarChoice choice;
    // The first match wins: one's own avatar (even when it is none, with no fallback), a bot's own
    // avatar, the group member's, the peer's, and the chat's avatar only for a bot with nothing
    // else.
    if (own)
        choice.url = sources.ownAvatarUrl;
    else if (message.isBot && present(message.avatarUrl))
        choice.url = message.avatarUrl;
    else if (sources.memberAvatars.contains(senderId))
        choice.url = sources.memberAvatars.value(senderId);
    else if (sources.peerAvatarUrl)
        choice.url = sources.peerAvatarUrl;
    else if (message.isBot)
        choice.url = sources.chatAvatarUrl;

    // The member table beats ownName, so in a group one's own row shows one's name there; a
    // stranger with no peer nickname gets an empty name.
    if (sources.memberNames.contains(senderId))
        choice.name = sources.memberNames.value(senderId);
    else if (own)
        choice.name = sources.ownName;
    else
        choice.name = sources.peerNickname.value_or(QString());

    // Only a person other than oneself with a known id opens a profile.
    choice.opensProfile = !message.isBot && message.senderId && !own;
    return choice;
}

BubbleBodies bubbleBodiesOf(const MessageModel &message)
{
    const QString &type = message.contentType;
    const QString content = message.content.value_or(QString());
    BubbleBodies bodies;
    // An unknown content type leaves the body None, and its content then becomes the caption
    // below.
    if (type == QStringLiteral("text"))
        bodies.body = BubbleBody::Text;
    else if (type == QStringLiteral("image"))
        bodies.body = BubbleBody::Image;
    else if (type == QStringLiteral("video"))
        bodies.body = BubbleBody::Video;
    else if (type == QStringLiteral("audio"))
        bodies.body = BubbleBody::Audio;
    else if (type == QStringLiteral("file"))
        bodies.body = BubbleBody::File;
    else if (type == QStringLiteral("merged"))
        bodies.body = BubbleBody::Merged;
    else if (type == QStringLiteral("card")) {
        // A card is a notify card only when its payload's "kind" reads "notify"; no payload or any
        // other kind gives a contact card.
        const bool notify = message.cardPayload
            && json::lenientString(*message.cardPayload, "kind") == QStringLiteral("notify");
        bodies.body = notify ? BubbleBody::NotifyCard : BubbleBody::ContactCard;
    } else if (type == QStringLiteral("location"))
        bodies.body = BubbleBody::Location;

    // Types whose body shows the content itself. For any other type, non-empty content becomes the
    // caption: an image with content "sunset" gets caption "sunset", a location message never gets
    // one.
    static const QStringList ownText = { QStringLiteral("text"), QStringLiteral("file"),
        QStringLiteral("merged"), QStringLiteral("card"), QStringLiteral("location") };
    if (!ownText.contains(type) && !content.isEmpty())
        bodies.caption = content;
    return bodies;
}

QString retiredLocationText()
{
    return QStringLiteral("[位置] 该功能已下线");
}

ReadTick readTickOf(const MessageModel &message, bool isMine)
{
    // No tick on others' messages, bots' messages or recalled ones.
    if (!isMine || message.isBot || message.isRecalled)
        return ReadTick::None;
    return message.isRead ? ReadTick::Double : ReadTick::Single;
}

double selectionMarkTop(double messageTop, double rowBottom, double visibleTop)
{
    // Example: messageTop 10, rowBottom 300, visibleTop 100 gives lowest 270 and seen 108, so the
    // mark sits at 108; with visibleTop 290, seen is 298 and the mark stops at 270; with the row
    // fully seen (visibleTop 0) it sits at 18.
    const double lowest = rowBottom - kSelectionMarkSize - kSelectionMarkInset;
    const double seen = std::max(messageTop, visibleTop) + kSelectionMarkInset;
    // The outer max keeps the mark at least one inset below the message's top.
    return std::max(messageTop + kSelectionMarkInset, std::min(seen, lowest));
}

QString replyQuoteName(const Json &snapshot)
{
    // A nickname that is present wins; else the sender id; else an empty name.
    if (auto nickname = json::lenientString(snapshot, "sender_nickname"))
        return *nickname;
    return json::lenientString(snapshot, "sender_id").value_or(QString());
}

QString replyQuotePreview(const Json &snapshot)
{
    // Only a real boolean true counts as recalled.
    if (snapshot.is_object() && snapshot.contains("is_recalled")
        && snapshot["is_recalled"].is_boolean() && snapshot["is_recalled"].get<bool>())
        return QStringLiteral("引用内容已撤回");
    // A snapshot without a content type reads as text.
    const QString type
        = json::lenientString(snapshot, "content_type").value_or(QStringLiteral("text"));
    static const QHash<QString, QString> fixed = {
        { QStringLiteral("image"), QStringLiteral("📷 图片") },
        { QStringLiteral("video"), QStringLiteral("🎬 视频") },
        { QStringLiteral("audio"), QStringLiteral("🎤 语音") },
        { QStringLiteral("merged"), QStringLiteral("💬 聊天记录") },
        { QStringLiteral("card"), QStringLiteral("👤 个人名片") },
        { QStringLiteral("location"), retiredLocationText() },
    };
    if (fixed.contains(type))
        return fixed.value(type);
    const bool hasContent = snapshot.is_object() && snapshot.contains("content");
    // A missing or null content still counts as text; a number or object does not.
    const bool textContent
        = !hasContent || snapshot["content"].is_null() || snapshot["content"].is_string();
    // Any type outside the fixed table other than text, such as "file", and text with non-text
    // content both give the generic "[消息]".
    if (type != QStringLiteral("text") || !textContent)
        return QStringLiteral("[消息]");
    constexpr qsizetype kCut = 50;
    return cutPreview(
        json::lenientString(snapshot, "content").value_or(QString()), kCut, QStringLiteral("..."));
}

std::optional<int> pendingPercent(const OutgoingMedia &item)
{
    // A total under one byte means the size is unknown: the ring shows no value and pendingLabel
    // falls back to the uploading line.
    if (item.totalBytes < 1)
        return std::nullopt;
    return item.percent();
}

QString pendingLabel(const OutgoingMedia &item)
{
    // Compressing outranks progress, so no percentage shows before the upload begins.
    if (item.phase == OutgoingMediaPhase::compressing)
        return QStringLiteral("正在压缩…");
    if (const auto percent = pendingPercent(item))
        return QStringLiteral("%1%").arg(*percent);
    return QStringLiteral("上传中…");
}

QString pendingFailureText(const OutgoingMedia &item)
{
    return present(item.error) ? *item.error : QStringLiteral("发送失败");
}

QString videoDurationLabel(qint64 seconds)
{
    const auto twoDigits
        = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // Negative lengths read as "00:00"; minutes do not wrap at an hour, so 3725 gives "62:05".
    seconds = std::max<qint64>(0, seconds);
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

QString voiceLengthLabel(qint64 seconds)
{
    // Zero and negative lengths both give "--".
    return seconds < 1 ? QStringLiteral("--") : QStringLiteral("%1s").arg(seconds);
}

QList<double> voiceBarHeights(bool playing)
{
    if (playing)
        return { 10, 18, 14, 24, 16, 20, 12, 16 };
    return { 8, 14, 10, 16, 8, 12, 6, 10 };
}

QString mergedCardHeader(const QString &title)
{
    // Unlike mergedForwardTitle, the suffix is added even when the title already ends with it.
    return title.isEmpty() ? QStringLiteral("聊天记录")
                           : withBreaksAsBlanks(oneLine(title)) + QStringLiteral("的聊天记录");
}

QString mergedPreviewLine(const Json &item)
{
    const QString sender
        = withBreaksAsBlanks(oneLine(json::lenientString(item, "sender_name").value_or(QString())));
    const QString type = json::lenientString(item, "content_type").value_or(QStringLiteral("text"));
    // The card draws each item on one line: a line break of the message reads as a blank.
    constexpr qsizetype kCut = 20;
    // The content goes through the merged-card preview first, then is cut to 20 characters with
    // "..." added.
    const QString text = cutPreview(
        withBreaksAsBlanks(
            contentPreview(type, json::lenientString(item, "content"), PreviewPlace::MergedCard)),
        kCut, QStringLiteral("..."));
    // Without a sender the line is the text alone, with no ": ".
    return sender.isEmpty() ? text : sender + QStringLiteral(": ") + text;
}

QString mergedForwardTitle(const std::optional<QString> &title)
{
    // A title of only white space counts as none.
    const QString trimmed = title.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("聊天记录");
    if (trimmed.endsWith(QStringLiteral("聊天记录")))
        return trimmed;
    return trimmed + QStringLiteral("的聊天记录");
}

MergedCardTexts mergedCardTexts(const std::optional<Json> &card)
{
    // Read in place: a card may hold any number of items, and this runs on every paint.
    static const Json noItems = Json::array();
    // A missing card, or "items" that is not an array, leaves the static empty array, so no lines
    // are made and nothing is copied.
    const Json *items = &noItems;
    QString title;
    if (card) {
        title = json::lenientString(*card, "title").value_or(QString());
        const auto found = card->find("items");
        if (found != card->end() && found->is_array())
            items = &*found;
    }
    MergedCardTexts texts;
    texts.header = mergedCardHeader(title);
    // Only the first three items are looked at; one that is not an object or previews as empty is
    // skipped and not replaced by a later item, so fewer than three lines can show.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, items->size()); ++i) {
        const Json &item = (*items)[i];
        const QString previewLine = item.is_object() ? mergedPreviewLine(item) : QString();
        if (!previewLine.isEmpty())
            texts.previewLines.append(previewLine);
    }
    // The count comes from json::cardItemCount, not from the items array's size; no card counts 0.
    texts.countLine = QStringLiteral("查看%1个聊天记录").arg(card ? json::cardItemCount(*card) : 0);
    return texts;
}

FileBubbleTexts fileBubbleTexts(const MessageModel &message)
{
    // The hint is the same for every file.
    return { present(message.content) ? *message.content : QStringLiteral("文件"),
        QStringLiteral("点击打开 / 保存") };
}

ContactCardTexts contactCardTexts(const Json &card)
{
    const std::optional<QString> nickname = json::lenientString(card, "nickname");
    // A present nickname wins over the login id; an empty name makes the name line fall back to
    // "个人名片".
    const QString name
        = nickname ? *nickname : json::lenientString(card, "login_id").value_or(QString());
    return { name, name.isEmpty() ? QStringLiteral("个人名片") : name, QStringLiteral("个人名片") };
}

NotifyCardTexts notifyCardTexts(const Json &card)
{
    return { json::lenientString(card, "title").value_or(QStringLiteral("通知")),
        json::lenientString(card, "desc").value_or(QString()),
        json::lenientString(card, "btn").value_or(QStringLiteral("查看")) };
}

const BubbleSideTexts &BubbleTexts::sideTexts() const
{
    // A shared empty set lets callers read side texts without checking for none.
    static const BubbleSideTexts none;
    return side ? *side : none;
}

BubbleTexts bubbleTextsOf(const MessageModel &message)
{
    BubbleTexts texts;
    const BubbleBody body = bubbleBodiesOf(message).body;
    if (body == BubbleBody::File) {
        // A file's content is its name within two lines; it gets no link tokens and a zero layout
        // cost.
        texts.content = fewLines(fileBubbleTexts(message).name, 2);
    } else {
        const QString whole = message.content.value_or(QString());
        // Tokens are found on the cut text, checked against the whole so a link the cut shortened
        // is dropped.
        const TextCut cut = shownCut(whole);
        texts.content = cut.shown();
        texts.contentTokens = linkTokens(cut, whole);
        texts.contentCost = cut.layoutCost();
    }
    // A blank nickname leaves the label to the member's name in the group.
    if (const std::optional<QString> own = message.senderLabelFrom({}))
        texts.senderNickname = oneLine(*own);
    // Merged messages count as cards here too.
    const bool card = body == BubbleBody::ContactCard || body == BubbleBody::NotifyCard
        || body == BubbleBody::Merged;
    // A plain message returns with `side` null, so it carries no side texts at all.
    if (!message.replyTo && !card)
        return texts;
    // Copies of these texts share one side object, which no one changes once it is set.
    auto side = std::make_shared<BubbleSideTexts>();
    if (message.replyTo) {
        side->quoteName = oneLine(replyQuoteName(*message.replyTo));
        side->quotePreview = linesWithin(replyQuotePreview(*message.replyTo), 2);
    }
    // A card without a payload reads from a static empty object, so every field takes its default.
    static const Json noPayload = Json::object();
    const Json &payload = message.cardPayload ? *message.cardPayload : noPayload;
    if (body == BubbleBody::ContactCard) {
        const ContactCardTexts contact = contactCardTexts(payload);
        side->contact = { oneLine(contact.name), oneLine(contact.nameLine), contact.kindLine };
    } else if (body == BubbleBody::NotifyCard) {
        const NotifyCardTexts notify = notifyCardTexts(payload);
        side->notify
            = { oneLine(notify.title), shownText(notify.description), oneLine(notify.button) };
    } else if (body == BubbleBody::Merged) {
        // The merged card takes the optional payload as it is and handles none itself.
        side->merged = mergedCardTexts(message.cardPayload);
    }
    texts.side = std::move(side);
    return texts;
}

} // namespace veyra
