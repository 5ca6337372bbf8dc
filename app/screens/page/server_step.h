#pragma once

#include "services/api_response.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>

class QWidget;

namespace veyra {

struct SendOutcome;

// Whether the answer to a step is still wanted, asked once the step's request has ended: made from
// any guard a page takes before a wait (StillShown, the open chat's guard, a pointer) or from a
// function that answers it, such as one that asks two guards.
class StepGuard
{
public:
    template<typename Guard>
    requires(!std::same_as<std::remove_cvref_t<Guard>, StepGuard>) StepGuard(Guard guard)
        : m_holds(holds(std::move(guard)))
    { }

    explicit operator bool() const { return m_holds(); }

private:
    template<typename Guard> static std::function<bool()> holds(Guard guard)
    {
        if constexpr (std::is_invocable_r_v<bool, const Guard &>)
            return [guard = std::move(guard)] { return bool(guard()); };
        else
            return [guard = std::move(guard)] { return bool(guard); };
    }

    std::function<bool()> m_holds;
};

// What a page tells the user of one change it asks of the server.
struct ServerStep
{
    // Where a request that reached no server is reported.
    QString place {};
    // Told of a refusal that carries no text of its own; a "%1" in it stands for the answer's
    // HTTP status.
    QString failure {};
    // Told after a success; nothing when the page shows the change itself.
    std::optional<QString> success {};
    // Failures are told in the error look.
    bool errorLook = false;
    // Told of a request or command that reached no server; a "%1" in it stands for the reason.
    QString unreached = QStringLiteral("网络错误：%1");
    // Where a refusal without a text of its own is told by its status, what stands for `failure`.
    std::function<QString(int status)> failureOf {};
    // Writes the page's own debug line of a failed request: the refusal and the text told of it,
    // or no refusal and the reason no server was reached.
    std::function<void(const std::optional<ApiResponse> &refusal, const QString &text)> log {};
};

// How a request ended: the answer of a success, or the text that tells why not and whether a
// server was reached at all.
struct ServerOutcome
{
    std::optional<ApiResponse> answer;
    QString failure;
    bool unreached = false;
};

// Awaits the request, telling nobody: a request that reached no server is reported under the
// step's place, when it names one, and fails with the step's unreached text, a refusal with the
// answer's error text or else the step's failure.
QCoro::Task<ServerOutcome> serverOutcome(QCoro::Task<ApiResponse> request, ServerStep step);

// Awaits a command of a store, telling nobody: answers the text of its failure, none for a
// success. A command that reached no server, which the store passes on, fails with "网络错误："
// and the reason.
QCoro::Task<std::optional<QString>> commandOutcome(QCoro::Task<std::optional<QString>> command);
// The same, a command that reached no server reported under the step's place, when it names
// one, and failing with the step's unreached text.
QCoro::Task<std::optional<QString>> commandOutcome(
    QCoro::Task<std::optional<QString>> command, ServerStep step);

// Awaits a request whose failure to reach the server the page passes over in silence: answers the
// answer, or none when there was none.
QCoro::Task<std::optional<ApiResponse>> answerIfReached(QCoro::Task<ApiResponse> request);

// Awaits a request of the page. A failure to reach the server is reported under `place` and,
// while the page is shown, told in a notice. Answers the answer only while the page is still
// shown.
QCoro::Task<std::optional<ApiResponse>> askServer(
    QWidget *page, QCoro::Task<ApiResponse> request, QString place, bool errorNotice = false);

// As askServer; a refusal is told as well, by the answer's error text or else the step's failure,
// and a success by the step's success text. Answers the answer only when it is a success and the
// page is still shown.
QCoro::Task<std::optional<ApiResponse>> serverStep(
    QWidget *page, QCoro::Task<ApiResponse> request, ServerStep step);
// The same while the guard holds, taken by the caller before the request started (with a
// generation, watching one, or a guard of its own); notices go to the page.
QCoro::Task<std::optional<ApiResponse>> serverStep(
    QWidget *page, StepGuard shown, QCoro::Task<ApiResponse> request, ServerStep step);

// As serverStep, answering how the request ended while the page is still shown, for a page that
// goes on differently after a refusal than after a server it could not reach; a failure has been
// told already.
QCoro::Task<std::optional<ServerOutcome>> serverStepOutcome(
    QWidget *page, StepGuard shown, QCoro::Task<ApiResponse> request, ServerStep step);

// The same for a command of a store (commandOutcome with the step). Answers whether it succeeded
// while the page is still shown.
QCoro::Task<bool> serverStep(
    QWidget *page, QCoro::Task<std::optional<QString>> command, ServerStep step);
QCoro::Task<bool> serverStep(
    QWidget *page, StepGuard shown, QCoro::Task<std::optional<QString>> command, ServerStep step);

// The same for a message the outbox sends: one the server took is a success, even when what it
// answered could not be read; one that reached no server fails with the unreached text.
QCoro::Task<bool> serverStep(
    QWidget *page, StepGuard shown, QCoro::Task<SendOutcome> sending, ServerStep step);

} // namespace veyra
