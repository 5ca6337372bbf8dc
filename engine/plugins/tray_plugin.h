#pragma once

#include "engine/engine_export.h"

#include <QList>
#include <QObject>
#include <QString>

namespace veyra::engine {

// One entry of the tray menu. A separator has no key and no label.
struct TrayMenuItem
{
    QString key;
    QString label;
    bool separator = false;
    bool enabled = true;

    friend bool operator==(const TrayMenuItem &, const TrayMenuItem &) = default;
};

// The icon in the system's notification area, its tooltip and its menu. Operations that the
// system refuses (no notification area, an unreadable icon) throw std::runtime_error.
class VEYRA_ENGINE_EXPORT TrayPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("tray"); }

    using QObject::QObject;

    // Shows the icon from the file; a second call replaces the picture.
    virtual void setIcon(const QString &iconPath) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem> &items) = 0;
    // Pops the menu up at the pointer; with bringAppToFront the application is activated first,
    // so the menu closes when the user clicks elsewhere.
    virtual void popUpContextMenu(bool bringAppToFront) = 0;
    // Removes the icon and its menu.
    virtual void destroy() = 0;

Q_SIGNALS:
    void mouseDown();
    void rightMouseDown();
    void menuItemClicked(const QString &key);
};

} // namespace veyra::engine
