/*
 * Asks for confirmation of signing out, signs out and starts again at the login route, checking
 * the page's guard after each wait.
 */
#include "screens/page/sign_out.h"

#include "l10n.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "widgets/confirm_dialog.h"
#include "widgets/still_shown.h"

namespace veyra {

QCoro::Task<> askToSignOut(QWidget *page, ScreenContext context)
{
    const StillShown shown(page);
    const ConfirmOptions options {
        .title = L10n::tr(QStringLiteral("logout")),
        .text = L10n::tr(QStringLiteral("logout_confirm")),
        .cancelText = L10n::tr(QStringLiteral("cancel")),
        .confirmText = L10n::tr(QStringLiteral("n033")),
        .destructive = true,
    };
    QCoro::Task<std::optional<bool>> asking = ConfirmDialog::ask(page, options);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // A dialog closed without an answer counts as no.
    if (!shown || !confirmed.value_or(false))
        co_return;
    co_await context.store->session.logout();
    // The logout runs to its end even when the page goes during it; only the restart needs the
    // page still shown.
    if (shown)
        restartAt(context, Route::Login);
}

} // namespace veyra
