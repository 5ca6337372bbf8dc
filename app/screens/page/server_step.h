#pragma once

#include "services/api_response.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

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
};

// How a request ended: the answer of a success, or the text that tells why not.
struct ServerOutcome
{
    std::optional<ApiResponse> answer;
    QString failure;
};

// Awaits the request, telling nobody: a request that reached no server is reported under the
// step's place and fails with the step's unreached text, a refusal with the answer's error text
// or else the step's failure.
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
// generation, or watching one); notices go to the page.
QCoro::Task<std::optional<ApiResponse>> serverStep(
    QWidget *page, StillShown shown, QCoro::Task<ApiResponse> request, ServerStep step);

// The same for a command of a store (commandOutcome with the step). Answers whether it succeeded
// while the page is still shown.
QCoro::Task<bool> serverStep(
    QWidget *page, QCoro::Task<std::optional<QString>> command, ServerStep step);
QCoro::Task<bool> serverStep(
    QWidget *page, StillShown shown, QCoro::Task<std::optional<QString>> command, ServerStep step);

} // namespace veyra
