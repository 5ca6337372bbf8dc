/*
 * Carries out the engine's window requests on the top-level window of the engine's view, which is
 * looked up again at every call. Every close event passes through holdBackClose first. While close
 * prevention is on, it refuses the close and reports it later as closeRequested. destroy() lifts
 * that refusal for its own close only.
 */
#include "host/plugins/qt_window_manager_plugin.h"

#include <QEvent>
#include <QWidget>

#include <stdexcept>

namespace veyra::host {

QtWindowManagerPlugin::QtWindowManagerPlugin(engine::PluginRegistrar *registrar)
    : engine::WindowManagerPlugin(registrar->view())
    , m_view(registrar->view())
{
    // The delegate holds a guarded pointer, so once the plugin is gone it lets every event
    // through.
    registrar->addTopLevelEventDelegate(
        [self = QPointer(this)](QEvent *event) { return self && self->holdBackClose(event); });
}

QWidget *QtWindowManagerPlugin::window() const
{
    if (!m_view)
        throw std::runtime_error("the main window is gone");
    return m_view->window();
}

bool QtWindowManagerPlugin::holdBackClose(QEvent *event)
{
    // Only close events are held back, and none while destroy() is closing the window.
    if (event->type() != QEvent::Close || !m_preventClose || m_destroying)
        return false;
    event->ignore();
    // Told once the refused close is over: a window destroyed from inside its own close event
    // counts as closing already, and Qt skips that close, so the window and the program stayed.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT closeRequested(); }, Qt::QueuedConnection);
    return true;
}

void QtWindowManagerPlugin::hide()
{
    window()->hide();
}

void QtWindowManagerPlugin::show()
{
    QWidget *w = window();
    w->show();
    w->raise();
}

void QtWindowManagerPlugin::restore()
{
    QWidget *w = window();
    // Clears only the minimized flag, so a window that was maximized before comes back maximized.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

void QtWindowManagerPlugin::focus()
{
    QWidget *w = window();
    w->raise();
    w->activateWindow();
}

bool QtWindowManagerPlugin::isVisible() const
{
    return window()->isVisible();
}

bool QtWindowManagerPlugin::isMinimized() const
{
    return window()->isMinimized();
}

void QtWindowManagerPlugin::destroy()
{
    QWidget *w = window();
    // Set just around close(), which delivers the close event before it returns, so this one close
    // gets past holdBackClose while others stay prevented.
    m_destroying = true;
    const bool closed = w->close();
    m_destroying = false;
    if (!closed)
        throw std::runtime_error("the main window refused to close");
}

} // namespace veyra::host
