#pragma once

#include "widgets/dialog_overlay.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;

namespace veyra {

class MediaPictureLoader;

class CheckboxRow;
class ListRowModel;
class PaintedListView;

// One person offered for ticking.
struct CheckListItem
{
    QString id;
    QString title;
    QString avatarUrl {};
};

struct CheckListOptions
{
    QString title {};
    QList<CheckListItem> items {};
    QStringList ticked {}; // ticked at the start, in this order
    QString emptyText {}; // shown instead of the list when there are no items
    QString allText {}; // the row that ticks everyone; empty: no such row
    QString cancelText {}; // empty: the table's "cancel"
    // The confirm button's label for a number of ticks; unset: the table's "confirm".
    std::function<QString(int ticked)> confirmText {};
    // The confirm button reacts only while something is ticked.
    bool confirmNeedsTick = true;
    double listHeight = 0; // logical pixels before the text scale; 0: the kit's own
};

// Ticks people in a long painted list: each row has a check box, the avatar and the name. The
// answer keeps the order in which the ids were ticked, so the caller acts on them in that order.
class CheckListDialog : public DialogOverlay
{
    Q_OBJECT

public:
    // The avatars come through `pictures`, which outlives the dialog.
    CheckListDialog(
        MediaPictureLoader &pictures, CheckListOptions options, QWidget *parent = nullptr);

    // The ticked ids on confirm; none when cancelled or dismissed.
    static QCoro::Task<std::optional<QStringList>> ask(
        QWidget *context, MediaPictureLoader &pictures, CheckListOptions options);

    QStringList ticked() const { return m_ticked; }
    bool isTicked(const QString &id) const { return m_ticked.contains(id); }
    void setTicked(const QString &id, bool ticked);
    // Ticks every item in the list's order, or clears every tick.
    void setAllTicked(bool ticked);

protected:
    QWidget *initialFocus() const override;
    void applyTheme() override;

private:
    void ticksChanged();

    CheckListOptions m_options;
    QStringList m_ticked;
    ListRowModel *m_model = nullptr;
    PaintedListView *m_list = nullptr;
    CheckboxRow *m_all = nullptr;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

} // namespace veyra
