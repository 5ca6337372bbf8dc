#pragma once

#include "engine/engine.h"

#include <QWidget>

#include <memory>

namespace veyra::host {

// The main window: its whole area is the engine's view. It starts the engine once the window
// exists and shows itself only when the engine has drawn its first frame.
class EngineWindow : public QWidget
{
    Q_OBJECT

public:
    explicit EngineWindow(engine::EngineProject project);
    ~EngineWindow() override;

    // False when the engine cannot start the application code; the window then stays hidden.
    bool openWindow(const QString &title, QPoint origin, QSize size);

#ifdef Q_OS_WIN
protected:
    bool event(QEvent *event) override;
#endif

private:
    engine::EngineProject m_project;
    std::unique_ptr<engine::Engine> m_engine;
};

} // namespace veyra::host
