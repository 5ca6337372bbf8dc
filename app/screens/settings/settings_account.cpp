/*
 * Handles the account part of the settings screen: changing the password, listing and unblocking
 * blocked users, and deleting the account. Each action is a coroutine that passes one request to
 * serverStep, together with a place name and notice texts, and gets back the response or none. A
 * StillShown guard taken at the start tells, after each await, whether the page may still be
 * touched. The blocked list turns the server's array into id and name pairs and shows them in a
 * sheet of rows. Choosing unblock sends the request and then opens the list again with fresh data.
 * Deletion goes from dialog to password, request, logout, and finally a restart at the login
 * route.
 */
#include "l10n.h"
#include "screens/page/server_step.h"
#include "screens/root/media_image_access.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "screens/settings/settings_checks.h"
#include "screens/settings/settings_screen.h"
#include "services/api_service.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/json.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"
#include "widgets/spinner_button.h"
#include "widgets/still_shown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace veyra {

namespace {

// One entry of the server's blocked list, cut down to what a row shows and what unblocking sends.
struct BlockedUser
{
    // Text whichever way the server sent it; empty when neither lenient read gives a value.
    QString id;
    QString name; // the nickname, else the login id; empty with neither
};

// Keeps the array's order and skips entries that are not objects, so the result can be shorter
// than the list.
QList<BlockedUser> blockedUsers(const Json &list)
{
    QList<BlockedUser> users;
    for (const Json &entry : list) {
        if (!entry.is_object())
            continue;
        BlockedUser user;
        // Read first because value_or takes a ready value; the string reading wins, and a numeric
        // reading such as 42 becomes "42" only as its fallback.
        const std::optional<qint64> numericId = json::lenientInt(entry, "id");
        user.id = json::lenientString(entry, "id")
                      .value_or(numericId ? QString::number(*numericId) : QString());
        user.name = json::lenientString(entry, "nickname").value_or(QString());
        // An empty nickname counts as missing, so a blank nickname also falls back to the login
        // id.
        if (user.name.isEmpty())
            user.name = json::lenientString(entry, "login_id").value_or(QString());
        users.append(user);
    }
    return users;
}

// The sheet's list: one row per blocked user, each with its unblock button, which closes the
// sheet with the user's id.
QWidget *blockedList(MediaPictureLoader &pictures, const QList<BlockedUser> &users,
    const std::function<void(QString)> &unblock)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("blockedList"));
    auto *rows = new QVBoxLayout(list);
    const int padding = int(metrics.settingsRowPadding);
    rows->setContentsMargins(padding, 0, padding, 0);
    // An empty list still gets a centred notice instead of a blank sheet; the loop below then adds
    // nothing.
    if (users.isEmpty()) {
        auto *empty = new QLabel(L10n::tr(QStringLiteral("no_blocked")));
        empty->setObjectName(QStringLiteral("noBlockedText"));
        empty->setAlignment(Qt::AlignCenter);
        VeyTheme::setRole(empty, VeyRole::Secondary);
        rows->addWidget(empty);
    }
    for (qsizetype i = 0; i < users.size(); ++i) {
        const BlockedUser &user = users[i];
        auto *row = new QWidget;
        // The index in the name keeps the rows apart, e.g. blockedUser0, blockedUser1.
        row->setObjectName(QStringLiteral("blockedUser%1").arg(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(padding);
        auto *avatar = new Avatar(pictures);
        avatar->setObjectName(QStringLiteral("blockedAvatar"));
        // The avatar is 70% of the row height; a row height of 48 gives a diameter of 33.6.
        avatar->setDiameter(metrics.settingsRowHeight * 0.7);
        avatar->setName(user.name);
        // A user with neither nickname nor login id still gets a visible placeholder; the avatar
        // gets the empty name as it is.
        auto *name = new QLabel(user.name.isEmpty() ? QStringLiteral("未知") : user.name);
        name->setObjectName(QStringLiteral("blockedName"));
        // Plain text, so a name containing markup is shown literally.
        name->setTextFormat(Qt::PlainText);
        VeyTheme::setRole(name, VeyRole::Body);
        auto *button = new QPushButton(L10n::tr(QStringLiteral("unblock")));
        button->setObjectName(QStringLiteral("unblockButton"));
        VeyTheme::setRole(button, VeyRole::TextButton);
        // The id is captured by value, so each button unblocks its own user; with the row as
        // context, the connection goes when the row does.
        QObject::connect(
            button, &QPushButton::clicked, row, [unblock, id = user.id] { unblock(id); });
        line->addWidget(avatar);
        line->addWidget(name, 1);
        line->addWidget(button);
        row->setMinimumHeight(int(metrics.settingsRowHeight));
        rows->addWidget(row);
    }
    // Keeps the rows packed at the top when the sheet is taller than the list.
    rows->addStretch(1);
    return list;
}

} // namespace

