/*
 * Wraps a page as the panel of a ModalOverlay that covers the whole overlay. `of` walks up the
 * parent chain to find the enclosing dialog, and initialFocus picks the page's first enabled,
 * tab-focusable control in focus-chain order.
 */
#include "screens/devices/full_screen_dialog.h"

namespace veyra {

FullScreenDialog::FullScreenDialog(QWidget *page, QWidget *parent)
    : ModalOverlay(parent)
{
    setObjectName(QStringLiteral("fullScreenDialog"));
    setPanel(page);
}

FullScreenDialog *FullScreenDialog::of(const QWidget *inside)
{
    // The search starts at the parent, and a null widget gives none.
    for (QWidget *w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<FullScreenDialog *>(w))
            return dialog;
    }
    return nullptr;
}

QWidget *FullScreenDialog::initialFocus() const
{
    // The page's first control that takes the keyboard, else the page.
    QWidget *page = panel();
    // The walk stops as soon as the focus chain leaves the page's descendants.
    for (QWidget *w = page->nextInFocusChain(); w && page->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            return w;
    }
    return page;
}

} // namespace veyra
