/*
 * Hosts the engine inside a top-level widget. openWindow clears any earlier engine, then places
 * and sizes the window from logical coordinates scaled by the monitor's DPI. onCreate then builds
 * the view, loads the engine, registers plugins and runs the entry point; the window is shown
 * later, from a post-frame callback. Events reach the engine before QWidget handles them, and font
 * and theme changes are passed on. Teardown, on reopening or destruction, drops the engine before
 * the view and the layout.
 */
#include "host/engine_window.h"

#include "host/host_rules.h"
#include "host/plugins/plugin_registration.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include "host/win32_host.h"
#endif

#include <cmath>

namespace veyra::host {

EngineWindow::EngineWindow(engine::EngineProject project)
    : m_project(std::move(project))
{
    // With deletion on close off, a close only hides the window, and its owner decides when it is
    // destroyed.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

EngineWindow::~EngineWindow()
{
    teardown();
}

bool EngineWindow::openWindow(const QString &title, QPoint origin, QSize size)
{
    // Clears the engine, view and layout left by an earlier call, so opening twice does not stack
    // two views in the window.
    teardown();
    setWindowTitle(title);
    placeWindow(origin, size);
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<void *>(winId());
    win32::applyProgramIcon(handle);
    win32::applyTitleBarTheme(handle);
#endif
    return onCreate();
}

void EngineWindow::placeWindow(QPoint origin, QSize size)
{
    QScreen *screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double pixelRatio = screen ? screen->devicePixelRatio() : 1.0;
#ifdef Q_OS_WIN
    const unsigned dpi = win32::monitorDpiAt(origin.x(), origin.y());
#else
    // Qt measures in logical pixels of 96 per inch and carries the monitor's scale as the
    // device pixel ratio.
    const auto dpi = static_cast<unsigned>(std::lround(96 * pixelRatio));
#endif
    // Example: width 1280 at 144 dpi becomes 1920 device pixels; with a pixel ratio of 1.5 that is
    // 1280 logical again.
    const WindowRect device
        = scaledWindowRect(origin.x(), origin.y(), size.width(), size.height(), dpi);
    // Qt places top-level windows in logical pixels: hand it the device rectangle in those.
    move(QPoint(qRound(device.x / pixelRatio), qRound(device.y / pixelRatio)));
    resize(qRound(device.width / pixelRatio), qRound(device.height / pixelRatio));
}

bool EngineWindow::onCreate()
{
    auto *view = new QWidget(this);
    view->setObjectName(QStringLiteral("engineView"));
    auto engine = std::make_unique<engine::Engine>(m_project, view);
    // On failure the view is deleted and m_view and m_engine stay empty, so event() and
    // nativeEvent skip the engine from then on.
    if (!engine->load()) {
        delete view;
        return false;
    }
    m_view = view;
    m_engine = std::move(engine);
    registerPlugins(*m_engine);
    // The view fills the window and takes the keyboard focus.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setFocus();
    // showNormal waits for the first drawn frame, so the window never appears blank.
    m_engine->addPostFrameCallback([this] { showNormal(); });
    m_engine->runEntryPoint();
    return true;
}

void EngineWindow::teardown()
{
    // The engine goes first: plugins that still hold on to the view stop before it does.
    m_engine.reset();
    // m_view is a QPointer: if the view is already gone, data() is null and the delete does
    // nothing.
    delete m_view.data();
    delete layout();
}

bool EngineWindow::event(QEvent *event)
{
    if (m_engine && m_engine->handleTopLevelEvent(event))
        return true;
    // A font change is forwarded only while an engine is loaded; the event still goes on to
    // QWidget::event.
    if (event->type() == QEvent::ApplicationFontChange && m_engine)
        m_engine->reloadSystemFonts();
    return QWidget::event(event);
}

void EngineWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_quitWhenClosed)
        QCoreApplication::quit();
}

#ifdef Q_OS_WIN
bool EngineWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    if (win32::isColourChangeMessage(message))
        win32::applyTitleBarTheme(reinterpret_cast<void *>(winId()));
    else if (win32::isFontChangeMessage(message) && m_engine)
        m_engine->reloadSystemFonts();
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

} // namespace veyra::host
