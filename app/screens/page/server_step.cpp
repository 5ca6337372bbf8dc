#include "screens/page/server_step.h"

#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

namespace veyra {

QCoro::Task<ServerOutcome> serverOutcome(QCoro::Task<ApiResponse> request, ServerStep step)
{
    ServerOutcome outcome;
    try {
        ApiResponse response = co_await std::move(request);
        if (response.isSuccess()) {
            outcome.answer = std::move(response);
            co_return outcome;
        }
        const QString status = QString::number(response.statusCode);
        outcome.failure = response.errorOr(
            step.failure.contains(QLatin1String("%1")) ? step.failure.arg(status) : step.failure);
    } catch (const std::exception &error) {
        reportError(step.place, error);
        outcome.failure = networkErrorText(error);
    }
    co_return outcome;
}

QCoro::Task<std::optional<ApiResponse>> answerIfReached(QCoro::Task<ApiResponse> request)
{
    try {
        ApiResponse response = co_await std::move(request);
        co_return response;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ApiResponse>> askServer(
    QWidget *page, QCoro::Task<ApiResponse> request, QString place, bool errorNotice)
{
    const StillShown shown(page);
    try {
        ApiResponse response = co_await std::move(request);
        if (shown)
            co_return response;
    } catch (const std::exception &error) {
        reportError(place, error);
        if (shown)
            showPageNotice(page, networkErrorText(error), errorNotice);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ApiResponse>> serverStep(
    QWidget *page, QCoro::Task<ApiResponse> request, ServerStep step)
{
    const StillShown shown(page);
    ServerOutcome outcome = co_await serverOutcome(std::move(request), step);
    if (!shown)
        co_return std::nullopt;
    if (!outcome.answer) {
        showPageNotice(page, outcome.failure, step.errorLook);
        co_return std::nullopt;
    }
    if (step.success)
        showPageNotice(page, *step.success);
    co_return std::move(outcome.answer);
}

QCoro::Task<bool> serverStep(
    QWidget *page, QCoro::Task<std::optional<QString>> command, ServerStep step)
{
    const StillShown shown(page);
    const std::optional<QString> failure = co_await std::move(command);
    if (!shown)
        co_return false;
    if (failure) {
        showPageNotice(page, *failure, step.errorLook);
        co_return false;
    }
    if (step.success)
        showPageNotice(page, *step.success);
    co_return true;
}

} // namespace veyra
