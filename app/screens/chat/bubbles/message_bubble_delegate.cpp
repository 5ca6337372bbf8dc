/*
 * Measures and paints the rows of a chat's history: message bubbles of every kind, outgoing media
 * still being sent, time dividers and system lines. Pass walks one row at a time. Without a
 * painter it only measures, giving the row's height and its pressable parts. With a painter it
 * draws the same geometry, so measuring and painting always agree. The delegate keeps what passes
 * share across rows: a cache of text layouts listed per row, a cache of decoded local pictures,
 * and the MediaBubbleLoader that serves picture and video bubbles. layOut and estimatedHeight run
 * passes without a painter, paint runs one with a painter and the part of the row in sight, and
 * rowLeaving drops whatever that row left in the caches.
 */
#include "screens/chat/bubbles/message_bubble_delegate.h"

#include "config.h"
#include "providers/device_labels.h"
#include "screens/chat/bubbles/bot_seal.h"
#include "screens/chat/bubbles/chat_colors.h"
#include "screens/chat/bubbles/linkified_text.h"
#include "screens/chat/open/chat_history_model.h"
#include "services/local_media_cache.h"
#include "services/message_outbox.h"
#include "theme/readable_color.h"
#include "utils/olvane_time.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_painting.h"
#include "widgets/media_picture_loader.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

const QColor kFailureRed(0xE6, 0x43, 0x40);
const QColor kSand(0xE8, 0xE4, 0xDB, 180);
const QColor kLoadingGrey(0xE6, 0xE6, 0xE9);
// Corner radius of text, voice and file bubbles; textBubble also derives its clip inset from it,
// so changing it moves the clip as well.
constexpr double kBubbleRadius = 20;

} // namespace

// One walk over a row: measures it, and draws it too when given a painter. Every position is in
// the row's coordinates. Estimating, it tells its texts' sizes from their characters alone.
class MessageBubbleDelegate::Pass
{
public:
    // LaidOut builds real QTextLayouts through the owner's cache. Estimated sizes texts with
    // RowPainting::estimatedTextSize from their characters alone, makes no layout and records no
    // link parts; estimatedHeight uses it for costly texts.
    enum class Texts
    {
        LaidOut,
        Estimated,
    };

    Pass(const MessageBubbleDelegate &owner, const QModelIndex &index, int width,
        const QWidget *place, QPainter *painter, Texts texts = Texts::LaidOut,
        const QRectF &visible = {})
        : m_owner(owner)
        , m_colors(owner.m_colors)
        , m_context(owner.m_context)
        , m_look(KitLook::at(place))
        , m_width(width)
        , m_painter(painter)
        , m_visible(visible)
        , m_estimating(texts == Texts::Estimated)
        , m_key(index.data(KeyedListModel::KeyRole).toString())
    {
        // Reads row data only when the index belongs to a ChatHistoryModel. For any other model
        // m_message, m_texts and m_pending stay null, and run answers height 0 with no parts.
        const auto *model = qobject_cast<const ChatHistoryModel *>(index.model());
        if (model) {
            m_message = model->messageAt(index.row());
            m_texts = model->bubbleTextsAt(index.row());
            m_older = model->olderNeighbourAt(index.row());
            m_pending = model->pendingAt(index.row());
        }
        // Without a widget the pass assumes a device pixel ratio of 1, so pictures are asked for
        // at their logical size.
        m_dpr = place ? place->devicePixelRatioF() : 1.0;
    }

    // A pending outgoing item takes precedence over a message at the same row. A row with neither
    // stays at height 0.
    RowGeometry run()
    {
        if (m_pending)
            pendingRow();
        else if (m_message && m_texts)
            messageRow();
        // The running bottom is rounded up so the row never clips its last fraction of a pixel;
        // for example 57.2 becomes 58.
        return { int(std::ceil(m_y)), m_parts };
    }

private:
    // Scales a length by the user's text scale, so 16 at scale 1.25 gives 20. The side margin is
    // not scaled.
    double px(double length) const { return length * m_look.textScale; }
    double side() const { return 12; }

    QFont font(double size, int weight = QFont::Normal) const
    {
        QFont f = m_look.font(m_look.theme->textTheme.bodyMedium);
        // The pixel size is kept at 1 or more, since a size of zero is not valid for QFont.
        f.setPixelSize(std::max(1, int(std::lround(px(size)))));
        f.setWeight(QFont::Weight(weight));
        return f;
    }

    // While messages are being selected the row records no parts at all, so its links, avatar and
    // media give no hit areas. Rects are widened to whole pixels.
    void addPart(RowPart::Kind kind, const QRectF &rect, const QString &id)
    {
        if (!m_context.selecting)
            m_parts.append({ kind, rect.toAlignedRect(), id });
    }

    // A plain line cut with an ellipsis.
    double line(const QString &text, const QFont &f, const QColor &color, const QRectF &box,
        Qt::Alignment align = Qt::AlignLeft)
    {
        // Answers the font's height whether or not it paints, so measuring and painting move the
        // running y by the same amount.
        const QFontMetricsF metrics(f);
        if (m_painter) {
            m_painter->setFont(f);
            m_painter->setPen(color);
            m_painter->drawText(box, int(align | Qt::AlignVCenter),
                metrics.elidedText(text, Qt::ElideRight, box.width()));
        }
        return metrics.height();
    }

