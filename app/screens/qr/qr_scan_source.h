#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>

namespace veyra {

// Where the scanner page gets its pictures and codes from: the camera, or a test's own source.
// Codes found in one picture come together, in the order found.
class QrScanSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False when there is no camera to scan with; the page then says so.
    virtual bool isAvailable() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void frameArrived(const QImage &frame);
    void detected(const QStringList &codes);
};

} // namespace veyra
