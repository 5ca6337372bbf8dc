/*
 * A page listing the account's devices together with their commands: rename, mute, lock, unlock
 * and remote logout. It also handles approving or rejecting unlock requests, plus a mute-all
 * switch. rebuild recreates the whole content column from the DeviceStore every time it runs. It
 * runs on each devicesChanged signal and around each load that _refresh performs. _refresh is
 * started by the bar button, by pull-to-refresh and once after construction. Each command runs as
 * a detached coroutine through serverStep. Coroutines that wait on a dialog or a load keep a
 * StillShown and check it after each await before touching the page.
 */
#include "screens/devices/device_manage_screen.h"

#include "providers/device_labels.h"
#include "providers/device_store.h"
#include "screens/devices/device_rules.h"
#include "screens/devices/device_widgets.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/controls/popup_menu.h"
#include "widgets/elided_label.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/plain_label.h"
#include "widgets/prompt_dialog.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/section_card.h"
#include "widgets/section_header.h"
#include "widgets/settings_row.h"
#include "widgets/still_shown.h"
#include "widgets/tap_row.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// The character limit used in the rename prompt, alongside the server's own bound for device
// names.
constexpr int kDeviceNameMaxLength = 20;

// A fixed note placed at the bottom of every rebuilt column.
const QString kFootnote = QStringLiteral(
    "Olvane里长这样：「我 → 设置 → 账号与安全 → 登录设备管理」，列出每台设备的名字与最后登录时间，"
    "可删除（= 退出该设备）。\n本页额外提供「锁定」（Olvane没有，运营者点名要）与「重命名」，"
    "并显示在线状态与本机标记。");

} // namespace

