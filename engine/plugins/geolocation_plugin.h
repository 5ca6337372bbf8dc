/*
 * Declares the location interface that a native plugin publishes under the name pluginName()
 * returns. Both of its queries complete asynchronously.
 */
#pragma once

#include "engine/engine_export.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace veyra::engine {

// One reading: coordinates, an accuracy in meters and the time it was taken.
struct GeoPosition
{
    double latitude = 0;
    double longitude = 0;
    double accuracyMeters = 0;
    QDateTime timestamp;
};

class VEYRA_ENGINE_EXPORT GeolocationPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("geolocation"); }

    using QObject::QObject;

    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    // None when no position can be had.
    virtual QCoro::Task<std::optional<GeoPosition>> currentPosition() = 0;
};

} // namespace veyra::engine