    // A wrapped text with its links and mentions marked; answers its size. Links become link
    // parts. Cut to `maxLines`, the last line shown ends in an ellipsis.
    QSizeF text(const QString &part, const QString &content, const QFont &f, const QColor &color,
        QPointF at, double maxWidth, double lineHeight, const QList<LinkToken> &tokens = {},
        int maxLines = 0, Qt::Alignment align = Qt::AlignLeft)
    {
        // The estimate returns before any layout exists, so no link parts are recorded in this
        // mode.
        if (m_estimating)
            return RowPainting::estimatedTextSize(
                content, f, std::max(1.0, maxWidth), px(lineHeight), maxLines);
        // URL tokens are underlined in the link ink, and other tokens are mentions in weight 600.
        // Both inks are chosen against m_linkGround, which the caller sets to the bubble's colour
        // beforehand.
        QList<QTextLayout::FormatRange> formats;
        for (const LinkToken &token : tokens) {
            QTextCharFormat format;
            if (token.url) {
                format.setForeground(linkInk(m_linkGround));
                format.setFontUnderline(true);
            } else {
                format.setForeground(mentionInk(m_linkGround));
                format.setFontWeight(600);
            }
            formats.append({ token.start, token.end - token.start, format });
        }
        // The layout is shared through the owner's cache, keyed by row key, part name, text,
        // width, font, line height and alignment. The measuring call and the painting call of one
        // bubble therefore reuse the same layout.
        QTextLayout *layout = m_owner.textLayout(
            m_key, part, content, f, formats, std::max(1.0, maxWidth), px(lineHeight), align);
        double width = 0;
        double height = 0;
        // Cut only when a limit is given and the text needs more lines; for example 5 laid-out
        // lines with maxLines 2 give lines = 2 and cut = true.
        const bool cut = maxLines > 0 && layout->lineCount() > maxLines;
        const int lines = cut ? maxLines : layout->lineCount();
        for (int i = 0; i < lines; ++i) {
            width = std::max(width, layout->lineAt(i).naturalTextWidth());
            // Height runs to the last shown line's position plus one line height. Lines sit at
            // fixed steps of the line height, so this is not the sum of the lines' own heights.
            height = layout->lineAt(i).y() + px(lineHeight);
        }
        QString lastShown;
        if (cut) {
            // The last line shown ends in the ellipsis also where a line break ended it.
            const QTextLine last = layout->lineAt(lines - 1);
            // Trailing whitespace, including a line break, is stripped so the ellipsis follows the
            // last visible character.
            QString own = content.mid(last.textStart(), last.textLength());
            while (!own.isEmpty() && own.back().isSpace())
                own.chop(1);
            const QFontMetricsF metrics(f);
            lastShown = metrics.elidedText(own + QStringLiteral("…"), Qt::ElideRight, maxWidth);
            // The elided last line can be the widest line but never wider than maxWidth.
            width = std::max(width, std::min(maxWidth, metrics.horizontalAdvance(lastShown)));
        }
        if (m_painter) {
            m_painter->setPen(color);
            // A cut text draws every shown line but the last from the layout. The last is drawn as
            // the elided string in a rect at that line's position and height.
            if (cut) {
                for (int i = 0; i < lines - 1; ++i)
                    layout->lineAt(i).draw(m_painter, at);
                const QTextLine last = layout->lineAt(lines - 1);
                m_painter->setFont(f);
                m_painter->drawText(QRectF(at.x(), at.y() + last.y(), maxWidth, px(lineHeight)),
                    int(align | Qt::AlignVCenter), lastShown);
            } else {
                // Only the lines in sight are drawn: a long text's bubble reaches far beyond.
                layout->draw(m_painter, at, {}, m_visible);
            }
        }
        // Each link or mention gets one part per shown line it touches, so a link wrapped over two
        // lines gives two rects. Tokens in hidden lines give none.
        for (const LinkToken &token : tokens) {
            for (int i = 0; i < lines; ++i) {
                const QTextLine l = layout->lineAt(i);
                const int from = std::max(token.start, l.textStart());
                const int to = std::min(token.end, l.textStart() + l.textLength());
                if (from >= to)
                    continue;
                // cursorToX can run right to left in right-to-left text, hence the min and abs.
                const double x1 = l.cursorToX(from);
                const double x2 = l.cursorToX(to);
                const QRectF rect(
                    at.x() + std::min(x1, x2), at.y() + l.y(), std::abs(x2 - x1), px(lineHeight));
                // Mentions carry kMention as their id instead of a URL.
                addPart(token.url ? RowPart::Kind::Link : RowPart::Kind::Action, rect,
                    token.url ? *token.url : kMention);
            }
        }
        return { width, height };
    }

    QPainterPath bubblePath(const QRectF &box, bool mine, double radius, double senderCorner) const
    {
        // Every corner gets the bubble radius except the bottom corner on the sender's side:
        // bottom right for one's own messages, bottom left for others. Text bubbles pass 20 and 8.
        CornerRadii radii = CornerRadii::all(radius);
        (mine ? radii.bottomRight : radii.bottomLeft) = senderCorner;
        return RowPainting::roundedBox(box, radii);
    }

    void fill(const QPainterPath &path, const QColor &color, bool shadow = false)
    {
        if (!m_painter)
            return;
        // The shadow is a faint copy of the path, one pixel lower, painted underneath.
        if (shadow)
            m_painter->fillPath(path.translated(0, 1), QColor(0, 0, 0, 8));
        m_painter->fillPath(path, color);
    }

    void icon(KitIcon kind, const QRectF &box, const QColor &color)
    {
        if (m_painter)
            paintKitIcon(*m_painter, kind, box, color);
    }

    // ---- Rows ----

