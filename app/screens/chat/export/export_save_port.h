#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// Asks the user where an exported chat goes. The program's realisation is the system's save
// dialog; tests answer with a path of their own.
class ExportSavePort
{
public:
    virtual ~ExportSavePort() = default;

    // The chosen file path, or none when the user cancelled. `suggestedName` carries the
    // format's suffix ("json" or "txt").
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(
        QWidget *context, QString suggestedName, QString format)
        = 0;
};

} // namespace veyra
