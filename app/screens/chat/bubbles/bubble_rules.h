#pragma once

#include "models/message_model.h"
#include "screens/chat/bubbles/linkified_text.h"
#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace veyra {

struct OutgoingMedia;

// What the avatar beside a message shows, and whether a press on it opens the sender's profile.
struct AvatarChoice
{
    std::optional<QString> url;
    QString name;
    bool opensProfile = false;

    bool operator==(const AvatarChoice &) const = default;
};

// What the chat knows about the people in it, for the avatars beside its messages.
struct AvatarSources
{
    QString ownUserId;
    std::optional<QString> ownAvatarUrl;
    QString ownName; // the nickname, else the login id
    QHash<QString, QString> memberNames;
    QHash<QString, QString> memberAvatars;
    std::optional<QString> peerAvatarUrl;
    std::optional<QString> peerNickname;
    std::optional<QString> chatAvatarUrl;

    bool operator==(const AvatarSources &) const = default;
};

AvatarChoice avatarFor(const MessageModel &message, const AvatarSources &sources);

// The body of a message bubble, chosen by the content type.
enum class BubbleBody
{
    None,
    Text,
    Image,
    Video,
    Audio,
    File,
    Merged,
    NotifyCard,
    ContactCard,
    Location,
};

struct BubbleBodies
{
    BubbleBody body = BubbleBody::None;
    // The text under a picture, video or voice message, and the only text of an unknown type.
    std::optional<QString> caption;

    bool operator==(const BubbleBodies &) const = default;
};

BubbleBodies bubbleBodiesOf(const MessageModel &message);
// The fixed text that stands for a location message.
QString retiredLocationText();

enum class ReadTick
{
    None,
    Single,
    Double,
};

ReadTick readTickOf(const MessageModel &message, bool isMine);

// While messages are chosen, each row carries a mark of this size at its outer side, this far
// below the top of the row's message.
inline constexpr double kSelectionMarkSize = 22;
inline constexpr double kSelectionMarkInset = 8;

// The top of a row's selection mark, in the row's coordinates: beside the first line of the
// message (which starts at `messageTop`), or, when the row's top lies above what is in sight
// (which starts at `visibleTop`), as far below that as below the message's top, so a tall row (a
// picture, a long text) shows its mark wherever it is seen; never past the row's end.
double selectionMarkTop(double messageTop, double rowBottom, double visibleTop);

// The quoted message's sender and the preview of what it said.
QString replyQuoteName(const Json &snapshot);
QString replyQuotePreview(const Json &snapshot);

// The line under a pending picture's progress ring; the ring's value is pendingPercent, none while
// the total is unknown.
std::optional<int> pendingPercent(const OutgoingMedia &item);
QString pendingLabel(const OutgoingMedia &item);
QString pendingFailureText(const OutgoingMedia &item);

// A video's length as minutes and seconds, two digits each at least: 65 gives "01:05".
QString videoDurationLabel(qint64 seconds);
// A voice message's length: "--" below one second, else "7s".
QString voiceLengthLabel(qint64 seconds);
// The eight fixed bars of a voice bubble, left to right; they show no real levels.
QList<double> voiceBarHeights(bool playing);
// The heading of a merged card and of the merged-forward page's card.
QString mergedCardHeader(const QString &title);
// The title of the page that shows a merged message: the card's title, "的聊天记录" added unless
// it ends so already; "聊天记录" alone for none.
QString mergedForwardTitle(const std::optional<QString> &title);
// One preview line of a merged card: the sender, ": " and the text cut after 20 characters.
QString mergedPreviewLine(const Json &item);

// What a merged card shows: its heading, a preview line for each of the first three items that
// has something to show, and the line that opens the whole record.
struct MergedCardTexts
{
    QString header;
    QStringList previewLines;
    QString countLine;

    bool operator==(const MergedCardTexts &) const = default;
};

MergedCardTexts mergedCardTexts(const std::optional<Json> &card);

// A file bubble's name line ("文件" when the message names none) and the hint under it.
struct FileBubbleTexts
{
    QString name;
    QString hint;

    bool operator==(const FileBubbleTexts &) const = default;
};

FileBubbleTexts fileBubbleTexts(const MessageModel &message);

// A contact card: the person's name (the nickname, else the login id; the avatar's letter comes
// from it), the name line as shown, and the kind line under it.
struct ContactCardTexts
{
    QString name;
    QString nameLine;
    QString kindLine;

    bool operator==(const ContactCardTexts &) const = default;
};

ContactCardTexts contactCardTexts(const Json &card);

// A notification card's title, description (empty: none shown) and button text.
struct NotifyCardTexts
{
    QString title;
    QString description;
    QString button;

    bool operator==(const NotifyCardTexts &) const = default;
};

NotifyCardTexts notifyCardTexts(const Json &card);

// The texts of a bubble that only some messages have: the quote of a reply and a card's texts.
struct BubbleSideTexts
{
    QString quoteName;
    QString quotePreview;
    ContactCardTexts contact;
    NotifyCardTexts notify;
    MergedCardTexts merged;

    bool operator==(const BubbleSideTexts &) const = default;
};

// What a bubble shows of the texts its message brought, each cut to what its place can show. They
// are worked out once, when the message comes into the chat, so that laying a bubble out and
// painting it cost the same whatever was sent; the message keeps every text whole, for copying
// and forwarding.
struct BubbleTexts
{
    // The content as its body shows it: a text, a caption, a system line or a progress report
    // wrapped onto as many lines as it takes; a file's name in its two lines.
    QString content;
    // The links and mentions of a wrapping content, whole in what is shown.
    QList<LinkToken> contentTokens;
    // What laying a wrapping content out costs, in Latin letters (TextCut::layoutCost).
    qsizetype contentCost = 0;
    // The sender's nickname, on one line.
    std::optional<QString> senderNickname;
    // None for a message without a quote or a card.
    std::shared_ptr<const BubbleSideTexts> side;

    const BubbleSideTexts &sideTexts() const;
};

BubbleTexts bubbleTextsOf(const MessageModel &message);

} // namespace veyra