DeviceManageScreen::DeviceManageScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_frame(new PageFrame(this, QStringLiteral("登录设备管理")))
    , m_refreshButton(m_frame->bar()->addAction(
          KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton")))
{
    setObjectName(QStringLiteral("deviceManageScreen"));
    // The button detaches _refresh, while the pull control is handed the task itself through
    // setRefresher.
    connect(m_refreshButton, &QToolButton::clicked, this,
        [this] { startDetached(_refresh(), QStringLiteral("DeviceManageScreen._refresh")); });
    m_frame->addLoading(QStringLiteral("deviceManageSpinner"));
    auto *pull = new PullToRefresh(m_frame->columnScrollArea(QStringLiteral("deviceManageList")));
    pull->setRefresher([this] { return _refresh(); });
    m_frame->addContent(pull);

    connect(
        m_context.store->devices, &DeviceStore::devicesChanged, this, &DeviceManageScreen::rebuild);
    // The first rebuild shows whatever the store already holds. The load itself is deferred by a
    // zero-delay timer until the event loop runs.
    rebuild();
    // After the first frame.
    QTimer::singleShot(0, this,
        [this] { startDetached(_refresh(), QStringLiteral("DeviceManageScreen._refresh")); });
}

QCoro::Task<> DeviceManageScreen::_refresh()
{
    const StillShown shown(this);
    // The page might already be gone when the coroutine starts, so shown is checked before
    // anything else.
    if (!shown)
        co_return;
    m_loading = true;
    // With m_loading set, rebuild shows the spinner and disables the refresh button.
    rebuild();
    co_await m_context.store->devices->loadDevices();
    // The page can close during the load, so the state is left untouched if it has.
    if (!shown)
        co_return;
    m_loading = false;
    // Taken here only: a reload after a command does not change what the page reports.
    m_error = m_context.store->devices->devicesError();
    rebuild();
}

void DeviceManageScreen::rebuild()
{
    // The button stays disabled for as long as a load runs, so it cannot start a second,
    // overlapping load.
    m_refreshButton->setEnabled(!m_loading);
    if (m_loading) {
        m_frame->showLoading();
        return;
    }
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const DeviceStore &store = *m_context.store->devices;
    QList<DeviceModel> devices;
    // The own device goes first, so this machine always heads the list whenever the store knows
    // it.
    if (store.selfDevice())
        devices << *store.selfDevice();
    devices << store.otherDevices();

    // A new content widget is built on every call and handed to showColumn, so no row survives
    // from one rebuild to the next.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("deviceManageContent"));
    VeyTheme::setRole(content, VeyRole::Page);
    content->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(int(metrics.pageGap), 0, int(metrics.pageGap), int(metrics.pageGap));
    if (m_error)
        layout->addWidget(
            wrappedLabel(*m_error, VeyRole::Error, QStringLiteral("deviceManageError")));
    const QList<UnlockRequestModel> requests = store.unlockRequests();
    // The unlock request section appears only while requests are pending.
    if (!requests.isEmpty()) {
        layout->addWidget(new SectionHeader(QStringLiteral("解锁申请")));
        auto *card = new SectionCard;
        card->setObjectName(QStringLiteral("unlockRequestSection"));
        for (const UnlockRequestModel &request : requests)
            card->addRow(unlockRequestTile(request));
        layout->addWidget(card);
        layout->addSpacing(int(metrics.compactGap));
    }
    // The mute-all switch needs at least two devices, counting this one when it is known. A single
    // device has no second side to mute.
    if (devices.size() >= 2) {
        layout->addWidget(new SectionHeader(QStringLiteral("新消息提示")));
        auto *card = new SectionCard;
        card->setObjectName(QStringLiteral("muteAllSection"));
        card->addRow(muteAllTile());
        layout->addWidget(card);
    }
    layout->addWidget(new SectionHeader(QStringLiteral("设备")));
    // An empty list shows an explanatory text instead of an empty card.
    if (devices.isEmpty()) {
        layout->addWidget(wrappedLabel(
            QStringLiteral(
                "当前账号还没有登记设备。\n（老版本客户端不会上报设备信息，升级到 1.0.14 "
                "后重新登录即可看到）"),
            VeyRole::Secondary, QStringLiteral("noDevicesText")));
    } else {
        auto *card = new SectionCard;
        card->setObjectName(QStringLiteral("deviceSection"));
        // Every tile's subtitle is computed against the same moment.
        const QDateTime now = m_context.program->clock->now();
        for (const DeviceModel &device : devices)
            card->addRow(deviceTile(device, now));
        layout->addWidget(card);
    }
    auto *footnote = new VeyTextLabel(kFootnote);
    footnote->setObjectName(QStringLiteral("deviceManageFootnote"));
    VeyTheme::setRole(footnote, VeyRole::Secondary);
    layout->addSpacing(int(metrics.pageGap));
    layout->addWidget(footnote);
    layout->addStretch(1);

    m_frame->showColumn(content);
}

QWidget *DeviceManageScreen::deviceTile(const DeviceModel &device, const QDateTime &now)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // A tap on the tile renames the device. The tile captures a copy of the device as it was at
    // build time.
    auto *tile = new TapRow([this, device] {
        startDetached(rename(device), QStringLiteral("DeviceManageScreen.rename"));
    });
    tile->setObjectName(QStringLiteral("deviceTile_") + device.id);
    const bool online = device.isOnline;
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("deviceIcon"));
    // Only a type label of exactly "Windows" gets the desktop icon. Every other type, unknown ones
    // included, gets the devices icon.
    const bool desktop = deviceTypeLabel(device.deviceType) == QLatin1String("Windows");
    const int side = int(metrics.listIcon);
    // The icon's color depends on online state and is recomputed whenever the look changes.
    LookFollower::follow(icon, [icon, desktop, online, side] {
        icon->setPixmap(kitIcon(
            desktop ? KitIcon::Desktop : KitIcon::Devices, DeviceColors::state(icon, online))
                            .pixmap(QSize(side, side)));
    });
    icon->setProperty("deviceIcon", desktop ? QStringLiteral("desktop") : QStringLiteral("phone"));
    auto *title = new ElidedLabel;
    title->setObjectName(QStringLiteral("deviceTitle"));
    title->setText(device.displayName);
    VeyTheme::setRole(title, VeyRole::Body);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    if (device.isCurrent) {
        auto *tag = wrappedLabel(
            QStringLiteral("本机"), VeyRole::Secondary, QStringLiteral("currentTag"));
        tag->setWordWrap(false);
        titleRow->addWidget(tag);
    }
    titleRow->addStretch(1);
    auto *subtitle = new ElidedLabel;
    subtitle->setObjectName(QStringLiteral("deviceSubtitle"));
    subtitle->setText(deviceListSubtitle(device, now));
    VeyTheme::setRole(subtitle, VeyRole::Secondary);
    followTextColor(
        subtitle, [online](const QWidget *place) { return DeviceColors::state(place, online); });
    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(metrics.listLineGap));
    texts->addLayout(titleRow);
    texts->addWidget(subtitle);
    auto *menu = new QToolButton;
    menu->setObjectName(QStringLiteral("deviceMenuButton"));
    menu->setAutoRaise(true);
    menu->setIcon(kitIcon(KitIcon::MoreVertical, IconRole::Secondary, this));
    connect(menu, &QToolButton::clicked, this, [this, menu, device] {
        // The point is the menu button's lower-left corner in page coordinates, so the popup opens
        // just below the button.
        const QPoint at = menu->mapTo(this, QPoint(0, menu->height()));
        startDetached(openMenu(device, at), QStringLiteral("DeviceManageScreen.openMenu"));
    });
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(int(metrics.listPadding), int(metrics.listVerticalPadding),
        int(metrics.listPadding) / 2, int(metrics.listVerticalPadding));
    row->setSpacing(int(metrics.listGap));
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(menu);
    return tile;
}

