#pragma once

#include "engine/engine_export.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

namespace veyra::engine {

// One monitor, in logical pixels.
struct DisplayInfo
{
    QString id;
    QString name;
    QRect geometry;
    QRect visibleArea; // without task bars and docks
    double scaleFactor = 1.0;
};

class VEYRA_ENGINE_EXPORT ScreenPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("screen_info"); }

    using QObject::QObject;

    virtual QList<DisplayInfo> displays() const = 0;
    virtual DisplayInfo primaryDisplay() const = 0;
    virtual QPoint cursorPosition() const = 0;

Q_SIGNALS:
    // A monitor was added or removed, or one changed its geometry or scale.
    void displaysChanged();
};

} // namespace veyra::engine
