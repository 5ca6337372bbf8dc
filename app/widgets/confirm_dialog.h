#pragma once

#include "widgets/dialog_overlay.h"

#include <QString>

namespace veyra {

struct ConfirmOptions
{
    QString title {};
    QString text {};
    QString cancelText {}; // empty: the table's "cancel"
    QString confirmText {}; // empty: the table's "confirm"
    bool destructive = false; // the confirm button in the error colour
};

// The two-button question before an action: true for confirm, false for cancel, none when
// dismissed (Escape or a press outside).
class ConfirmDialog : public DialogOverlay
{
    Q_OBJECT

public:
    explicit ConfirmDialog(const ConfirmOptions &options, QWidget *parent = nullptr);

    static QCoro::Task<std::optional<bool>> ask(QWidget *context, ConfirmOptions options);

protected:
    QWidget *initialFocus() const override { return m_confirm; }

private:
    QWidget *m_confirm;
};

} // namespace veyra
