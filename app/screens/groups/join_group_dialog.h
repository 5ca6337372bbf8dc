#pragma once

#include "widgets/dialog_overlay.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QLineEdit;

namespace veyra {

// Asks for a group number, or for the code scanner instead.
class JoinGroupDialog : public DialogOverlay
{
    Q_OBJECT

public:
    // What the scanner button answers; a typed "@scan" reads the same.
    static const QString kScanMarker;

    explicit JoinGroupDialog(QWidget *parent = nullptr);

    // The typed number trimmed (possibly empty), the scan marker, or none when cancelled or
    // dismissed.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context);

protected:
    QWidget *initialFocus() const override;

private:
    QLineEdit *m_field;
};

} // namespace veyra