// ---- Password ----

QCoro::Task<> SettingsScreen::_changePassword()
{
    // The three fields are read once; the checks and the request both use these copies.
    const QString current = _oldPasswordController->text();
    const QString newPassword = _newPasswordController->text();
    const QString repeated = _confirmPasswordController->text();
    // Local checks come first: a refused change shows the first failing reason and sends nothing.
    if (const std::optional<QString> refusal
        = passwordChangeError(current, newPassword, repeated)) {
        showNotice(*refusal);
        co_return;
    }
    const StillShown shown(this);
    // The flag is set before the redraw so the redraw can read that a request is in flight; it is
    // reset below only while the page is still shown.
    _changingPassword = true;
    redraw();
    ServerStep step { .place = QStringLiteral("SettingsScreen._changePassword"),
        .failure = QStringLiteral("修改失败"),
        .success = QStringLiteral("密码修改成功"),
        .unreached = QStringLiteral("网络错误: %1") };
    QCoro::Task<std::optional<ApiResponse>> changing = serverStep(
        this, m_context.server->api->changePassword(current, newPassword), std::move(step));
    const std::optional<ApiResponse> changed = co_await std::move(changing);
    // The fields are emptied only when a response came; after a failure the typed passwords stay
    // for another try.
    if (changed) {
        _oldPasswordController->clear();
        _newPasswordController->clear();
        _confirmPasswordController->clear();
    }
    if (!shown)
        co_return;
    _changingPassword = false;
    redraw();
}

// ---- Blocked users ----

QCoro::Task<> SettingsScreen::_showBlockedList()
{
    const StillShown shown(this);
    // One text serves both for a failed request and for an answer of the wrong shape.
    const QString failed = QStringLiteral("加载失败");
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(this, shown, m_context.server->api->getBlockedList(),
            { .place = QStringLiteral("SettingsScreen._showBlockedList"), .failure = failed });
    const std::optional<ApiResponse> response = co_await std::move(asking);
    if (!response)
        co_return;
    // An answer with no data, or data that is not an array, counts as a failed load and shows the
    // same notice.
    if (!response->data || !response->data->is_array()) {
        showNotice(failed);
        co_return;
    }
    // The buttons are made before the sheet they close.
    const auto sheetOf = std::make_shared<QPointer<BottomSheet>>();
    SheetOptions options;
    options.title = QStringLiteral("已拉黑用户");
    // The closure shares the guarded pointer, which is filled only once the sheet exists; a click
    // before that, or after the sheet is destroyed, finishes nothing.
    options.content = blockedList(
        *m_context.media->pictures, blockedUsers(*response->data), [sheetOf](const QString &id) {
            if (*sheetOf)
                (*sheetOf)->finish(id);
        });
    auto *sheet = new BottomSheet(options);
    *sheetOf = sheet;
    // Yields the id given to finish, or none when the sheet closes another way.
    const std::optional<QVariant> chosen = co_await openSheet(sheet);
    if (!chosen || !shown)
        co_return;
    // The list is fetched and opened again after the unblock whether or not it succeeded, so the
    // sheet shows the server's current state; the cycle ends when the sheet is dismissed.
    co_await _unblockUser(chosen->toString());
    if (!shown)
        co_return;
    co_await _showBlockedList();
}

