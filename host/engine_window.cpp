#include "host/engine_window.h"

#include <QEvent>

#ifdef Q_OS_WIN
#include "host/win32_host.h"
#endif

#include <cstdio>

namespace veyra::host {

EngineWindow::EngineWindow(engine::EngineProject project)
    : m_project(std::move(project))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

EngineWindow::~EngineWindow() = default;

bool EngineWindow::openWindow(const QString &title, QPoint origin, QSize size)
{
    // Qt places and sizes top-level windows in logical pixels and scales them by the monitor's
    // DPI itself.
    setWindowTitle(title);
    setGeometry(QRect(origin, size));
#ifdef Q_OS_WIN
    win32::applyTitleBarTheme(reinterpret_cast<void *>(winId()));
#endif
    m_engine = std::make_unique<engine::Engine>(m_project, this);
    if (!m_engine->run()) {
        std::fprintf(
            stderr, "Failed to create view controller. %s\n", qPrintable(m_engine->errorString()));
        m_engine.reset();
        return false;
    }
    m_engine->addPostFrameCallback([this] { showNormal(); });
    return true;
}

#ifdef Q_OS_WIN
bool EngineWindow::event(QEvent *event)
{
    // The title bar follows a change of the system's app mode.
    if (event->type() == QEvent::ThemeChange)
        win32::applyTitleBarTheme(reinterpret_cast<void *>(winId()));
    return QWidget::event(event);
}
#endif

} // namespace veyra::host