QWidget *DeviceManageScreen::unlockRequestTile(const UnlockRequestModel &request)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("unlockRequestTile_") + request.id);
    auto *icon = new QLabel;
    const int side = int(metrics.listIcon);
    LookFollower::follow(icon, [icon, side] {
        icon->setPixmap(
            kitIcon(KitIcon::LockOpen, DeviceColors::lock(icon)).pixmap(QSize(side, side)));
    });
    auto *texts = new QVBoxLayout;
    texts->addWidget(wrappedLabel(request.deviceName + QStringLiteral("（")
            + deviceTypeLabel(request.deviceType) + QStringLiteral("）申请解锁继续使用"),
        VeyRole::Body, QStringLiteral("unlockRequestLine")));
    // The note line appears only when a note is present and not empty.
    if (request.note && !request.note->isEmpty())
        texts->addWidget(wrappedLabel(QStringLiteral("说明：") + *request.note, VeyRole::Secondary,
            QStringLiteral("unlockRequestNote")));
    auto *rejectButton = new QPushButton(QStringLiteral("拒绝"));
    rejectButton->setObjectName(QStringLiteral("rejectRequestButton"));
    VeyTheme::setRole(rejectButton, VeyRole::TextButton);
    followWarningColor(rejectButton);
    auto *approveButton = new QPushButton(QStringLiteral("批准"));
    approveButton->setObjectName(QStringLiteral("approveRequestButton"));
    connect(rejectButton, &QPushButton::clicked, this, [this, request] {
        startDetached(reject(request), QStringLiteral("DeviceManageScreen.reject"));
    });
    connect(approveButton, &QPushButton::clicked, this, [this, request] {
        startDetached(approve(request), QStringLiteral("DeviceManageScreen.approve"));
    });
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(int(metrics.listPadding), int(metrics.listVerticalPadding),
        int(metrics.listPadding), int(metrics.listVerticalPadding));
    row->setSpacing(int(metrics.listGap));
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(rejectButton);
    row->addWidget(approveButton);
    return tile;
}

QWidget *DeviceManageScreen::muteAllTile()
{
    const DeviceStore &store = *m_context.store->devices;
    auto *row = new SettingsRow(QStringLiteral("两边同时静音"), SettingsRow::Trailing::Switch);
    row->setObjectName(QStringLiteral("muteAllRow"));
    row->setSubtitle(QStringLiteral("电脑端与手机端都不响提示音、不弹通知，消息照收"));
    // The switch state is derived from the store on every rebuild, not kept by the row itself.
    row->setChecked(allDevicesMuted(store.selfDevice(), store.otherDevices()));
    connect(row, &SettingsRow::toggled, this, [this](bool on) {
        startDetached(muteAll(on), QStringLiteral("DeviceManageScreen.muteAll"));
    });
    return row;
}

QCoro::Task<> DeviceManageScreen::openMenu(DeviceModel device, QPoint at)
{
    const StillShown shown(this);
    QList<PopupMenuItem> items;
    for (const DeviceMenuEntry &entry : deviceMenuEntries(device)) {
        PopupMenuItem item;
        item.value = entry.value;
        item.text = entry.text;
        item.danger = entry.danger;
        // Only danger entries get an icon, and it is always the sign-out icon.
        if (entry.danger)
            item.icon = KitIcon::SignOut;
        item.objectName = QStringLiteral("menu_") + entry.value;
        items << item;
    }
    QCoro::Task<std::optional<QVariant>> choosing = PopupMenu::choose(this, at, items);
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    // Closing the menu without a choice, or leaving the page, ends here.
    if (!chosen || !shown)
        co_return;
    const QString value = chosen->toString();
    // Each of the four known values maps to its command. Any other value falls through to logout.
    QCoro::Task<> action = value == QLatin1String("rename") ? rename(device)
        : value == QLatin1String("mute")                    ? toggleMute(device)
        : value == QLatin1String("lock")                    ? lock(device)
        : value == QLatin1String("unlock")                  ? unlock(device)
                                                            : logout(device);
    co_await std::move(action);
}

