#pragma once

#include "services/api_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// Awaits a request of the page. A failure to reach the server is reported under `place` and,
// while the page is shown, told in a notice; the answer is then none.
QCoro::Task<std::optional<ApiResponse>> askServer(
    QWidget *page, QCoro::Task<ApiResponse> request, QString place, bool errorNotice = false);
// As askServer; a refusal is told as well, by the answer's error text or else `failure`. Answers
// the answer only when it is a success and the page is still shown.
QCoro::Task<std::optional<ApiResponse>> askServerForSuccess(QWidget *page,
    QCoro::Task<ApiResponse> request, QString place, QString failure, bool errorNotice = false);

} // namespace veyra
