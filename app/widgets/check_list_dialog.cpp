/*
 * Builds a dialog that ticks ids in a painted list and answers with the ticked ids in the order
 * they were ticked. The constructor builds either an empty-state label, or an optional tick-all
 * row plus a list whose delegate asks the dialog, through a callback, whether each row's key is in
 * m_ticked. Every change to m_ticked goes through setTicked or setAllTicked and ends in
 * ticksChanged. ticksChanged relabels and enables confirm, syncs the tick-all box without echoing
 * its signal, and repaints the list. ask opens a dialog and turns its QVariant answer into a
 * string list, or none when the dialog closes without an answer.
 */
#include "widgets/check_list_dialog.h"

#include "l10n.h"
#include "widgets/controls/checkbox_row.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <functional>

namespace veyra {

namespace {

// A list row with a check box in front of it: the box takes a strip at the left and the
// ordinary row is laid out in what remains.
class CheckRowDelegate : public ListRowDelegate
{
public:
    CheckRowDelegate(MediaPictureLoader &pictures, std::function<bool(const QString &)> isTicked,
        QObject *parent)
        : ListRowDelegate(pictures, parent)
        , m_isTicked(std::move(isTicked))
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        // The box is a square of checkboxSize placed listPadding in from the row's left edge, with
        // its top at the row's centre less half the side.
        const KitLook look = KitLook::at(option.widget);
        const int strip = stripWidth(look);
        const double side = look.metrics.checkboxSize;
        const QRectF box(option.rect.left() + look.metrics.listPadding,
            option.rect.center().y() - side / 2 + 0.5, side, side);
        // The tick state is read through the callback on every paint, so the delegate keeps no
        // copy of the ticks.
        const bool ticked = m_isTicked(index.data(KeyedListModel::KeyRole).toString());
        const VeyPalette &palette = look.palette();
        // save and restore keep the pen, brush and antialiasing set for the box out of the base
        // row's painting.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A ticked box is a filled primary square with the check inset 2 pixels. An unticked one
        // is a 1.5-pixel outline, inset by half the pen width (0.75) so the stroke stays inside
        // the box.
        const double radius = side / 5;
        if (ticked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.primary);
            painter->drawRoundedRect(box, radius, radius);
            paintKitIcon(*painter, KitIcon::Check, box.adjusted(2, 2, -2, -2), palette.onPrimary);
        } else {
            painter->setPen(QPen(palette.muted, 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
        }
        painter->restore();
        // The base delegate paints into a copy of the option whose rect starts after the strip, so
        // the row never overlaps the box.
        QStyleOptionViewItem rest(option);
        rest.rect.setLeft(option.rect.left() + strip);
        ListRowDelegate::paint(painter, rest, index);
    }

protected:
    // The base layout gets the width less the strip, clamped at zero: a 20-pixel row with a
    // 36-pixel strip is laid out at width 0.
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override
    {
        const int strip = stripWidth(KitLook::at(place));
        RowGeometry geometry = ListRowDelegate::layOut(index, std::max(0, width - strip), place);
        // The avatar is no part of its own here: a press anywhere on the row ticks it.
        geometry.parts.clear();
        return geometry;
    }

private:
    // Padding plus box side, truncated to int; paint and layOut both use it, so the painted row
    // and its layout agree.
    static int stripWidth(const KitLook &look)
    {
        return int(look.metrics.listPadding + look.metrics.checkboxSize);
    }

    std::function<bool(const QString &)> m_isTicked;
};

} // namespace

CheckListDialog::CheckListDialog(
    MediaPictureLoader &pictures, CheckListOptions options, QWidget *parent)
    : DialogOverlay(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("checkListDialog"));
    setTitle(m_options.title);
    // With no items there is no model, list or tick-all row. m_model, m_list and m_all stay null,
    // and the later methods check them before use.
    if (m_options.items.isEmpty()) {
        auto *empty = new QLabel(m_options.emptyText);
        empty->setObjectName(QStringLiteral("checkListEmpty"));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        VeyTheme::setRole(empty, VeyRole::Secondary);
        body()->addWidget(empty);
    } else {
        // A toggle of the tick-all row replaces every tick.
        if (!m_options.allText.isEmpty()) {
            m_all = new CheckboxRow(m_options.allText);
            m_all->setObjectName(QStringLiteral("checkListAll"));
            body()->addWidget(m_all);
            connect(m_all, &CheckboxRow::toggled, this, [this](bool on) { setAllTicked(on); });
        }
        m_model = new ListRowModel(this);
        // Each item becomes a row keyed by its id, and its title serves as both the avatar name
        // and the row title.
        QList<ListRow> rows;
        rows.reserve(m_options.items.size());
        for (const CheckListItem &item : std::as_const(m_options.items)) {
            rows.append(ListRow { .key = item.id,
                .avatarUrl = item.avatarUrl,
                .avatarName = item.title,
                .title = item.title });
        }
        m_model->setRows(rows);
        m_list = new PaintedListView;
        m_list->setObjectName(QStringLiteral("checkList"));
        auto *delegate = new CheckRowDelegate(
            pictures, [this](const QString &id) { return m_ticked.contains(id); }, m_list);
        m_list->setDelegate(delegate);
        m_list->setModel(m_model);
        body()->addWidget(m_list);
        connect(m_list, &PaintedListView::rowClicked, this, [this](const QModelIndex &index) {
            const QString id = index.data(KeyedListModel::KeyRole).toString();
            setTicked(id, !isTicked(id));
        });
    }
    // Only ids that are offered can be ticked, whatever the caller handed in.
    for (const QString &id : std::as_const(m_options.ticked)) {
        const bool offered = std::any_of(m_options.items.cbegin(), m_options.items.cend(),
            [&id](const CheckListItem &item) { return item.id == id; });
        // An id listed twice is kept once, in the order of its first appearance: ticked
        // {"b","x","b"} with items a and b gives {"b"}.
        if (offered && !m_ticked.contains(id))
            m_ticked.append(id);
    }
    m_cancel = addButton(
        m_options.cancelText.isEmpty() ? L10n::tr(QStringLiteral("cancel")) : m_options.cancelText,
        ButtonKind::Text, QStringLiteral("cancelButton"));
    // The label is left empty here because ticksChanged, at the end of the constructor, sets it
    // from the tick count.
    m_confirm = addButton(QString(), ButtonKind::Primary, QStringLiteral("confirmButton"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    // The tick rule is checked again on click, besides the button's enabled state.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_options.confirmNeedsTick || !m_ticked.isEmpty())
            finish(m_ticked);
    });
    // This must come after both buttons exist, since ticksChanged dereferences m_confirm.
    ticksChanged();
}