QCoro::Task<> DeviceManageScreen::rename(DeviceModel device)
{
    const StillShown shown(this);
    QCoro::Task<std::optional<QString>> asking = _askName(device.deviceName);
    const std::optional<QString> name = co_await std::move(asking);
    // A cancelled prompt, an empty name or a closed page sends nothing.
    if (!name || name->isEmpty() || !shown)
        co_return;
    QCoro::Task<bool> running
        = serverStep(this, m_context.store->devices->renameDevice(device.id, *name),
            { .success = QStringLiteral("已重命名为「") + *name + QStringLiteral("」") });
    co_await std::move(running);
}

QCoro::Task<std::optional<QString>> DeviceManageScreen::_askName(QString current)
{
    PromptField field;
    field.hint = QStringLiteral("例如：办公室电脑");
    field.prefill = current;
    // The prompt enforces both the server bound and the 20-character limit.
    field.bound = ServerBounds::kDeviceName;
    field.characters = kDeviceNameMaxLength;
    QCoro::Task<std::optional<QString>> asking = PromptDialog::askText(
        this, QStringLiteral("重命名设备"), field, QStringLiteral("取消"), QStringLiteral("保存"));
    co_return co_await std::move(asking);
}

QCoro::Task<> DeviceManageScreen::toggleMute(DeviceModel device)
{
    // The message is picked from the state before the toggle. For example, a muted device gets the
    // unmute message.
    const QString success = device.isMuted
        ? device.displayName + QStringLiteral(" 已取消静音")
        : device.displayName + QStringLiteral(" 已静音（消息照收，只是不响不弹）");
    // This single-device form passes the device id, false and the inverted state. muteAll uses the
    // same store call with no id and true.
    QCoro::Task<bool> running = serverStep(this,
        m_context.store->devices->setDeviceMute(device.id, false, !device.isMuted),
        { .success = success });
    co_await std::move(running);
}

QCoro::Task<> DeviceManageScreen::lock(DeviceModel device)
{
    QCoro::Task<bool> running = serverStep(this, m_context.store->devices->lockDevice(device.id),
        { .success = QStringLiteral("已锁定 ") + device.displayName });
    co_await std::move(running);
}

QCoro::Task<> DeviceManageScreen::unlock(DeviceModel device)
{
    QCoro::Task<bool> running = serverStep(this, m_context.store->devices->unlockDevice(device.id),
        { .success = QStringLiteral("已解锁 ") + device.displayName });
    co_await std::move(running);
}

QCoro::Task<> DeviceManageScreen::logout(DeviceModel device)
{
    const StillShown shown(this);
    QCoro::Task<std::optional<bool>> asking
        = confirmDeviceLogout(this, QStringLiteral("退出该设备"), device.displayName);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Only an explicit yes continues. A no, or closing the dialog, both stop.
    if (confirmed != std::optional(true) || !shown)
        co_return;
    QCoro::Task<bool> running
        = serverStep(this, m_context.store->devices->remoteLogoutDevice(device.id),
            { .success = QStringLiteral("已退出 ") + device.displayName });
    co_await std::move(running);
}

QCoro::Task<> DeviceManageScreen::approve(UnlockRequestModel request)
{
    // Approval sends right away without asking for confirmation, unlike rejection.
    QCoro::Task<bool> running = serverStep(this,
        m_context.store->devices->resolveUnlockRequest(request.id, true),
        { .success
            = QStringLiteral("已批准，") + request.deviceName + QStringLiteral(" 已恢复使用") });
    co_await std::move(running);
}

QCoro::Task<> DeviceManageScreen::reject(UnlockRequestModel request)
{
    const StillShown shown(this);
    QCoro::Task<std::optional<QString>> asking = askRejectReason(this);
    const std::optional<QString> reason = co_await std::move(asking);
    // Cancelling the reason dialog stops here. Any returned reason, including an empty one, is
    // sent with the rejection.
    if (!reason || !shown)
        co_return;
    QCoro::Task<bool> running = serverStep(this,
        m_context.store->devices->resolveUnlockRequest(request.id, false, reason),
        { .success = QStringLiteral("已拒绝") });
    co_await std::move(running);
}

QCoro::Task<> DeviceManageScreen::muteAll(bool muted)
{
    const StillShown shown(this);
    const QString success
        = muted ? QStringLiteral("两边已同时静音") : QStringLiteral("两边已取消静音");
    // The request sends no device id and passes true, together with the switch's new state.
    QCoro::Task<bool> running = serverStep(this,
        m_context.store->devices->setDeviceMute(std::nullopt, true, muted), { .success = success });
    co_await std::move(running);
    // The switch follows the store, also when a failure left the store as it was.
    if (shown)
        rebuild();
}

} // namespace veyra
