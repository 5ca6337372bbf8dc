#include "widgets/modal_overlay.h"

#include "theme/theme.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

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
        navigator->overlay()->add(this, navigator->pageOf(context));
        applyTheme();
        if (QWidget *focus = initialFocus())
            focus->setFocus(Qt::PopupFocusReason);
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
    if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()))
        layer->remove(this);
    hide();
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
    QWidget::keyPressEvent(event);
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