    void pendingRow()
    {
        const OutgoingMedia &item = *m_pending;
        // Where the picture will stand once sent.
        const Column col = columnOf(true, 3);
        // Same geometry as mediaBody, so the picture keeps its place once sent. Row width 500
        // gives a column from 12 to 446; w = min(300, 434) = 300 and the box is 300×225.
        const double w = std::min(0.6 * m_width, col.width);
        const QRectF box(col.xFor(w), col.y, w, 0.75 * w);
        const QPainterPath path = RowPainting::roundedBox(box, CornerRadii::all(14));
        m_y = box.bottom() + 3;
        const bool failed = item.phase == OutgoingMediaPhase::failed;
        // A press target exists only for a failure that can be retried. It is recorded even when
        // only measuring.
        if (failed && item.retryable)
            addPart(RowPart::Kind::Action, box, kRetry);
        if (!m_painter)
            return;

        m_painter->save();
        m_painter->setClipPath(path);
        // Pictures are decoded at the box's size in device pixels. Videos get no picture and fall
        // through to the movie placeholder.
        const QImage picture = item.isVideo
            ? QImage()
            : m_owner.localPicture(item.localPath,
                QSize(int(std::lround(w * m_dpr)), int(std::lround(0.75 * w * m_dpr))));
        const QRectF mark(box.center() - QPointF(20, 20), QSizeF(40, 40));
        if (item.isVideo) {
            fill(path, QColor(0, 0, 0, 38));
            icon(KitIcon::Movie, mark, m_colors.textMuted);
        } else if (!picture.isNull()) {
            RowPainting::paintPicture(*m_painter, box, picture, true, CornerRadii::all(14));
        } else {
            fill(path, m_colors.field);
            icon(KitIcon::Picture, mark, m_colors.textMuted);
        }
        const QPointF centre = box.center();
        if (failed) {
            fill(path, QColor(0, 0, 0, 110));
            icon(KitIcon::Error, QRectF(centre.x() - 17, centre.y() - 40, 34, 34), kFailureRed);
            const QFont small = font(12);
            text(QStringLiteral("error"), pendingFailureText(item), small, Qt::white,
                QPointF(box.left() + 12, centre.y() - 2), w - 24, 16, {}, 2, Qt::AlignHCenter);
            if (item.retryable) {
                // Measured with the same small font it is drawn with, plus 12 on each side, to
                // size the pill.
                const QString retry = QStringLiteral("点击重试");
                const double pillWidth = QFontMetricsF(small).horizontalAdvance(retry) + 24;
                const QRectF pill(centre.x() - pillWidth / 2, centre.y() + 34, pillWidth, 24);
                fill(RowPainting::roundedBox(pill, CornerRadii::all(12)), kFailureRed);
                line(retry, small, Qt::white, pill, Qt::AlignCenter);
            }
        } else {
            fill(path, QColor(0, 0, 0, 70));
            const QRectF ring(centre.x() - 19, centre.y() - 30, 38, 38);
            QPen track(QColor(255, 255, 255, 60), 3);
            m_painter->setPen(track);
            m_painter->drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
            QPen arc(Qt::white, 3);
            arc.setCapStyle(Qt::RoundCap);
            m_painter->setPen(arc);
            // Without a total the ring shows a quarter, as a sign that work goes on.
            const int span = pendingPercent(item) ? *pendingPercent(item) * 360 / 100 : 90;
            m_painter->drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, -span * 16);
            line(pendingLabel(item), font(12), Qt::white,
                QRectF(box.left(), ring.bottom() + 6, w, 18), Qt::AlignCenter);
        }
        m_painter->restore();
    }

    void messageRow()
    {
        const MessageModel &m = *m_message;
        // A message without a sender id is a system line. Mine means the sender equals the own
        // user id from the context.
        const bool mine = m.senderId && *m.senderId == m_context.avatars.ownUserId;
        m_y = 0;
        // The divider appears when needTimeDivider says enough time separates this message from
        // its older neighbour. The first message has no neighbour and passes nullopt.
        if (needTimeDivider(
                m.createdAt, m_older ? m_older->createdAt : std::nullopt, m_owner.m_clock)) {
            m_y += 8;
            m_y += line(chatTimeDivider(m.createdAt, m_owner.m_clock), font(12), m_colors.textMuted,
                QRectF(side(), m_y, m_width - 2 * side(), px(16)), Qt::AlignCenter);
            m_y += 8;
        }
        // System lines are centred muted text with no avatar, bubble or selection mark, and end
        // the row here.
        if (!m.senderId) {
            m_y += 4;
            const QSizeF size
                = text(QStringLiteral("system"), m_texts->content, font(12), m_colors.textMuted,
                    QPointF(side(), m_y), m_width - 2 * side(), 17, {}, 0, Qt::AlignHCenter);
            m_y += size.height() + 6;
            return;
        }

        const double top = m_y;

        // While selecting, the avatar's slot holds the selection mark instead, so no avatar is
        // drawn or recorded.
        if (!m_context.selecting) {
            const AvatarChoice avatar = avatarFor(m, m_context.avatars);
            const QRectF circle(mine ? m_width - side() - 36 : side(), top + 3, 36, 36);
            // A bot seal replaces the avatar picture whenever sealAssetForBot yields one.
            const std::optional<QString> seal = sealAssetForBot(m.isBot, sealName(m), m.senderId);
            if (m_painter && seal) {
                BotAvatar::paint(*m_painter, circle, *seal);
            } else if (m_painter) {
                QImage picture;
                // An empty avatar URL leaves the picture null, and paintAvatar then works from the
                // name.
                if (avatar.url && !avatar.url->isEmpty())
                    picture = m_owner.m_pictures.pictureFor(
                        buildMediaUrl(*avatar.url), QSize(36, 36) * m_dpr);
                RowPainting::paintAvatar(*m_painter, circle, avatar.name, picture, m_look);
            }
            // The avatar becomes pressable only when the avatar choice allows opening the profile.
            if (avatar.opensProfile)
                addPart(RowPart::Kind::Avatar, circle, *m.senderId);
        }

        // Bubbles start 3 below the row top, level with the avatar's top edge.
        Column col = columnOf(mine, m_y + 3);
        if (m.isBot && m.isProgressMessage())
            progressBubble(col);
        else
            messageBubble(col);
        // The row is at least as tall as the avatar area: 42 below the top, or 38 while selecting,
        // then 4 more. A bubble ending at y 30 gives max(33, 42) + 4 = 46.
        m_y = std::max(col.y + 3, top + (m_context.selecting ? 38 : 42)) + 4;
        // The mark comes last because its position depends on the final row bottom in m_y.
        if (m_context.selecting)
            selectionMark(m.id, mine ? col.right + 6 : side() + 6, top);
    }

    // Drawn once the row's end is known: a tall row's mark follows what is in sight of it.
    void selectionMark(const QString &id, double x, double messageTop)
    {
        if (!m_painter)
            return;
        // selectionMarkTop takes the visible top, so in a row taller than the view the mark stays
        // where it can be seen.
        const QRectF circle(x, selectionMarkTop(messageTop, m_y, m_visible.top()),
            kSelectionMarkSize, kSelectionMarkSize);
        m_painter->setRenderHint(QPainter::Antialiasing);
        if (m_context.selectedIds.contains(id)) {
            m_painter->setPen(Qt::NoPen);
            m_painter->setBrush(kChatAccent);
            m_painter->drawEllipse(circle);
            icon(KitIcon::Check, circle.adjusted(4, 4, -4, -4), Qt::white);
        } else {
            m_painter->setPen(QPen(m_colors.textMuted, 1.5));
            m_painter->setBrush(Qt::NoBrush);
            m_painter->drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
    }

    std::optional<QString> sealName(const MessageModel &m) const
    {
        // Sender nickname first, then the group's member names, then the peer's nickname in a
        // one-to-one chat. In a group with neither, there is no name.
        if (m.senderNickname)
            return m.senderNickname;
        const AvatarSources &sources = m_context.avatars;
        if (m.senderId && sources.memberNames.contains(*m.senderId))
            return sources.memberNames.value(*m.senderId);
        if (!m_context.isGroup)
            return sources.peerNickname;
        return std::nullopt;
    }

    // The horizontal span a message's bubbles may use and the running y where the next one goes.
    // Each bubble method advances y past what it draws.
    struct Column
    {
        double left;
        double right;
        double width;
        bool mine;
        double y;

        // One's own bubbles align to the right edge and others' to the left.
        double xFor(double boxWidth) const { return mine ? right - boxWidth : left; }
    };

    // Where a message's bubbles stand: beside its avatar, or while choosing beside its mark, on
    // the sender's side.
    Column columnOf(bool mine, double y) const
    {
        // 34 for the selection mark with its gaps, otherwise 42 for the 36-wide avatar and its
        // gap.
        const double slot = m_context.selecting ? 6 + 22 + 6 : 36 + 6;
        const double left = mine ? side() : side() + slot;
        const double right = mine ? m_width - side() - slot : m_width - side();
        // Width 400, mine, not selecting gives left 12, right 346 and width 334. The width is kept
        // at 1 or more so very narrow rows still lay out.
        return { left, right, std::max(1.0, right - left), mine, y };
    }

    void label(Column &col, const QString &content, double size)
    {
        const QFont f = font(size);
        const double h = QFontMetricsF(f).height();
        line(content, f, m_colors.textMuted, QRectF(col.left, col.y, col.width, h),
            col.mine ? Qt::AlignRight : Qt::AlignLeft);
        // Moves the column down by the label's height plus a gap of 2.
        col.y += h + 2;
    }

    void messageBubble(Column &col)
    {
        const MessageModel &m = *m_message;
        const bool mine = col.mine;
        // Sender names are shown only on others' messages in groups. The row's texts supply a
        // nickname first, and otherwise the model derives a label from the member names.
        if (!mine && m_context.isGroup) {
            const auto sender = m_texts->senderNickname
                ? m_texts->senderNickname
                : m.senderLabelFrom(m_context.avatars.memberNames);
            if (sender && !sender->isEmpty())
                label(col, *sender, 11);
        }
        if (m.isBot)
            label(col, QStringLiteral("🤖 Bot"), 11);
        // A recalled message shows only a chip with a notice, chosen by whether it is one's own.
        // Its body, quote and caption are not drawn.
        if (m.isRecalled) {
            const QString notice
                = mine ? QStringLiteral("你撤回了一条消息") : QStringLiteral("对方撤回了一条消息");
            const QFont f = font(13);
            const QFontMetricsF metrics(f);
            // The chip fits the notice plus 12 on each side but never exceeds the column.
            const double w = std::min(col.width, metrics.horizontalAdvance(notice) + 24);
            const QRectF chip(col.xFor(w), col.y, w, metrics.height() + 12);
            fill(RowPainting::roundedBox(chip, CornerRadii::all(8)), m_colors.field);
            line(notice, f, m_colors.textMuted, chip, Qt::AlignCenter);
            col.y = chip.bottom() + 2;
        } else {
            const BubbleBodies bodies = bubbleBodiesOf(m);
            // A reply's quote stands on its own above the body, unless the body is one's own text,
            // whose bubble draws the quote inside it.
            if (m.replyTo && !quoteInBubble(col, bodies.body))
                quote(col);
            body(col, bodies.body);
            // A caption follows the body as a second text bubble made from the row's content and
            // link tokens.
            if (bodies.caption)
                textBubble(
                    col, m_texts->content, m_texts->contentTokens, QStringLiteral("caption"));
        }
        const ReadTick tick = readTickOf(m, mine);
        if (tick != ReadTick::None) {
            const double h = px(14);
            // The double tick's box starts 1.5 heights from the right edge so its two checks, half
            // a height apart, end at that edge.
            const QRectF box(col.right - (tick == ReadTick::Double ? h * 1.5 : h), col.y, h, h);
            if (tick == ReadTick::Double) {
                icon(KitIcon::Check, box, kChatAccent);
                icon(KitIcon::Check, box.translated(h * 0.5, 0), kChatAccent);
            } else {
                icon(KitIcon::Check, box, m_colors.textMuted);
            }
            col.y += h + 2;
        }
        // The sending device's label is shown only under others' messages, and only when
        // messageSourceLabel gives one.
        if (!mine) {
            if (const auto source = messageSourceLabel(m.senderDeviceType))
                label(col, *source, 10);
        }
    }

    void body(Column &col, BubbleBody kind)
    {
        // Every bubble kind advances the column itself. None draws nothing and leaves the column
        // as it is.
        switch (kind) {
        case BubbleBody::None:
            return;
        case BubbleBody::Text:
            textBubble(col, m_texts->content, m_texts->contentTokens, QStringLiteral("text"),
                quoteInBubble(col, kind));
            return;
        case BubbleBody::Location:
            textBubble(
                col, retiredLocationText(), {}, QStringLiteral("text"), quoteInBubble(col, kind));
            return;
        case BubbleBody::Image:
        case BubbleBody::Video:
            mediaBody(col, kind == BubbleBody::Video);
            return;
        case BubbleBody::Audio:
            audioBody(col);
            return;
        case BubbleBody::File:
            fileBody(col);
            return;
        case BubbleBody::ContactCard:
            contactCard(col);
            return;
        case BubbleBody::NotifyCard:
            notifyCard(col);
            return;
        case BubbleBody::Merged:
            mergedCard(col);
            return;
        }
    }

    QColor bubbleColor(bool mine) const
    {
        return mine ? m_colors.bubbleMine : m_colors.bubbleOther;
    }
    QColor textColor(bool mine) const { return mine ? m_colors.textOnMine : m_colors.text; }

    // `quoted`: one's own quote, drawn inside the bubble above the text.
    void textBubble(Column &col, const QString &content, const QList<LinkToken> &tokens,
        const QString &part, bool quoted = false)
    {
        // Empty content makes no bubble. A quote that was meant to sit inside it is still drawn on
        // its own.
        if (content.isEmpty()) {
            if (quoted)
                quote(col);
            return;
        }
        // A bubble is at most 72% of the row, capped by the column. The 28 is 14 of padding on
        // each side. Row width 500 with column width 434 gives maxWidth 360, so text wraps at 332.
        const double maxWidth = std::min(0.72 * m_width, col.width);
        const QFont f = font(15);
        m_linkGround = bubbleColor(col.mine);
        // Measured first so the box fits the text, then drawn inside the box.
        QPainter *painter = std::exchange(m_painter, nullptr);
        const QList<RowPart> before = m_parts;
        const QSizeF size = text(part, content, f, Qt::black, {}, maxWidth - 28, 15 * 1.4, tokens);
        m_parts = before;
        m_painter = painter;
        const double quoteWidest = std::min(0.65 * m_width, maxWidth - 28);
        const QSizeF quoteBox = quoted ? quoteSize(quoteWidest) : QSizeF();
        // A character no line can break may be wider than the line: the bubble stays in its
        // column all the same, and cuts it off.
        const double inner = std::min(maxWidth - 28, std::max(size.width(), quoteBox.width()));
        // Text starts 10 below the top, or below the inner quote with a gap of 8.
        const double textTop = quoted ? 10 + quoteBox.height() + 8 : 10;
        const QRectF box(col.xFor(inner + 28), col.y, inner + 28, textTop + size.height() + 10);
        const QPainterPath path = bubblePath(box, col.mine, kBubbleRadius, 8);
        fill(path, bubbleColor(col.mine), !col.mine);
        if (quoted) {
            paintQuote(QRectF(box.left() + 14, box.top() + 10, inner, quoteBox.height()), true,
                quoteWidest);
        }
        // What is drawn stays inside the bubble: a character no line can break may be wider than
        // the line, and marks stacked on a letter reach far above and below it. Clipped to the
        // rectangle inside the rounded corners, which the text's margins keep clear of.
        if (m_painter) {
            m_painter->save();
            // radius × (1 − 1/√2) is about 5.86 for a radius of 20. This is the inset at which the
            // rect's corners touch the rounded corner arcs.
            const double inset = kBubbleRadius * (1 - M_SQRT1_2);
            m_painter->setClipRect(
                box.adjusted(inset, inset, -inset, -inset).toAlignedRect(), Qt::IntersectClip);
        }
        text(part, content, f, textColor(col.mine), box.topLeft() + QPointF(14, textTop),
            maxWidth - 28, 15 * 1.4, tokens);
        if (m_painter)
            m_painter->restore();
        col.y = box.bottom() + 2;
    }

    // One's own quote goes inside the text bubble that follows it; any other stands alone.
    bool quoteInBubble(const Column &col, BubbleBody kind) const
    {
        // Only one's own reply with a text or location body puts its quote inside the bubble.
        const bool text = kind == BubbleBody::Text || kind == BubbleBody::Location;
        return col.mine && text && m_message->replyTo;
    }

    // The quote's box at most `widest` wide: as wide as its name and preview need.
    QSizeF quoteSize(double widest)
    {
        const BubbleSideTexts &texts = m_texts->sideTexts();
        // Measured without a painter, and with no tokens, so it neither draws nor records parts.
        QPainter *painter = std::exchange(m_painter, nullptr);
        const QSizeF preview = text(QStringLiteral("quote"), texts.quotePreview, font(13),
            Qt::black, {}, widest - 20, 18, {}, 2);
        m_painter = painter;
        const QFontMetricsF name(font(11, 600));
        const double width = std::max(name.horizontalAdvance(texts.quoteName), preview.width());
        // Height is 8 + name height + 2 + preview height + 8. A name 14 high and a two-line
        // preview 36 high give 68.
        return { std::min(widest, width + 20), 8 + name.height() + 2 + preview.height() + 8 };
    }

    // The preview is laid out for `widest`, as quoteSize measured it.
    void paintQuote(const QRectF &box, bool mine, double widest)
    {
        if (!m_painter)
            return;
        const ReplyQuoteColors colors = replyQuoteColors(m_colors, mine);
        const QPainterPath path = RowPainting::roundedBox(box, CornerRadii::all(8));
        fill(path, colors.ground);
        // The edge follows the box's rounded corners.
        m_painter->save();
        m_painter->setClipPath(path);
        // The 3-wide bar is clipped to the quote's rounded path so it follows the corners.
        m_painter->fillRect(QRectF(box.left(), box.top(), 3, box.height()), colors.bar);
        m_painter->restore();
        const QFont nameFont = font(11, 600);
        const double nameHeight = QFontMetricsF(nameFont).height();
        const BubbleSideTexts &texts = m_texts->sideTexts();
        line(texts.quoteName, nameFont, colors.name,
            QRectF(box.left() + 12, box.top() + 8, box.width() - 20, nameHeight));
        // The preview is laid out at widest − 20 with at most 2 lines, the same as quoteSize, so
        // both reach the same cached layout.
        text(QStringLiteral("quote"), texts.quotePreview, font(13), colors.preview,
            QPointF(box.left() + 12, box.top() + 10 + nameHeight), widest - 20, 18, {}, 2);
    }

    // A quote that stands alone: another's on the chat's ground, one's own (above a body that is
    // no text) on a piece of its own bubble.
    void quote(Column &col)
    {
        // Others' quotes stand on the chat's ground, at most 65% of the row wide.
        const double w = std::min(0.65 * m_width, col.width);
        if (!col.mine) {
            const QSizeF size = quoteSize(w);
            const QRectF box(col.xFor(size.width()), col.y, size.width(), size.height());
            paintQuote(box, false, w);
            col.y = box.bottom() + 4;
            return;
        }
        // One's own quote sits on a piece of the own bubble colour with 8 of padding on each side,
        // so it is measured 16 narrower.
        const QSizeF size = quoteSize(w - 16);
        const QRectF piece(
            col.xFor(size.width() + 16), col.y, size.width() + 16, size.height() + 16);
        fill(RowPainting::roundedBox(piece, CornerRadii::all(14)), m_colors.bubbleMine);
        paintQuote(piece.adjusted(8, 8, -8, -8), true, w - 16);
        col.y = piece.bottom() + 2;
    }

    void mediaBody(Column &col, bool video)
    {
        const MessageModel &m = *m_message;
        // Same 4:3 box as pendingRow, so a sent picture takes over the space of its pending row.
        const double w = std::min(0.6 * m_width, col.width);
        const QRectF box(col.xFor(w), col.y, w, 0.75 * w);
        col.y = box.bottom() + 2;
        MediaBubbleSource source;
        source.messageId = m.id;
        source.url = m.mediaUrl.value_or(QString());
        source.thumbnailUrl = m.mediaThumbnailUrl.value_or(QString());
        source.isVideo = video;
        // Only pictures look up a local file among the sent files, by their media URL.
        if (!video)
            source.localPath = m_owner.m_sentFiles.pathFor(m.mediaUrl);
        // The loader decodes at the box's size in device pixels. At dpr 2 a 300×225 box asks for
        // 600×450.
        source.box = QSize(int(std::lround(w * m_dpr)), int(std::lround(0.75 * w * m_dpr)));
        // Laying out starts nothing: only a painted row loads its picture.
        const bool failed = m_owner.media().isFailed(m.id);
        // The press target's id tells a retry of a failed load apart from opening the media.
        addPart(RowPart::Kind::Action, box, failed ? kMediaRetry : kMedia);
        if (!m_painter)
            return;
        // viewFor starts any load the view needs, so only painted rows fetch media.
        const MediaBubbleView view = m_owner.media().viewFor(source);
        const QPainterPath path = RowPainting::roundedBox(box, CornerRadii::all(14));
        fill(path, m_colors.field);
        switch (view.state) {
        case MediaBubbleView::State::Picture:
            RowPainting::paintPicture(*m_painter, box, view.picture, true, CornerRadii::all(14));
            break;
        case MediaBubbleView::State::Loading:
            fill(path, kLoadingGrey);
            spinner(QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), Qt::gray);
            break;
        case MediaBubbleView::State::Failure: {
            fill(path, kLoadingGrey);
            const QFont f = font(12);
            const double textHeight = QFontMetricsF(f).height();
            const double top = box.center().y() - (30 + 6 + textHeight) / 2;
            icon(video ? KitIcon::VideoCameraOff : KitIcon::BrokenPicture,
                QRectF(box.center().x() - 15, top, 30, 30), Qt::gray);
            line(video ? QStringLiteral("视频加载失败，点击重试") : QStringLiteral("点击重试"), f,
                Qt::darkGray, QRectF(box.left() + 6, top + 36, w - 12, textHeight),
                Qt::AlignCenter);
            // The failure view returns early: a failed video gets no play disc or duration over
            // its retry text.
            return;
        }
        case MediaBubbleView::State::Poster:
            fill(path, QColor(0, 0, 0, 38));
            icon(KitIcon::Movie, QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40)),
                m_colors.textMuted);
            break;
        case MediaBubbleView::State::Empty:
            break;
        }
        // Only videos get the play disc and, when the message carries a duration, a length tag 6
        // in from the bottom-right corner.
        if (!video)
            return;
        const QRectF disc(box.center() - QPointF(24, 24), QSizeF(48, 48));
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(QColor(0, 0, 0, 120));
        m_painter->drawEllipse(disc);
        icon(KitIcon::Play, disc.adjusted(8, 8, -8, -8), Qt::white);
        if (m.videoDurationSeconds) {
            const QFont f = font(11);
            const QString length = videoDurationLabel(*m.videoDurationSeconds);
            const QFontMetricsF metrics(f);
            const QSizeF size(metrics.horizontalAdvance(length) + 8, metrics.height() + 2);
            const QRectF tag(box.right() - 6 - size.width(), box.bottom() - 6 - size.height(),
                size.width(), size.height());
            fill(RowPainting::roundedBox(tag, CornerRadii::all(4)), QColor(0, 0, 0, 140));
            line(length, f, Qt::white, tag, Qt::AlignCenter);
        }
    }

    // A still ring with a gap, for what is being fetched.
    void spinner(const QRectF &box, const QColor &color)
    {
        if (!m_painter)
            return;
        m_painter->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        m_painter->setBrush(Qt::NoBrush);
        // Qt counts positive spans counter-clockwise from the start angle. 270 degrees from 12
        // o'clock leaves a quarter gap at the top right.
        m_painter->drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    }

    void audioBody(Column &col)
    {
        const MessageModel &m = *m_message;
        const bool mine = col.mine;
        const VoicePlayState &voice = m_context.voice;
        // Playing applies only to the message the player is on. The played dot shows only for a
        // message already played that is not playing now.
        const bool playing = voice.isPlaying && voice.playingMessageId == m.id;
        const bool played = voice.playedIds.contains(m.id) && !playing;
        // At least 120 wide, or 55% of the row, but never wider than the column.
        const double w = std::min(std::max(0.55 * m_width, 120.0), col.width);
        const QRectF box(col.xFor(w), col.y, w, 52);
        col.y = box.bottom() + 2;
        addPart(RowPart::Kind::Action, box, kMedia);
        if (!m_painter)
            return;
        fill(bubblePath(box, mine, kBubbleRadius, 8), bubbleColor(mine), !mine);
        const QColor iconColor = mine ? QColor(Qt::white) : kChatAccent;
        const QRectF disc(box.left() + 12, box.center().y() - 16, 32, 32);
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(mine ? QColor(255, 255, 255, 30) : withAlpha(kChatAccent, 20));
        m_painter->drawEllipse(disc);
        icon(playing ? KitIcon::Pause : KitIcon::Play, disc.adjusted(7, 7, -7, -7), iconColor);
        if (played) {
            m_painter->setPen(Qt::NoPen);
            m_painter->setBrush(withAlpha(iconColor, 200));
            m_painter->drawEllipse(QRectF(disc.left() + 1, disc.top() + 1, 8, 8));
        }
        double x = disc.right() + 8;
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(mine ? QColor(255, 255, 255, 180) : withAlpha(kChatAccent, 160));
        // Bars step 4.5 apart from just right of the disc, and their heights come from
        // voiceBarHeights by play state.
        for (double h : voiceBarHeights(playing)) {
            m_painter->drawRoundedRect(QRectF(x + 1, box.center().y() - h / 2, 2.5, h), 1, 1);
            x += 4.5;
        }
        // The length is right-aligned in what remains after the bars. A message without a duration
        // shows the label for 0.
        line(voiceLengthLabel(m.audioDurationSeconds.value_or(0)), font(11),
            faintInk(textColor(mine), 180, bubbleColor(mine)),
            QRectF(x + 8, box.top(), box.right() - 12 - x - 8, box.height()), Qt::AlignRight);
        // The loading spinner sits over the lower part of the play disc while this message's audio
        // is being fetched.
        if (voice.loadingId == m.id) {
            spinner(QRectF(box.left() + 21, box.bottom() - 19 - 14, 14, 14),
                mine ? QColor(Qt::white) : kChatAccent);
        }
    }

    void fileBody(Column &col)
    {
        const bool mine = col.mine;
        const QString &name = m_texts->content;
        const QString hint = fileBubbleTexts(*m_message).hint;
        const double maxWidth = std::min(0.72 * m_width, col.width);
        const QFont f = font(15);
        // The name is measured without a painter to size the bubble. It is limited to 2 lines, at
        // the bubble's width minus 28 of padding and 44 for the icon.
        QPainter *painter = std::exchange(m_painter, nullptr);
        const QSizeF nameSize
            = text(QStringLiteral("file"), name, f, Qt::black, {}, maxWidth - 28 - 44, 19.5, {}, 2);
        m_painter = painter;
        const QFont small = font(11);
        const double hintHeight = QFontMetricsF(small).height();
        const double inner
            = std::max(nameSize.width(), QFontMetricsF(small).horizontalAdvance(hint));
        // The bubble fits the wider of name and hint, plus padding and the icon slot, capped at
        // maxWidth.
        const double w = std::min(maxWidth, inner + 28 + 44);
        // Height is at least the 34 of the icon, plus 20 of padding. A two-line name 39 high, a
        // gap of 2 and a hint 14 high give 55 + 20 = 75.
        const QRectF box(
            col.xFor(w), col.y, w, std::max(34.0, nameSize.height() + 2 + hintHeight) + 20);
        col.y = box.bottom() + 2;
        addPart(RowPart::Kind::Action, box, kFile);
        if (!m_painter)
            return;
        fill(bubblePath(box, mine, kBubbleRadius, 8), bubbleColor(mine), !mine);
        icon(KitIcon::File, QRectF(box.left() + 14, box.top() + 10, 34, 34), textColor(mine));
        text(QStringLiteral("file"), name, f, textColor(mine),
            QPointF(box.left() + 58, box.top() + 10), maxWidth - 28 - 44, 19.5, {}, 2);
        line(hint, small, faintInk(textColor(mine), 150, bubbleColor(mine)),
            QRectF(box.left() + 58, box.top() + 12 + nameSize.height(), w - 72, hintHeight));
    }

    void contactCard(Column &col)
    {
        const bool mine = col.mine;
        const ContactCardTexts &texts = m_texts->sideTexts().contact;
        const double w = std::min(0.6 * m_width, col.width);
        const QRectF box(col.xFor(w), col.y, w, 56);
        col.y = box.bottom() + 2;
        addPart(RowPart::Kind::Action, box, kCard);
        if (!m_painter)
            return;
        fill(RowPainting::roundedBox(box, CornerRadii::all(8)), bubbleColor(mine));
        const QRectF circle(box.left() + 10, box.top() + 10, 36, 36);
        QImage picture;
        // The card's avatar URL is read leniently from its JSON payload. A missing or empty one
        // leaves a letter avatar on a disc tinted for the bubble.
        const QString avatarUrl = m_message->cardPayload
            ? json::lenientString(*m_message->cardPayload, "avatar_url").value_or(QString())
            : QString();
        if (!avatarUrl.isEmpty())
            picture
                = m_owner.m_pictures.pictureFor(buildMediaUrl(avatarUrl), QSize(36, 36) * m_dpr);
        RowPainting::paintAvatar(*m_painter, circle, texts.name, picture, m_look,
            letterOnBubble(
                RowPainting::tintedDisc(m_look.palette().primary, m_look), bubbleColor(mine)));
        const double x = circle.right() + 10;
        line(texts.nameLine, font(14), mine ? m_colors.textOnMine : m_colors.text,
            QRectF(x, box.top() + 9, box.right() - 10 - x, px(20)));
        line(texts.kindLine, font(11), cardSecondaryInk(m_colors, mine),
            QRectF(x, box.top() + 9 + px(20), box.right() - 10 - x, px(16)));
    }

    void notifyCard(Column &col)
    {
        const bool mine = col.mine;
        const auto &[title, desc, button] = m_texts->sideTexts().notify;
        const double w = std::min(0.68 * m_width, col.width);
        const QFont descFont = font(12.5);
        QPainter *painter = std::exchange(m_painter, nullptr);
        // The description is measured without a painter. An empty one adds no height at all, not
        // even its gap.
        const QSizeF descSize = desc.isEmpty()
            ? QSizeF()
            : text(QStringLiteral("desc"), desc, descFont, Qt::black, {}, w - 24, 12.5 * 1.4);
        m_painter = painter;
        const double titleHeight = px(20);
        const double pillHeight = px(26);
        // With no description at text scale 1: 12 + 20 + 10 + 26 + 12 = 80.
        const double height = 12 + titleHeight + (desc.isEmpty() ? 0 : 6 + descSize.height()) + 10
            + pillHeight + 12;
        const QRectF box(col.xFor(w), col.y, w, height);
        col.y = box.bottom() + 2;
        addPart(RowPart::Kind::Action, box, kCard);
        if (!m_painter)
            return;
        fill(RowPainting::roundedBox(box, CornerRadii::all(8)), bubbleColor(mine));
        double y = box.top() + 12;
        icon(KitIcon::Report, QRectF(box.left() + 12, y + 1, 18, 18),
            mine ? m_colors.textOnMine : kChatAccent);
        line(
            title, font(14, 600), textColor(mine), QRectF(box.left() + 36, y, w - 48, titleHeight));
        y += titleHeight;
        if (!desc.isEmpty()) {
            y += 6;
            text(QStringLiteral("desc"), desc, descFont,
                mine ? faintInk(m_colors.textOnMine, 200, bubbleColor(mine)) : m_colors.textMuted,
                QPointF(box.left() + 12, y), w - 24, 12.5 * 1.4);
            y += descSize.height();
        }
        y += 10;
        const QFont pillFont = font(13, 600);
        // The pill fits the label plus 15 for the icon and 30 of padding, capped at the card's
        // inner width.
        const double pillWidth = QFontMetricsF(pillFont).horizontalAdvance(button) + 15 + 30;
        const QRectF pill(box.left() + 12, y, std::min(pillWidth, w - 24), pillHeight);
        const ActionPillColors pillColors = actionPillColors(m_colors, mine);
        fill(RowPainting::roundedBox(pill, CornerRadii::all(6)), pillColors.ground);
        icon(KitIcon::OpenInNew, QRectF(pill.left() + 10, pill.center().y() - 7.5, 15, 15),
            pillColors.label);
        line(button, pillFont, pillColors.label, pill.adjusted(30, 0, -8, 0));
    }

    void mergedCard(Column &col)
    {
        const bool mine = col.mine;
        const MergedCardTexts &texts = m_texts->sideTexts().merged;
        const double w = std::min(0.6 * m_width, col.width);
        const double lineHeight = px(19);
        // The height grows by one line per preview line. Three preview lines at 19 give 10 + 19 +
        // 57 + 8 + 1 + 6 + 19 + 10 = 130.
        const double height = 10 + lineHeight + texts.previewLines.size() * lineHeight + 8 + 1 + 6
            + lineHeight + 10;
        const QRectF box(col.xFor(w), col.y, w, height);
        col.y = box.bottom() + 2;
        addPart(RowPart::Kind::Action, box, kCard);
        if (!m_painter)
            return;
        fill(RowPainting::roundedBox(box, CornerRadii::all(8)), bubbleColor(mine));
        double y = box.top() + 10;
        const QRectF inner(box.left() + 10, 0, w - 20, lineHeight);
        line(texts.header, font(13, 600), textColor(mine), inner.translated(0, y));
        y += lineHeight;
        // The muted grey is made for the page and the others' bubbles; on one's own green it
        // keeps its hue at a lightness that reads.
        const QColor muted
            = mine ? readableOn(m_colors.textMuted, m_colors.bubbleMine) : m_colors.textMuted;
        for (const QString &previewLine : std::as_const(texts.previewLines)) {
            line(previewLine, font(13), muted, inner.translated(0, y));
            y += lineHeight;
        }
        y += 8;
        // A 1-high divider under the previews; the 7 that follows is that line plus a gap of 6.
        m_painter->fillRect(QRectF(box.left() + 10, y, w - 20, 1), m_colors.border);
        y += 7;
        line(texts.countLine, font(13), muted, inner.translated(0, y));
    }

    void progressBubble(Column &col)
    {
        const MessageModel &m = *m_message;
        const bool mine = col.mine;
        // Whether the bubble is expanded comes from the context's expanded ids, so toggling it
        // changes the context and the row is measured again.
        const bool expanded = m_context.expandedIds.contains(m.id);
        const double w = std::min(0.85 * m_width, col.width);
        col.y -= 1; // the progress bubble keeps 2 above, not 3
        const QFont summaryFont = font(13, expanded ? 600 : QFont::Normal);
        const double headerHeight = std::max(px(18), QFontMetricsF(summaryFont).height());
        const double padX = expanded ? 12 : 10;
        const double padY = expanded ? 8 : 6;
        const QString &content = m_texts->content;
        double bodyHeight = 0;
        // The body is measured, and later drawn, only when expanded and the content is not empty.
        // Collapsed, only the summary header shows.
        if (expanded && !content.isEmpty()) {
            QPainter *painter = std::exchange(m_painter, nullptr);
            bodyHeight = 4
                + text(QStringLiteral("progress"), content, font(15), Qt::black, {}, w - 2 * padX,
                    15 * 1.5)
                      .height();
            m_painter = painter;
        }
        const QRectF box(col.xFor(w), col.y, w, padY + headerHeight + bodyHeight + padY);
        // Leaves a gap of 1 below, where other bubbles leave 2.
        col.y = box.bottom() + 1;
        addPart(RowPart::Kind::Action, box, kProgress);
        if (!m_painter)
            return;
        QColor background, border, iconTint, summaryTint, chevronTint, contentTint;
        if (mine) {
            background = withAlpha(m_colors.bubbleMine, expanded ? 60 : 100);
            border = withAlpha(m_colors.bubbleMine, expanded ? 40 : 60);
            iconTint = QColor(255, 255, 255, 138);
            summaryTint = QColor(255, 255, 255, expanded ? 138 : 179);
            chevronTint = QColor(255, 255, 255, 97);
            contentTint = QColor(255, 255, 255, 179);
        } else {
            background = expanded ? kSand : withAlpha(m_colors.field, 180);
            border = withAlpha(m_colors.border, expanded ? 100 : 120);
            iconTint = summaryTint = chevronTint = contentTint = m_colors.textMuted;
        }
        const QPainterPath path = RowPainting::roundedBox(box, CornerRadii::all(10));
        fill(path, background);
        m_painter->setPen(QPen(border, 0.5));
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawPath(path);
        const double iconSize = expanded ? 13 : 14;
        const double headerTop = box.top() + padY;
        icon(KitIcon::Terminal,
            QRectF(
                box.left() + padX, headerTop + (headerHeight - iconSize) / 2, iconSize, iconSize),
            iconTint);
        const QRectF chevron(box.right() - padX - 18, headerTop + (headerHeight - 18) / 2, 18, 18);
        m_painter->save();
        // Turning the chevron half a turn about its own centre makes it point up while expanded.
        if (expanded) {
            m_painter->translate(chevron.center());
            m_painter->rotate(180);
            m_painter->translate(-chevron.center());
        }
        icon(KitIcon::ExpandMore, chevron, chevronTint);
        m_painter->restore();
        const double textLeft = box.left() + padX + iconSize + 6;
        line(m.progressSummary(), summaryFont, summaryTint,
            QRectF(textLeft, headerTop, chevron.left() - 6 - textLeft, headerHeight));
        if (expanded && !content.isEmpty())
            text(QStringLiteral("progress"), content, font(15), contentTint,
                QPointF(box.left() + padX, headerTop + headerHeight + 4), w - 2 * padX, 15 * 1.5);
    }

    const MessageBubbleDelegate &m_owner;
    const ChatSurfaceColors &m_colors;
    const ChatRowContext &m_context;
    const KitLook m_look;
    const double m_width;
    // Null while only measuring. Measuring steps inside a paint pass also set it to null for a
    // moment and then put it back.
    QPainter *m_painter;
    // The part of the row in sight, when painting.
    const QRectF m_visible;
    const bool m_estimating;
    // The row's key from the model, used to key and list its cached text layouts.
    const QString m_key;
    double m_dpr = 1.0;
    const MessageModel *m_message = nullptr;
    const BubbleTexts *m_texts = nullptr;
    const MessageModel *m_older = nullptr;
    // Held shared, so the pending item stays alive for the whole pass.
    std::shared_ptr<OutgoingMedia> m_pending;
    // The running bottom of what has been placed so far in the row. run turns it into the row
    // height.
    double m_y = 0;
    QList<RowPart> m_parts;
    // The bubble the text being laid out lies on: its links and mentions read there.
    QColor m_linkGround;
};

