#include "screens/page/server_step.h"

#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/notice_host.h"

namespace veyra {

namespace {

QString unreachedText(const ServerStep &step, const std::exception &error)
{
    return step.unreached.contains(QLatin1String("%1")) ? step.unreached.arg(exceptionText(error))
                                                        : step.unreached;
}

} // namespace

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
        outcome.failure = unreachedText(step, error);
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> commandOutcome(QCoro::Task<std::optional<QString>> command)
{
    try {
        co_return co_await std::move(command);
    } catch (const std::exception &failure) {
        co_return networkErrorText(failure);
    }
}

QCoro::Task<std::optional<QString>> commandOutcome(
    QCoro::Task<std::optional<QString>> command, ServerStep step)
{
    try {
        co_return co_await std::move(command);
    } catch (const std::exception &error) {
        if (!step.place.isEmpty())
            reportError(step.place, error);
        co_return unreachedText(step, error);
    }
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
    return serverStep(page, StillShown(page), std::move(request), std::move(step));
}

QCoro::Task<std::optional<ApiResponse>> serverStep(
    QWidget *page, StillShown shown, QCoro::Task<ApiResponse> request, ServerStep step)
{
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
    return serverStep(page, StillShown(page), std::move(command), std::move(step));
}

QCoro::Task<bool> serverStep(
    QWidget *page, StillShown shown, QCoro::Task<std::optional<QString>> command, ServerStep step)
{
    const std::optional<QString> failure = co_await commandOutcome(std::move(command), step);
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
