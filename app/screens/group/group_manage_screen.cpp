/*
 * Builds the group management page from a snapshot of members: one admin switch per member and,
 * for the owner only, a row per member to hand over ownership, while anyone else sees a hint
 * instead. rebuild() makes a new content column from _members each time and hands it to the frame,
 * so an accepted change shows by building the page again. Switches and transfer rows start
 * coroutines: _setAdmin waits for the server step, writes the new role into _members, rebuilds and
 * then awaits the change callback; _transfer asks for confirmation, sends the request, awaits the
 * callback and then leaves the page.
 */
#include "screens/group/group_manage_screen.h"

#include "l10n.h"
#include "screens/group/group_roles.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/section_card.h"
#include "widgets/section_header.h"
#include "widgets/settings_row.h"
#include "widgets/still_shown.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veyra {

GroupManageScreen::GroupManageScreen(const ScreenContext &context, QString chatId, bool isOwner,
    QList<GroupMemberModel> members, ChangeCallback onChange, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_chatId(std::move(chatId))
    , m_isOwner(isOwner)
    , _members(std::move(members))
    , m_onChange(std::move(onChange))
    , m_frame(new PageFrame(this, L10n::tr(QStringLiteral("group_manage"))))
{
    setObjectName(QStringLiteral("groupManageScreen"));
    // The scroll area is added once, here; rebuild() runs after it, so the first column has
    // somewhere to go.
    m_frame->addContent(m_frame->columnScrollArea(QStringLiteral("groupManageContent")));
    rebuild();
}

void GroupManageScreen::rebuild()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // A fresh column per call, built only from _members, so the switches always match the snapshot
    // as last updated.
    auto *content = new QWidget;
    VeyTheme::setRole(content, VeyRole::Page);
    content->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(int(metrics.pageGap), 0, int(metrics.pageGap), int(metrics.pageGap));

    layout->addWidget(new SectionHeader(QStringLiteral("管理员")));
    auto *admins = new SectionCard;
    admins->setObjectName(QStringLiteral("adminSection"));
    for (const GroupMemberModel &member : std::as_const(_members)) {
        auto *row = new SettingsRow(GroupRoles::displayName(member));
        row->setObjectName(QStringLiteral("adminRow_") + member.userId);
        row->setCursor(Qt::ArrowCursor);
        row->setSubtitle(member.loginId.value_or(QString()));
        auto *toggle = new ToggleSwitch;
        toggle->setObjectName(QStringLiteral("adminSwitch"));
        // Only the exact role "admin" turns the switch on; the owner's own row shows it off.
        toggle->setChecked(member.role == QLatin1String("admin"));
        // Shown to an admin too, who cannot change it.
        toggle->setEnabled(m_isOwner);
        // The member is captured by value, so a click works on the copy taken at this rebuild,
        // even after _members has changed.
        connect(toggle, &ToggleSwitch::clicked, this, [this, toggle, member](bool checked) {
            // The switch shows the member's role; a change the server accepts moves it.
            toggle->setChecked(!checked);
            startDetached(
                _setAdmin(member, checked), QStringLiteral("GroupManageScreen._setAdmin"));
        });
        row->setTrailingWidget(toggle);
        admins->addRow(row);
    }
    layout->addWidget(admins);

    if (m_isOwner) {
        layout->addWidget(new SectionHeader(L10n::tr(QStringLiteral("transfer_owner"))));
        auto *transfers = new SectionCard;
        transfers->setObjectName(QStringLiteral("transferSection"));
        for (const GroupMemberModel &member : std::as_const(_members)) {
            auto *row = new SettingsRow(QStringLiteral("转让给 ") + GroupRoles::displayName(member),
                SettingsRow::Trailing::Chevron);
            row->setObjectName(QStringLiteral("transferRow_") + member.userId);
            row->setIcon(KitIcon::Swap);
            connect(row, &SettingsRow::clicked, this, [this, member] {
                startDetached(_transfer(member), QStringLiteral("GroupManageScreen._transfer"));
            });
            transfers->addRow(row);
        }
        layout->addWidget(transfers);
    } else {
        auto *hint = new QLabel(QStringLiteral("设置管理员、转让群主由群主操作"));
        hint->setObjectName(QStringLiteral("manageHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        VeyTheme::setRole(hint, VeyRole::Secondary);
        layout->addWidget(hint);
    }
    layout->addStretch(1);
    m_frame->showColumn(content);
}

QCoro::Task<> GroupManageScreen::_setAdmin(GroupMemberModel member, bool value)
{
    const StillShown shown(this);
    QCoro::Task<std::optional<ApiResponse>> setting
        = serverStep(this, m_context.server->api->setAdmin(m_chatId, value, member.userId),
            { .place = QStringLiteral("GroupManageScreen._setAdmin"),
                .failure = QStringLiteral("操作失败"),
                .success = value ? QStringLiteral("已设为管理员") : QStringLiteral("已取消管理员"),
                .errorLook = true });
    // An empty result means the server step failed, and serverStep was given the failure text;
    // nothing here changes, so the switch keeps the state it was set back to on click.
    if (!co_await std::move(setting))
        co_return;
    // Every entry with this user id takes the new role; switching off writes "member" whatever the
    // role was before.
    for (GroupMemberModel &entry : _members) {
        if (entry.userId == member.userId)
            entry.role = value ? QStringLiteral("admin") : QStringLiteral("member");
    }
    // The page is rebuilt before the callback is awaited, so the new switch state shows while the
    // callback runs.
    rebuild();
    if (m_onChange)
        co_await m_onChange();
}

QCoro::Task<> GroupManageScreen::_transfer(GroupMemberModel member)
{
    const StillShown shown(this);
    const QString name = GroupRoles::displayName(member);
    ConfirmOptions options;
    options.title = L10n::tr(QStringLiteral("transfer_owner"));
    options.text
        = QStringLiteral("将群主转让给「") + name + QStringLiteral("」？转让后你将成为普通成员。");
    options.cancelText = L10n::tr(QStringLiteral("cancel"));
    options.confirmText = L10n::tr(QStringLiteral("confirm"));
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = ConfirmDialog::ask(this, options);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Only an explicit yes goes on: a dismissed dialog (no value) or a no ends here, as does a
    // page that closed while the dialog was open.
    if (confirmed != std::optional(true) || !shown)
        co_return;
    QCoro::Task<std::optional<ApiResponse>> sending
        = serverStep(this, m_context.server->api->transferOwner(m_chatId, member.userId),
            { .place = QStringLiteral("GroupManageScreen._transfer"),
                .failure = QStringLiteral("转让失败"),
                .success = QStringLiteral("群主已转让给「") + name + QStringLiteral("」"),
                .errorLook = true });
    if (!co_await std::move(sending))
        co_return;
    // _members is left as it is: after the callback the page is popped rather than rebuilt.
    if (m_onChange)
        co_await m_onChange();
    // The callback's wait can outlast the page, so it is checked again before navigating.
    if (!shown)
        co_return;
    // Without a navigator above this widget the page simply stays.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

} // namespace veyra
