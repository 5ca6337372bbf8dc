#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// Asks why a message is reported, the field holding `reason` to begin with (what the user wrote
// for a report that failed). Answers the reason trimmed (possibly empty) when the user reports,
// none when they cancel or dismiss the dialog.
QCoro::Task<std::optional<QString>> askReportReason(QWidget *context, QString reason = {});

} // namespace veyra
