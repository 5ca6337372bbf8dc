#pragma once

#include "widgets/modal_overlay.h"

namespace veyra {

// A page shown as a dialog that fills the window: it lies in the overlay layer rather than in the
// page stack, so it can come up above anything that layer holds. Escape closes it without an
// answer, as its back button does.
class FullScreenDialog : public ModalOverlay
{
    Q_OBJECT

public:
    // Takes the page.
    explicit FullScreenDialog(QWidget *page, QWidget *parent = nullptr);

    // The dialog that shows this widget, or none.
    static FullScreenDialog *of(const QWidget *inside);

protected:
    QRect panelGeometry() const override { return rect(); }
    QWidget *initialFocus() const override;
};

} // namespace veyra
