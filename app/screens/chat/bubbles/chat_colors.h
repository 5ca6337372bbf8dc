#pragma once

#include "chat_appearance/chat_appearance.h"
#include "theme/readable_color.h"
#include "widgets/list/row_painting.h"

#include <QColor>

namespace veyra {

// The chat's green-grey accent (mention tints, the reply bar, active composer icons), the same in
// both themes.
inline const QColor kChatAccent(0x6B, 0x8F, 0x7E);
// The blue of links and the gold of mentions in a message's text.
inline const QColor kChatLink(0x1E, 0x88, 0xE5);
inline const QColor kChatMention(0xD4, 0xA0, 0x30);

inline QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// A secondary line's ink: the ink at that opacity over the ground, as faint as it may be while it
// still reads there.
inline QColor faintInk(const QColor &ink, int alpha, const QColor &ground)
{
    return readableOn(laidOver(withAlpha(ink, alpha), ground), ground);
}

// The accent as the ground of a card's action pill, deep enough for its white label.
inline QColor actionPillGround()
{
    return readableOn(kChatAccent, Qt::white);
}

// Links and mentions keep their blue and gold on a bubble at the nearest lightness that reads
// there; on one's own green that is close to white, set apart by the underline and the weight.
inline QColor linkInk(const QColor &bubble)
{
    return readableOn(kChatLink, bubble);
}
inline QColor mentionInk(const QColor &bubble)
{
    return readableOn(kChatMention, bubble);
}

// The pill of a notify card and its label. On another's bubble: the deep accent with a white
// label. Where that accent would melt into the bubble (one's own green), the two change places:
// a pill in the bubble's text colour, which stands out from it, with its label in the accent.
struct ActionPillColors
{
    QColor ground;
    QColor label;
};
inline ActionPillColors actionPillColors(const ChatSurfaceColors &colors, bool mine)
{
    const QColor bubble = mine ? colors.bubbleMine : colors.bubbleOther;
    const QColor deep = actionPillGround();
    if (contrastRatio(deep, bubble) >= 3.0)
        return { deep, QColor(Qt::white) };
    const QColor light = mine ? colors.textOnMine : colors.text;
    return { light, readableOn(kChatAccent, light) };
}

// The quote of the message a reply answers. Inside one's own bubble: translucent white on a
// darker green laid over the bubble, each white as faint as it may be while it still reads.
// Above another's: the field colour, its edge and name in the accent deepened to read there.
struct ReplyQuoteColors
{
    QColor ground;
    QColor bar;
    QColor name;
    QColor preview;
};
inline ReplyQuoteColors replyQuoteColors(const ChatSurfaceColors &colors, bool mine)
{
    if (mine) {
        const QColor ground = laidOver(QColor(0x4A, 0x6B, 0x5B, 60), colors.bubbleMine);
        const QColor white(Qt::white);
        return { ground, readableOn(laidOver(withAlpha(white, 150), ground), ground, 3.0),
            faintInk(white, 200, ground), faintInk(white, 170, ground) };
    }
    const QColor accent = readableOn(kChatAccent, colors.field);
    return { colors.field, accent, accent, readableOn(colors.textMuted, colors.field) };
}

// A contact card's "个人名片" under the name: on one's own bubble the name's colour faded as far as
// it still reads, as the own side's other secondary lines are; on another's the muted grey.
inline QColor cardSecondaryInk(const ChatSurfaceColors &colors, bool mine)
{
    return mine ? faintInk(colors.textOnMine, 200, colors.bubbleMine) : colors.textMuted;
}

// A letter avatar on a bubble: its faint tint laid over the bubble, the letter in its hue at a
// lightness that reads there.
inline RowPainting::LetterDisc letterOnBubble(
    const RowPainting::LetterDisc &avatar, const QColor &bubble)
{
    const QColor disc = laidOver(avatar.disc, bubble);
    return { disc, readableOn(avatar.letter, disc) };
}

} // namespace veyra