// The layout cache holds 400 entries at the default cost of 1 each. The local picture cache is
// costed in KiB, so 16 × 1024 allows about 16 MiB of decoded pictures. The media loader is
// parented to the delegate and goes with it.
MessageBubbleDelegate::MessageBubbleDelegate(const Clock &clock, BubbleMedia media, QObject *parent)
    : RowDelegate(parent)
    , m_clock(clock)
    , m_pictures(media.pictures)
    , m_sentFiles(media.sentFiles)
    , m_layouts(400)
    , m_localPictures(16 * 1024)
    , m_media(new MediaBubbleLoader(media.pictures, media.services, this))
{
    repaintOnPictures(media.pictures);
}

void MessageBubbleDelegate::setContext(ChatRowContext context)
{
    // An equal context changes nothing, so rows are not measured again.
    if (context == m_context)
        return;
    m_context = std::move(context);
    // Every row is measured again; the text layouts stay, their keys hold all they depend on
    // but the colours.
    clearCache();
}

void MessageBubbleDelegate::setColors(const ChatSurfaceColors &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    // The layouts hold the colours of their links and mentions.
    m_layouts.clear();
    // The per-row key lists name only layouts that were just dropped, so they go too.
    m_rowLayouts.clear();
}

QTextLayout *MessageBubbleDelegate::textLayout(const QString &rowKey, const QString &part,
    const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats,
    qreal maxWidth, qreal lineHeight, Qt::Alignment align) const
{
    // The key holds the text's hash rather than the text itself, so the key stays short for long
    // messages. The formats are not part of the key, which is why setColors drops every layout.
    const QString cacheKey = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                 .arg(rowKey)
                                 .arg(part)
                                 .arg(qHash(text))
                                 .arg(maxWidth)
                                 .arg(font.key())
                                 .arg(lineHeight)
                                 .arg(int(align));
    if (QTextLayout *cached = m_layouts.object(cacheKey))
        return cached;
    auto *layout = new QTextLayout(withLayoutLineBreaks(text), font);
    layout->setFormats(formats);
    QTextOption option;
    // Long words break at word boundaries when they can and anywhere otherwise, so one long word
    // still wraps within maxWidth.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(align);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    // Centres the font's height in the line height: a line height of 21 with a font 17 high shifts
    // each line down 2.
    const qreal ascentShift = (lineHeight - QFontMetricsF(font).height()) / 2;
    qreal y = 0;
    // Every line takes the same pitch whatever its own height, which lets text() find a line's
    // bottom from its y alone.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, y + ascentShift));
        y += lineHeight;
    }
    layout->endLayout();
    // From insert on the cache owns the layout and may evict older ones. The caller gets the
    // pointer back from the cache.
    m_layouts.insert(cacheKey, layout);
    // The row's keys of layouts the cache has let go meanwhile go with this one.
    QList<QString> &rowKeys = m_rowLayouts[rowKey];
    // Keys the cache evicted since are pruned here, so a row's list names only layouts still
    // cached.
    rowKeys.removeIf([this](const QString &key) { return !m_layouts.contains(key); });
    rowKeys.append(cacheKey);
    return m_layouts.object(cacheKey);
}

