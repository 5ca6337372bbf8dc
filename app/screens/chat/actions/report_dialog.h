#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// Asks why a message is reported. Answers the reason trimmed (possibly empty) when the user
// reports, none when they cancel or dismiss the dialog.
QCoro::Task<std::optional<QString>> askReportReason(QWidget *context);

} // namespace veyra
