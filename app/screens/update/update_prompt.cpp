/*
 * Runs the update flow as coroutines. checkAndPrompt awaits the check, opens the offer page and
 * waits on a Completion that the page's onClose fires. runPage opens the page and, on kUpdate,
 * awaits the download dialog before calling onClose. QPointer guards let the flow stop when the
 * context widget is destroyed between awaits.
 */
#include "screens/update/update_prompt.h"

#include "screens/update/download_progress_dialog.h"
#include "screens/update/update_dialog_page.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "widgets/completion.h"

#include <QPointer>
#include <QWidget>

namespace veyra {

QCoro::Task<> UpdatePrompt::checkAndPrompt(
    QWidget *context, UpdateServices services, OpenInBrowser openInBrowser)
{
    // Becomes null if the context widget is destroyed while the check runs.
    const QPointer<QWidget> screen(context);
    std::exception_ptr failure;
    try {
        const std::optional<UpdateOffer> info = co_await services.checkForUpdate();
        if (!info || !screen)
            co_return;
        // Captured by value in onClose, which completes it and resumes the await below.
        const Completion<bool> closed;
        _showUpdateDialog(
            screen, *info, [closed] { closed.complete(true); }, services, openInBrowser);
        co_await closed;
    } catch (...) {
        // The failure is kept and logged after the try, so a failure of the check or the page ends
        // here instead of escaping the coroutine.
        failure = std::current_exception();
    }
    if (failure)
        debugLog(
            lcUpdate(), QStringLiteral("[VersionCheck] 检查更新失败: ") + exceptionText(failure));
}

void UpdatePrompt::showUpdateDialog(
    QWidget *context, const UpdateOffer &info, UpdateServices services, OpenInBrowser openInBrowser)
{
    // Nothing waits on this page, so its close callback does nothing.
    _showUpdateDialog(
        context, info, [] {}, std::move(services), std::move(openInBrowser));
}

void UpdatePrompt::_showUpdateDialog(QWidget *context, const UpdateOffer &info,
    std::function<void()> onClose, UpdateServices services, OpenInBrowser openInBrowser)
{
    // Runs the page coroutine without awaiting it, so the caller returns at once.
    startDetached(
        runPage(context, info, std::move(onClose), std::move(services), std::move(openInBrowser)),
        QStringLiteral("VersionCheckService._showUpdateDialog"));
}

QCoro::Task<> UpdatePrompt::runPage(QWidget *context, UpdateOffer info,
    std::function<void()> onClose, UpdateServices services, OpenInBrowser openInBrowser)
{
    const QPointer<QWidget> screen(context);
    auto *page = new UpdateDialogPage(info);
    const std::optional<QVariant> answer = co_await page->open(context);
    // A missing answer or kLater skips the download, and onClose runs in both cases.
    if (answer && answer->toString() == UpdateDialogPage::kUpdate)
        co_await _startDownload(screen, info, services, openInBrowser);
    onClose();
}

QCoro::Task<> UpdatePrompt::_startDownload(
    QWidget *context, UpdateOffer info, UpdateServices services, OpenInBrowser openInBrowser)
{
    std::function<void(const QUrl &)> handOver;
    // A null openInBrowser leaves handOver empty; otherwise the wrapper drops its bool result.
    if (openInBrowser)
        handOver = [openInBrowser](const QUrl &url) { openInBrowser(url); };
    auto *dialog
        = new DownloadProgressDialog(info, services.makeDownloader(info), std::move(handOver));
    co_await dialog->open(context);
}

} // namespace veyra