// The answer is the QStringList that the confirm handler passed to finish.
QCoro::Task<std::optional<QStringList>> CheckListDialog::ask(
    QWidget *context, MediaPictureLoader &pictures, CheckListOptions options)
{
    auto *dialog = new CheckListDialog(pictures, std::move(options));
    const std::optional<QVariant> answer = co_await dialog->open(context);
    if (!answer)
        co_return std::nullopt;
    co_return std::optional<QStringList>(answer->toStringList());
}

// Nothing happens when the state already matches, so ticksChanged is not re-run. A tick needs a
// model row for the id: with no items, or with an unknown id, nothing is ticked.
void CheckListDialog::setTicked(const QString &id, bool ticked)
{
    if (ticked == m_ticked.contains(id))
        return;
    if (ticked) {
        if (!m_model || m_model->rowOf(id) < 0)
            return;
        m_ticked.append(id);
    } else {
        m_ticked.removeAll(id);
    }
    ticksChanged();
}

// The list is replaced rather than added to, so after a tick-all the order is the model's key
// order, not the earlier tick order.
void CheckListDialog::setAllTicked(bool ticked)
{
    m_ticked.clear();
    if (ticked && m_model)
        m_ticked = m_model->keys();
    ticksChanged();
}

// confirmText receives the count: three ticks give confirmText(3).
void CheckListDialog::ticksChanged()
{
    const int count = int(m_ticked.size());
    m_confirm->setText(
        m_options.confirmText ? m_options.confirmText(count) : L10n::tr(QStringLiteral("confirm")));
    m_confirm->setEnabled(!m_options.confirmNeedsTick || count > 0);
    if (m_all) {
        // The blocker keeps setChecked from emitting toggled, which would call setAllTicked and
        // rewrite the ticks. The box shows checked only when every row is ticked, so 4 of 5 leaves
        // it clear.
        const QSignalBlocker quiet(m_all);
        m_all->setChecked(m_model && count == m_model->rowCount());
    }
    // The delegate reads the ticks at paint time, so a repaint is enough to show them.
    if (m_list)
        m_list->viewport()->update();
}

// Focus goes to the tick-all box if there is one, else to confirm, and falls back to cancel so it
// never lands on a disabled button.
QWidget *CheckListDialog::initialFocus() const
{
    if (m_all)
        return m_all->checkBox();
    if (m_confirm->isEnabled())
        return m_confirm;
    return m_cancel;
}

// The list height is the caller's listHeight when positive, else the kit's checkListHeight, passed
// through look.scaled.
void CheckListDialog::applyTheme()
{
    if (m_list) {
        const KitLook look = KitLook::at(this);
        const double height
            = m_options.listHeight > 0 ? m_options.listHeight : look.metrics.checkListHeight;
        m_list->setFixedHeight(look.scaled(height));
    }
    DialogOverlay::applyTheme();
}

} // namespace veyra
