#pragma once

#include "engine/engine.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace veyra::host {

// The main window: its whole area is the engine's view. Opening it starts the engine, registers
// the native plugins and reveals the window only once the engine has drawn its first frame. The
// engine sees the window's events first, so a plugin can hold a close back.
class EngineWindow : public QWidget
{
    Q_OBJECT

public:
    explicit EngineWindow(engine::EngineProject project);
    ~EngineWindow() override;

    // Creates the window hidden at the origin with the size, both logical and scaled by the
    // DPI of the monitor at the origin, then starts the engine. False when the engine cannot run
    // the application code; the window then stays hidden.
    bool openWindow(const QString &title, QPoint origin, QSize size);
    // Whether closing the window (once the engine lets the close through) ends the event loop.
    void setQuitWhenClosed(bool quit) { m_quitWhenClosed = quit; }

    engine::Engine *engine() const { return m_engine.get(); }
    QWidget *view() const { return m_view; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    bool onCreate();
    void teardown();
    void placeWindow(QPoint origin, QSize size);

    engine::EngineProject m_project;
    std::unique_ptr<engine::Engine> m_engine;
    QPointer<QWidget> m_view;
    bool m_quitWhenClosed = false;
};

} // namespace veyra::host
