/*
 * Coroutine helpers for the actions on a moments post: sending a like, confirming and deleting a
 * post, and offering delete in a post's menu. Each one suspends on a request, a dialog or a menu
 * and answers a bool that the caller acts on. The delete flow checks a StillShown guard after the
 * dialog, so nothing is sent once the page is gone, and it leaves notices and logging to
 * serverStep.
 */
#include "screens/moments/moment_actions.h"

#include "l10n.h"
#include "screens/page/server_step.h"
#include "services/api_service.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls/popup_menu.h"
#include "widgets/kit_icons.h"
#include "widgets/still_shown.h"

namespace veyra {

QCoro::Task<bool> sendMomentLike(ApiService *api, QString postId, QString where)
{
    try {
        const ApiResponse response = co_await api->likeMoment(postId);
        // A response that is not a success means the server changed nothing, so the answer is true
        // and the caller flips the card back.
        co_return !response.isSuccess();
    } catch (...) {
        // A thrown request is reported under `where` and then falls through to the final true.
        reportError(where, std::current_exception());
    }
    co_return true;
}

QCoro::Task<bool> askAndDeleteMoment(QWidget *page, ApiService *api, QString postId)
{
    // Taken before the dialog so that it tells whether the page outlived the wait.
    const StillShown shown(page);
    ConfirmOptions options;
    options.title = L10n::tr(QStringLiteral("n065"));
    options.text = L10n::tr(QStringLiteral("n078"));
    options.cancelText = L10n::tr(QStringLiteral("cancel"));
    options.confirmText = L10n::tr(QStringLiteral("delete"));
    options.destructive = true;
    const std::optional<bool> answer = co_await ConfirmDialog::ask(page, options);
    // The answer is nullopt when the dialog is dismissed, so only an explicit confirm on a page
    // that is still shown goes on to delete.
    if (!shown || answer != true)
        co_return false;
    ServerStep step { .failure = QStringLiteral("删除失败，请稍后重试"),
        .success = QStringLiteral("已删除"),
        .unreached = QStringLiteral("删除失败，请检查网络后重试") };
    // A refusal is logged with its status code. Without one, the text describes an exception.
    step.log = [postId](const std::optional<ApiResponse> &refusal, const QString &text) {
        if (refusal)
            debugLog(lcUi(),
                QStringLiteral("删除朋友圈失败: id=%1 status=%2 %3")
                    .arg(postId, QString::number(refusal->statusCode), text));
        else
            debugLog(lcUi(), QStringLiteral("删除朋友圈异常: ") + text + QLatin1Char('\n'));
    };
    QCoro::Task<std::optional<ApiResponse>> deleting
        = serverStep(page, shown, api->deleteMoment(postId), std::move(step));
    const std::optional<ApiResponse> deleted = co_await std::move(deleting);
    // serverStep answers nullopt on refusal or failure, so only a response counts as deleted.
    co_return deleted.has_value();
}

QCoro::Task<bool> chooseMomentDelete(QWidget *page, QPoint at)
{
    PopupMenuItem item;
    item.value = QStringLiteral("delete");
    item.text = L10n::tr(QStringLiteral("delete"));
    item.icon = KitIcon::Delete;
    item.danger = true;
    item.objectName = QStringLiteral("deleteMoment");
    const QList<PopupMenuItem> items { item };
    QCoro::Task<std::optional<QVariant>> menu = PopupMenu::choose(page, at, items);
    const std::optional<QVariant> chosen = co_await std::move(menu);
    // The menu has a single entry, so any chosen value means delete.
    co_return chosen.has_value();
}

} // namespace veyra
