#include "screens/moments/moment_actions.h"

#include "l10n.h"
#include "services/api_service.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls/popup_menu.h"
#include "widgets/kit_icons.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

namespace veyra {

QCoro::Task<bool> sendMomentLike(ApiService *api, QString postId, QString where)
{
    try {
        const ApiResponse response = co_await api->likeMoment(postId);
        co_return !response.isSuccess();
    } catch (...) {
        reportError(where, std::current_exception());
    }
    co_return true;
}

QCoro::Task<bool> askAndDeleteMoment(QWidget *page, ApiService *api, QString postId)
{
    const StillShown shown(page);
    ConfirmOptions options;
    options.title = L10n::tr(QStringLiteral("n065"));
    options.text = L10n::tr(QStringLiteral("n078"));
    options.cancelText = L10n::tr(QStringLiteral("cancel"));
    options.confirmText = L10n::tr(QStringLiteral("delete"));
    options.destructive = true;
    const std::optional<bool> answer = co_await ConfirmDialog::ask(page, options);
    if (!shown || answer != true)
        co_return false;
    ApiResponse response;
    QString failure;
    try {
        response = co_await api->deleteMoment(postId);
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!failure.isNull()) {
        debugLog(lcUi(), QStringLiteral("删除朋友圈异常: ") + failure + QLatin1Char('\n'));
        if (shown)
            showMomentNotice(page, QStringLiteral("删除失败，请检查网络后重试"));
        co_return false;
    }
    if (!shown)
        co_return false;
    if (!response.isSuccess()) {
        const QString message = response.errorOr(QStringLiteral("删除失败，请稍后重试"));
        debugLog(lcUi(),
            QStringLiteral("删除朋友圈失败: id=%1 status=%2 %3")
                .arg(postId, QString::number(response.statusCode), message));
        showMomentNotice(page, message);
        co_return false;
    }
    showMomentNotice(page, QStringLiteral("已删除"));
    co_return true;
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
    co_return chosen.has_value();
}

void showMomentNotice(QWidget *page, const QString &text)
{
    if (!page || !StillShown::isStillPlaced(page))
        return;
    if (NoticeHost *host = NoticeHost::of(page))
        host->showNotice(text);
}

} // namespace veyra