// The result is not read here; the caller reloads the list either way.
QCoro::Task<> SettingsScreen::_unblockUser(QString id)
{
    QCoro::Task<std::optional<ApiResponse>> unblocking
        = serverStep(this, m_context.server->api->unblockUser(id),
            { .place = QStringLiteral("SettingsScreen._unblockUser"),
                .failure = QStringLiteral("操作失败"),
                .success = QStringLiteral("已解除拉黑") });
    co_await std::move(unblocking);
}

// ---- Sign-out and deletion ----

QCoro::Task<> SettingsScreen::_showDeleteAccountDialog()
{
    const StillShown shown(this);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *text
        = new QLabel(QStringLiteral("此操作不可撤销。所有数据将被永久删除。请输入密码确认："));
    text->setObjectName(QStringLiteral("deleteAccountText"));
    text->setWordWrap(true);
    VeyTheme::setRole(text, VeyRole::Body);
    auto *field = new LineField(ServerBounds::kPassword);
    field->setObjectName(QStringLiteral("deletePasswordField"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QStringLiteral("输入密码"));
    // On each run the existing actions are removed before the lock icon is added, so repeated runs
    // leave exactly one leading icon drawn in the current look.
    LookFollower::follow(field, [field] {
        const QList<QAction *> actions = field->actions();
        for (QAction *action : actions)
            field->removeAction(action);
        field->addAction(
            kitIcon(KitIcon::LockOpen, IconRole::Secondary, field), QLineEdit::LeadingPosition);
    });
    rows->addWidget(text);
    rows->addWidget(field);

    auto *dialog = new ContentDialog(L10n::tr(QStringLiteral("delete_account")), content);
    dialog->setObjectName(QStringLiteral("deleteAccountDialog"));
    dialog->addAnswerButton(L10n::tr(QStringLiteral("cancel")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("cancelButton"), {});
    QPushButton *confirm = dialog->addButton(L10n::tr(QStringLiteral("n066")),
        DialogOverlay::ButtonKind::Danger, QStringLiteral("confirmDeleteButton"));
    // The button and the Return key share this one check, so neither path can finish the dialog
    // with a blank field.
    const auto submit = [dialog, field] {
        // Blank is no password; what is sent is the password as typed.
        if (!field->text().trimmed().isEmpty())
            dialog->finish(field->text());
    };
    QObject::connect(confirm, &QPushButton::clicked, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
    // Yields the value given to finish, or none when the dialog closes another way.
    const std::optional<QVariant> password = co_await dialog->open(this);
    if (!password || !shown)
        co_return;
    co_await _deleteAccount(password->toString());
}

// Its own StillShown guard, because the caller's page may close while the deletion request is in
// flight.
QCoro::Task<> SettingsScreen::_deleteAccount(QString password)
{
    const StillShown shown(this);
    ServerStep step { .place = QStringLiteral("SettingsScreen._deleteAccount"),
        .failure = QStringLiteral("删除失败"),
        .success = QStringLiteral("账号已删除") };
    QCoro::Task<std::optional<ApiResponse>> deleting
        = serverStep(this, m_context.server->api->deleteAccount(password), std::move(step));
    const std::optional<ApiResponse> deleted = co_await std::move(deleting);
    if (!deleted)
        co_return;
    // The logout runs even when the page is gone, since the account is already deleted on the
    // server; only the route change needs the page.
    co_await m_context.store->session.logout();
    if (shown)
        restartAt(m_context, Route::Login);
}

} // namespace veyra
