#pragma once

#include "engine/engine_export.h"

#include <QObject>
#include <QString>

namespace veyra::engine {

// The main window as application code may drive it. Operations that the window system refuses
// throw std::runtime_error with the reason.
class VEYRA_ENGINE_EXPORT WindowManagerPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("window_manager"); }

    using QObject::QObject;

    // While set, a close request of the main window does not close it; closeRequested() tells
    // the application instead.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void restore() = 0;
    virtual void focus() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    // Closes the main window whatever setPreventClose says; the host ends the program with it.
    virtual void destroy() = 0;

Q_SIGNALS:
    void closeRequested();
};

} // namespace veyra::engine
