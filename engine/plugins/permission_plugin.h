/*
 * Declares the permission interface that a native plugin publishes under the name pluginName()
 * returns.
 */
#pragma once

#include "engine/engine_export.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace veyra::engine {

enum class PermissionStatus
{
    Granted,
    Denied,
    PermanentlyDenied,
};

// Runtime permissions by name ("microphone", "camera", "storage", "notification", ...).
class VEYRA_ENGINE_EXPORT PermissionPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("permissions"); }

    using QObject::QObject;

    // Both calls take the permission by name and complete with one of the three statuses.
    virtual QCoro::Task<PermissionStatus> status(QString permission) = 0;
    virtual QCoro::Task<PermissionStatus> request(QString permission) = 0;
};

} // namespace veyra::engine
