#pragma once

#include "widgets/kit_icons.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace veyra {

struct VeyPalette;

// The colours a console row draws a piece in; the meaning colours are those of AdminLook.
enum class ConsoleTone
{
    Text,
    Secondary,
    Muted,
    Accent,
    Warning,
    Amber,
    GroupBadge,
    PrivateBadge,
};

struct ConsoleSpan
{
    QString text;
    ConsoleTone tone = ConsoleTone::Secondary;
    bool operator==(const ConsoleSpan &) const = default;
};

// One line under the title: its spans side by side. A line of one span may wrap to `maxLines`.
struct ConsoleLine
{
    QList<ConsoleSpan> spans;
    int maxLines = 1;
    bool operator==(const ConsoleLine &) const = default;
};

// A button at the row's right end; a press on it reports its id.
struct ConsoleAction
{
    QString id;
    KitIcon icon = KitIcon::MoreVertical;
    QString text {}; // shown after the icon; empty: the icon alone
    ConsoleTone tone = ConsoleTone::Secondary;
    bool enabled = true;
    bool operator==(const ConsoleAction &) const = default;
};

// One row of the console's lists (users, messages, reports, chats, media): a leading letter or
// icon, a title of one or more lines, lines under it, a mark or buttons at the right end. The
// "more" row that ends a paged list is a row too, so a list of any length stays one view.
struct ConsoleRow
{
    enum class Leading
    {
        None,
        Letter, // the first letter in white on a circle of `leadingTone`
        Icon, // the icon in `leadingTone`
        Badge, // the icon on a circle: GroupBadge or PrivateBadge
    };

    QString key;
    bool more = false; // the "load more" row: `title` centred in the accent colour
    Leading leading = Leading::None;
    QString letter {};
    KitIcon icon = KitIcon::ChatBubble;
    ConsoleTone leadingTone = ConsoleTone::Accent;
    QString title {};
    ConsoleTone titleTone = ConsoleTone::Text;
    int titleLines = 1;
    QString tag {}; // a small filled tag after the title's first line
    QList<ConsoleLine> lines {};
    QString mark {}; // a text at the right end ("已处理")
    ConsoleTone markTone = ConsoleTone::Accent;
    QList<ConsoleAction> actions {};
    bool chevron = false;
    bool tinted = false;
    bool outlined = false; // an accent border around the row

    // With each text cut to the lines it is shown in: the console lists what users wrote, and a
    // row is laid out again at every paint.
    ConsoleRow shown() const;

    bool operator==(const ConsoleRow &) const = default;
};

QColor consoleToneColor(ConsoleTone tone, const VeyPalette &palette);

class ConsoleRowModel : public KeyedRowModel<ConsoleRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const ConsoleRow &row) const override;
};

// Paints ConsoleRow records. Its parts are the actions (by id) and, for the more row, the whole
// row (id "more").
class ConsoleRowDelegate : public RowDelegate
{
    Q_OBJECT

public:
    using RowDelegate::RowDelegate;

    static inline const QString kMorePart = QStringLiteral("more");

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::ConsoleRow)
