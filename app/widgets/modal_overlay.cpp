#include "widgets/modal_overlay.h"

#include "theme/theme.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace veyra {

ModalOverlay::ModalOverlay(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

ModalOverlay::~ModalOverlay()
{
    // Deleted while open, its children lose the focus on the way out: that change must not reach
    // this object, already gone but for its QWidget part.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // Deleted before it closed (its navigator went): the awaiting coroutine hears "dismissed"
    // from the event loop, not from inside this destructor.
    if (!m_finished)
        m_done.completeLater(std::nullopt);
}

void ModalOverlay::setPanel(QWidget *panel)
{
    m_panel = panel;
    panel->setParent(this);
}

QCoro::Task<std::optional<QVariant>> ModalOverlay::open(QWidget *context)
{
    const Completion<std::optional<QVariant>> done = m_done;
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        dismiss();
    } else {
        m_returnFocus = QApplication::focusWidget();
        navigator->overlay()->add(this, navigator->pageOf(context));
        applyTheme();
        if (QWidget *focus = initialFocus())
            focus->setFocus(Qt::PopupFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
        connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { holdFocus(now); });
        opened();
    }
    co_return co_await done;
}

void ModalOverlay::finish(const QVariant &answer)
{
    closeWith(answer);
}

void ModalOverlay::dismiss()
{
    closeWith(std::nullopt);
}

void ModalOverlay::closeWith(const std::optional<QVariant> &answer)
{
    if (m_finished)
        return;
    m_finished = true;
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    auto *layer = qobject_cast<OverlayLayer *>(parentWidget());
    if (layer)
        layer->remove(this);
    hide();
    if (hadFocus) {
        // Back to where the keyboard was, unless another overlay still lies above it.
        QWidget *top = layer ? layer->topOverlay() : nullptr;
        if (top && !(m_returnFocus && top->isAncestorOf(m_returnFocus)))
            top->setFocus(Qt::PopupFocusReason);
        else if (m_returnFocus && m_returnFocus->isVisible())
            m_returnFocus->setFocus(Qt::PopupFocusReason);
    }
    deleteLater();
    m_done.complete(answer);
}

void ModalOverlay::applyTheme()
{
    placePanel();
}

void ModalOverlay::placePanel()
{
    if (m_panel)
        m_panel->setGeometry(panelGeometry());
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeyTheme::of(this)->overlay.scrim);
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            dismiss();
        event->accept();
        return;
    }
    // Keys no control of the overlay took end here rather than at the page beneath.
    event->accept();
}

bool ModalOverlay::event(QEvent *event)
{
    // Shortcuts of the window beneath (Enter on a page's default action, say) stay silent: the
    // key goes to the overlay's focused control instead.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

QList<QWidget *> ModalOverlay::focusChain() const
{
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            chain.append(w);
    }
    return chain;
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = focusChain();
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    QWidget *current = QApplication::focusWidget();
    while (current && current->focusProxy())
        current = current->focusProxy();
    const qsizetype at = chain.indexOf(current);
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : chain.size() - 1;
    else
        target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalOverlay::holdFocus(QWidget *now)
{
    if (m_finished || !now || now == this || isAncestorOf(now) || !isVisible())
        return;
    auto *layer = qobject_cast<OverlayLayer *>(parentWidget());
    if (!layer || layer->topOverlay() != this)
        return;
    // Only the window that holds the overlay is guarded; another window keeps its own focus.
    if (now->window() != window())
        return;
    if (QWidget *focus = initialFocus())
        focus->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    // Presses on the panel that no control took arrive here too.
    if (m_dismissible && m_panel && !m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void ModalOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void ModalOverlay::closeEvent(QCloseEvent *event)
{
    // Closed from outside (its page left the stack): dismissed, whatever the overlay allows.
    dismiss();
    event->accept();
}

void ModalOverlay::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        && !m_applyingTheme && !m_finished) {
        m_applyingTheme = true;
        applyTheme();
        m_applyingTheme = false;
    }
}

} // namespace veyra
