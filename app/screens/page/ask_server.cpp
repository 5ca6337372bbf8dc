/*
 * Runs a page's server request so that an unreachable server, or in askServerForSuccess also a
 * refusal, ends as no answer: the error is reported and a notice appears only while the page is
 * still shown.
 */
#include "screens/page/ask_server.h"

#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

namespace veyra {

QCoro::Task<std::optional<ApiResponse>> askServer(
    QWidget *page, QCoro::Task<ApiResponse> request, QString place, bool errorNotice)
{
    const StillShown shown(page);
    try {
        ApiResponse response = co_await std::move(request);
        co_return response;
    } catch (const std::exception &error) {
        // This is reported even when the page has gone; only the notice depends on the page still
        // being shown.
        reportError(place, error);
        if (shown)
            showPageNotice(page, networkErrorText(error), errorNotice);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ApiResponse>> askServerForSuccess(QWidget *page,
    QCoro::Task<ApiResponse> request, QString place, QString failure, bool errorNotice)
{
    const StillShown shown(page);
    std::optional<ApiResponse> answered
        = co_await askServer(page, std::move(request), std::move(place), errorNotice);
    // A failure askServer already handled, or a page no longer shown, ends quietly here without a
    // second notice.
    if (!answered || !shown)
        co_return std::nullopt;
    if (!answered->isSuccess()) {
        showPageNotice(page, answered->errorOr(failure), errorNotice);
        co_return std::nullopt;
    }
    co_return answered;
}

} // namespace veyra
