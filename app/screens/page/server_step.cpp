/*
 * Turns a request, a store command or an outbox send into what a page tells the user.
 * serverOutcome and commandOutcome await the work and turn a thrown exception or a refused answer
 * into text without touching any widget. The serverStep overloads then check the guard and the
 * page, and show a notice only while both still hold. The send overload goes through sendAnswer,
 * which makes a send look like a request, and each overload that takes only a page builds its own
 * StillShown guard.
 */
#include "screens/page/server_step.h"

#include "services/message_outbox.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/notice_host.h"

#include <stdexcept>

namespace veyra {

namespace {

// Checking for "%1" lets a step's text leave the reason out; when it is there, arg puts
// exceptionText(error) in its place.
QString unreachedText(const ServerStep &step, const std::exception &error)
{
    return step.unreached.contains(QLatin1String("%1")) ? step.unreached.arg(exceptionText(error))
                                                        : step.unreached;
}

// failureOf, when set, wins over the failure text. With failure "Failed (%1)" and status 403 the
// text reads "Failed (403)"; with no "%1" the text is used as it stands.
QString refusalFallback(const ServerStep &step, int status)
{
    if (step.failureOf)
        return step.failureOf(status);
    return step.failure.contains(QLatin1String("%1")) ? step.failure.arg(QString::number(status))
                                                      : step.failure;
}

// A send as the request of a step.
QCoro::Task<ApiResponse> sendAnswer(QCoro::Task<SendOutcome> sending)
{
    const SendOutcome outcome = co_await std::move(sending);
    // A send the server took answers a bare 200, so serverOutcome counts it as a success even when
    // it carries no data.
    if (outcome.accepted)
        co_return ApiResponse { .statusCode = 200 };
    // A refusal is passed on as the answer only when its status is not a success; a refusal with a
    // success status falls through to the throw below.
    if (outcome.refusal && !outcome.refusal->isSuccess()) {
        ApiResponse refusal = *outcome.refusal;
        co_return refusal;
    }
    // Anything else becomes an exception whose message is the fault, or empty when there is none,
    // so serverOutcome treats it as a server not reached.
    throw std::runtime_error(outcome.fault.value_or(QString()).toStdString());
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
        // errorOr gives the answer's own error text where it has one, and the step's fallback
        // otherwise.
        outcome.failure = response.errorOr(refusalFallback(step, response.statusCode));
        if (step.log)
            step.log(response, outcome.failure);
    } catch (const std::exception &error) {
        // Only std::exception is caught; a step with an empty place is not reported, and the log
        // is told there was no refusal.
        if (!step.place.isEmpty())
            reportError(step.place, error);
        if (step.log)
            step.log(std::nullopt, exceptionText(error));
        outcome.failure = unreachedText(step, error);
        outcome.unreached = true;
    }
    co_return outcome;
}

// Without a step, a throw turns into networkErrorText and nothing is reported.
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
    // The guard is taken before the wait, so it holds afterwards only if the page stayed shown
    // through the request.
    const StillShown shown(page);
    try {
        ApiResponse response = co_await std::move(request);
        // A reached answer, success or refusal, is passed on only while the page is shown; a
        // refusal is not told here.
        if (shown)
            co_return response;
    } catch (const std::exception &error) {
        // A failure to reach the server is reported under place whether or not the page is still
        // shown; only the notice waits on the page.
        reportError(place, error);
        if (shown)
            showPageNotice(page, networkErrorText(error), errorNotice);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ApiResponse>> serverStep(
    QWidget *page, QCoro::Task<ApiResponse> request, ServerStep step)
{
    // The guard is taken here, before the request is awaited, and the call goes on to the overload
    // that takes one.
    return serverStep(page, StillShown(page), std::move(request), std::move(step));
}

QCoro::Task<std::optional<ApiResponse>> serverStep(
    QWidget *page, StepGuard shown, QCoro::Task<ApiResponse> request, ServerStep step)
{
    QCoro::Task<std::optional<ServerOutcome>> asking
        = serverStepOutcome(page, std::move(shown), std::move(request), std::move(step));
    std::optional<ServerOutcome> outcome = co_await std::move(asking);
    if (!outcome)
        co_return std::nullopt;
    co_return std::move(outcome->answer);
}

QCoro::Task<std::optional<ServerOutcome>> serverStepOutcome(
    QWidget *page, StepGuard shown, QCoro::Task<ApiResponse> request, ServerStep step)
{
    // The guard may come from elsewhere, so the page itself is watched through a QPointer before
    // any notice goes to it.
    const QPointer<QWidget> notices(page);
    ServerOutcome outcome = co_await serverOutcome(std::move(request), step);
    // When the guard or the page no longer holds, nothing is told and the outcome is dropped, a
    // success included.
    if (!shown || !notices)
        co_return std::nullopt;
    if (!outcome.answer)
        showPageNotice(notices, outcome.failure, step.errorLook);
    else if (step.success)
        showPageNotice(notices, *step.success);
    co_return outcome;
}

QCoro::Task<bool> serverStep(
    QWidget *page, QCoro::Task<std::optional<QString>> command, ServerStep step)
{
    return serverStep(page, StillShown(page), std::move(command), std::move(step));
}

QCoro::Task<bool> serverStep(
    QWidget *page, StepGuard shown, QCoro::Task<std::optional<QString>> command, ServerStep step)
{
    const QPointer<QWidget> notices(page);
    const std::optional<QString> failure = co_await commandOutcome(std::move(command), step);
    if (!shown || !notices)
        co_return false;
    if (failure) {
        showPageNotice(notices, *failure, step.errorLook);
        co_return false;
    }
    if (step.success)
        showPageNotice(notices, *step.success);
    co_return true;
}

QCoro::Task<bool> serverStep(
    QWidget *page, StepGuard shown, QCoro::Task<SendOutcome> sending, ServerStep step)
{
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(page, std::move(shown), sendAnswer(std::move(sending)), std::move(step));
    const std::optional<ApiResponse> answer = co_await std::move(asking);
    // True only for a success; a refusal, a server not reached or a gone page give false.
    co_return answer.has_value();
}

} // namespace veyra
