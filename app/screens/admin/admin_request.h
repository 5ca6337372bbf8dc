#pragma once

#include "services/api_response.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veyra {

// How a console action ended: the answer's data, or the text that tells the operator why not.
struct AdminOutcome
{
    bool succeeded = false;
    Json data; // the answer's data; null when it had none
    QString failure;
};

// Awaits the request. A refusal gives the server's error text, else `failurePattern` with the
// status in place of %1; a request without an answer gives "网络错误：" and the reason.
QCoro::Task<AdminOutcome> adminOutcome(QCoro::Task<ApiResponse> request, QString failurePattern);

} // namespace veyra