QImage MessageBubbleDelegate::localPicture(const QString &path, QSize box) const
{
    // Keyed by path and box, so the same file shown at another size decodes again.
    const QString key = QStringLiteral("%1|%2x%3").arg(path).arg(box.width()).arg(box.height());
    if (const QImage *cached = m_localPictures.object(key))
        return *cached;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scaling by expanding makes the picture cover the box. 4000×3000 into 600×450 gives 600×450,
    // and 3000×4000 gives 600×800. paintPicture then fits the result into the box.
    if (full.isValid() && !box.isEmpty())
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    // Cost is in KiB and at least 1. A read that fails gives a null image, which is cached at cost
    // 1 and shown as the placeholder by pendingRow.
    const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    m_localPictures.insert(key, new QImage(image), cost);
    return image;
}

RowGeometry MessageBubbleDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    // Measures with fully laid-out texts and no painter, so no visible rect is needed.
    return Pass(*this, index, width, place, nullptr).run();
}

void MessageBubbleDelegate::rowLeaving(const QModelIndex &index)
{
    const auto *model = qobject_cast<const ChatHistoryModel *>(index.model());
    // The loader drops the message's media state and ends any load of it under way.
    if (const MessageModel *message = model ? model->messageAt(index.row()) : nullptr)
        m_media->forget(message->id);
    // Kept by how lately they were painted, a chat that lets its oldest rows go as messages
    // arrive would keep the layouts of rows it no longer has until newer ones push them out.
    const QList<QString> keys = m_rowLayouts.take(index.data(KeyedListModel::KeyRole).toString());
    for (const QString &key : keys)
        m_layouts.remove(key);
}

