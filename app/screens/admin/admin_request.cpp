/*
 * Awaits a console request and turns the answer, a refusal or an ApiException into an AdminOutcome
 * that holds either the data or the failure text.
 */
#include "screens/admin/admin_request.h"

#include "services/api_exception.h"

namespace veyra {

QCoro::Task<AdminOutcome> adminOutcome(QCoro::Task<ApiResponse> request, QString failurePattern)
{
    AdminOutcome outcome;
    ApiResponse response;
    try {
        response = co_await std::move(request);
    } catch (const ApiException &error) {
        outcome.failure = QStringLiteral("网络错误：") + error.text();
        co_return outcome;
    }
    if (!response.isSuccess()) {
        outcome.failure
            = response.errorOr(failurePattern.arg(QString::number(response.statusCode)));
        co_return outcome;
    }
    outcome.succeeded = true;
    // A success without data still succeeds, with null Json as its data.
    outcome.data = response.data.value_or(Json());
    co_return outcome;
}

} // namespace veyra
