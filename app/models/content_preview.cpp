/*
 * Chooses the one-line text each preview place shows for a message, from a table of content types.
 * Each row keeps its places as bit sets over PreviewPlace, built at compile time by places().
 * contentPreview finds the row of the type and tests the place's bit.
 */
#include "models/content_preview.h"

#include <QLatin1String>

#include <array>
#include <initializer_list>

namespace veyra {

namespace {

constexpr unsigned placeBit(PreviewPlace place)
{
    // A place's bit is its enumerator's position: Search, the third, gives 1u << 2 = 4. The seven
    // places fit easily in an unsigned.
    return 1u << unsigned(place);
}

constexpr unsigned places(std::initializer_list<PreviewPlace> list)
{
    unsigned bits = 0;
    for (const PreviewPlace place : list)
        bits |= placeBit(place);
    return bits;
}

using P = PreviewPlace;

struct ContentLabel
{
    QLatin1String type;
    const char16_t *label;
    // The places that show the label for this type.
    unsigned labelled;
    // The places that show a file's own name, when it has one, before the label.
    unsigned ownName = 0;
};

constexpr unsigned kEverywhere = places({ P::Conversation, P::Notification, P::Search,
    P::ChatSearch, P::Favorites, P::MergedCard, P::MergedItem });

// A type not in this table, such as text, always shows its content.
const std::array<ContentLabel, 7> kContentLabels { {
    { QLatin1String("image"), u"[图片]", kEverywhere },
    { QLatin1String("video"), u"[视频]", kEverywhere },
    { QLatin1String("audio"), u"[语音]",
        places({ P::Conversation, P::Search, P::ChatSearch, P::Favorites, P::MergedCard }) },
    { QLatin1String("file"), u"[文件]", kEverywhere & ~placeBit(P::Notification),
        places({ P::Search, P::ChatSearch, P::Favorites, P::MergedItem }) },
    { QLatin1String("merged"), u"[聊天记录]",
        places({ P::Conversation, P::Search, P::MergedItem }) },
    { QLatin1String("card"), u"[个人名片]", places({ P::Conversation, P::Search }) },
    { QLatin1String("location"), u"[位置] 该功能已下线", places({ P::Conversation, P::Search }) },
} };

} // namespace

QString contentPreview(
    QStringView contentType, const std::optional<QString> &content, PreviewPlace place)
{
    for (const ContentLabel &row : kContentLabels) {
        if (contentType != row.type)
            continue;
        // A listed type that the place does not label stops the search and falls through to the
        // content. For example, an audio message in a notification shows its content, not [语音].
        if (!(row.labelled & placeBit(place)))
            break;
        // Where the place shows a file's own name and content is present, the content is returned
        // in place of the label.
        if ((row.ownName & placeBit(place)) && content)
            return *content;
        return QString::fromUtf16(row.label);
    }
    return content.value_or(QString());
}

} // namespace veyra