std::optional<int> MessageBubbleDelegate::estimatedHeight(
    const QModelIndex &index, int width, const QWidget *place) const
{
    // A row's layout costs by its text's length and its emoji; below this (a fifth of a
    // millisecond) it costs too little to guess.
    constexpr qsizetype kEstimatedFrom = 1000;
    const auto *model = qobject_cast<const ChatHistoryModel *>(index.model());
    const BubbleTexts *texts = model ? model->bubbleTextsAt(index.row()) : nullptr;
    // Cheap rows, and rows with no texts, answer nothing and are measured in full. A row with
    // contentCost 1200 is estimated from its characters.
    if (!texts || texts->contentCost < kEstimatedFrom)
        return std::nullopt;
    return Pass(*this, index, width, place, nullptr, Pass::Texts::Estimated).run().height;
}

void MessageBubbleDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    // After the translation the pass works in the row's own coordinates, as layOut does.
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The device is the list's viewport: what of the row lies inside it is in sight.
    const QRect device(0, 0, painter->device()->width(), painter->device()->height());
    // A row at y −300 that is 1000 high, in a viewport 600 high, meets it from 0 to 600.
    // Translated into the row, that is y 300 to 900, the part in sight.
    const QRectF visible
        = QRectF(option.rect.intersected(device)).translated(-option.rect.topLeft());
    // Painting walks the row with laid-out texts, so the parts it records match those from layOut.
    Pass(*this, index, option.rect.width(), option.widget, painter, Pass::Texts::LaidOut, visible)
        .run();
    painter->restore();
}

} // namespace veyra
