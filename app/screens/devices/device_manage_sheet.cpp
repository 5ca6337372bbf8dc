/*
 * Runs the bottom sheet for the account's other desktop. The constructor builds the rows, and
 * `refresh()` then paints them from a few flags: `m_phoneMuted`, `m_desktopMuted`, `m_locked`,
 * `m_busy` and `m_error`. Each tap starts a detached coroutine. The coroutine sets `m_busy`,
 * refreshes, and awaits a `DeviceSheetActions` command. It then either finishes the sheet with a
 * notice text or clears `m_busy` and shows the error. `showDeviceManageSheet` binds those actions
 * to the `DeviceStore` and passes the sheet's answer to the page's `NoticeHost`.
 */
#include "screens/devices/device_manage_sheet.h"

#include "providers/device_labels.h"
#include "providers/device_store.h"
#include "screens/devices/device_widgets.h"
#include "screens/page/server_step.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/tap_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace veyra {

namespace {

QLabel *textLabel(const QString &objectName, VeyRole role)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    // Plain text, so a device name is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    VeyTheme::setRole(label, role);
    return label;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    VeyTheme::setRole(line, VeyRole::Divider);
    return line;
}

// A row of the sheet with a leading icon, a title over a subtitle, and a trailing widget.
TapRow *actionRow(const QString &objectName, QLabel *icon, QLabel *title, QLabel *subtitle,
    QWidget *trailing, std::function<void()> onTap)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *row = new TapRow(std::move(onTap));
    row->setObjectName(objectName);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(metrics.settingsRowTextSpacing));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(int(metrics.settingsRowPadding), int(metrics.listVerticalPadding),
        int(metrics.settingsRowPadding), int(metrics.listVerticalPadding));
    layout->setSpacing(int(metrics.listGap));
    layout->addWidget(icon);
    // Stretch 1 gives the spare width to the texts, leaving the icon and trailing widget at their
    // own size.
    layout->addLayout(texts, 1);
    layout->addWidget(trailing);
    return row;
}

} // namespace

// Creates the content widget first, so the same pointer can go into `BottomSheet`'s options and
// also be kept as `m_content`.
DeviceManageSheet::DeviceManageSheet(DeviceModel peer, std::optional<DeviceModel> selfDevice,
    DeviceSheetActions actions, QWidget *parent)
    : DeviceManageSheet(
        new QWidget, std::move(peer), std::move(selfDevice), std::move(actions), parent)
{ }

DeviceManageSheet::DeviceManageSheet(QWidget *content, DeviceModel peer,
    std::optional<DeviceModel> selfDevice, DeviceSheetActions actions, QWidget *parent)
    : BottomSheet(SheetOptions { .content = content }, parent)
    , m_content(content)
    , m_peer(std::move(peer))
    , m_self(std::move(selfDevice))
    , m_actions(std::move(actions))
    , m_phoneMuted(m_self && m_self->isMuted)
    , m_desktopMuted(m_peer.isMuted)
    , m_locked(m_peer.isLocked)
    , m_icon(new QLabel)
    , m_errorLabel(textLabel(QStringLiteral("sheetError"), VeyRole::Error))
    , m_desktopRow(new SettingsRow(QString(), SettingsRow::Trailing::Switch))
    , m_bothRow(new SettingsRow(QStringLiteral("两边同时静音"), SettingsRow::Trailing::Switch))
    , m_lockIcon(new QLabel)
    , m_lockTitle(textLabel(QStringLiteral("lockTitle"), VeyRole::Body))
    , m_lockChevron(new QLabel)
    , m_lockSpinner(new Spinner)
    , m_logoutIcon(new QLabel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("deviceManageSheet"));
    m_content->setObjectName(QStringLiteral("deviceSheetContent"));
    m_errorLabel->setContentsMargins(
        int(metrics.settingsRowPadding), 0, int(metrics.settingsRowPadding), 0);
    // These create `m_phoneRow`, `m_lockRow` and `m_logoutRow`, so they must run before the layout
    // below adds them.
    buildMuteRows();
    buildActionRows();

    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(metrics.listLineGap));
    layout->addLayout(buildHeader());
    layout->addWidget(m_errorLabel);
    // Null when the account has no self device, and then there is no phone switch.
    if (m_phoneRow)
        layout->addWidget(m_phoneRow);
    layout->addWidget(m_desktopRow);
    layout->addWidget(m_bothRow);
    layout->addWidget(divider());
    layout->addWidget(m_lockRow);
    layout->addWidget(m_logoutRow);
    layout->addWidget(divider());
    layout->addWidget(buildManageRow());
    // The icons and lock colours are drawn in `applyLook`, which `LookFollower` is given for the
    // content.
    LookFollower::follow(m_content, [this] { applyLook(); });
    // Sets the switches and the enabled states from the starting flags before the sheet is first
    // shown.
    refresh();
}

QLayout *DeviceManageSheet::buildHeader()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    m_icon->setObjectName(QStringLiteral("sheetPeerIcon"));
    auto *title = textLabel(QStringLiteral("sheetTitle"), VeyRole::Title);
    title->setText(deviceBrandLabel(m_peer) + QStringLiteral("已登录"));
    auto *line = textLabel(QStringLiteral("sheetPeerLine"), VeyRole::Secondary);
    // Worked out once with the time at construction; the line does not update while the sheet is
    // open.
    line->setText(m_peer.displayName + QStringLiteral(" · ")
        + deviceListSubtitle(m_peer, QDateTime::currentDateTime()));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->addWidget(title);
    headerTexts->addWidget(line);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(
        int(metrics.settingsRowPadding), 0, int(metrics.settingsRowPadding), 0);
    header->setSpacing(int(metrics.listGap));
    header->addWidget(m_icon);
    header->addLayout(headerTexts, 1);
    return header;
}

void DeviceManageSheet::buildMuteRows()
{
    // Each switch names the device it mutes: this computer's flag, then the other desktop's.
    if (m_self) {
        m_phoneRow = new SettingsRow(QStringLiteral("本机静音"), SettingsRow::Trailing::Switch);
        m_phoneRow->setObjectName(QStringLiteral("selfMuteRow"));
        m_phoneRow->setSubtitle(QStringLiteral("这台电脑不响提示音、不弹通知，消息照收"));
        // The switch shows the new state at once; `changeMute` turns it back if the command fails.
        connect(m_phoneRow, &SettingsRow::toggled, this, [this](bool on) {
            startDetached(
                _togglePhoneMute(on), QStringLiteral("DeviceManageSheet._togglePhoneMute"));
        });
    }
    m_desktopRow->setObjectName(QStringLiteral("peerMuteRow"));
    // Title and subtitle are set here rather than in the constructor list, because they need
    // `_brand()` from `m_peer`.
    m_desktopRow->setTitle(_brand() + QStringLiteral("静音"));
    m_desktopRow->setSubtitle(_brand() + QStringLiteral("不响提示音、不弹通知，消息照收"));
    connect(m_desktopRow, &SettingsRow::toggled, this, [this](bool on) {
        startDetached(
            _toggleDesktopMute(on), QStringLiteral("DeviceManageSheet._toggleDesktopMute"));
    });
    m_bothRow->setObjectName(QStringLiteral("bothMuteRow"));
    m_bothRow->setSubtitle(
        QStringLiteral("本机与") + _brand() + QStringLiteral("都不响不弹，消息照收"));
    connect(m_bothRow, &SettingsRow::toggled, this, [this](bool on) {
        startDetached(_toggleBothMute(on), QStringLiteral("DeviceManageSheet._toggleBothMute"));
    });
}

void DeviceManageSheet::buildActionRows()
{
    auto *lockSubtitle = textLabel(QStringLiteral("lockSubtitle"), VeyRole::Secondary);
    // `m_locked` never changes while the sheet is open, so the subtitle is written once.
    lockSubtitle->setText(lockActionSubtitle(m_locked, _brand()));
    m_lockSpinner->setDiameter(VeyKitMetrics::standard().spinnerSmall);
    auto *lockTrailing = new QWidget;
    auto *lockTrailingLayout = new QHBoxLayout(lockTrailing);
    lockTrailingLayout->setContentsMargins(0, 0, 0, 0);
    lockTrailingLayout->addWidget(m_lockChevron);
    lockTrailingLayout->addWidget(m_lockSpinner);
    // The tap reads `m_locked` when it runs, choosing unlock or lock from it.
    m_lockRow = actionRow(QStringLiteral("lockRow"), m_lockIcon, m_lockTitle, lockSubtitle,
        lockTrailing,
        [this] { startDetached(_toggleLock(), QStringLiteral("DeviceManageSheet._toggleLock")); });
    auto *logoutTitle = textLabel(QStringLiteral("logoutTitle"), VeyRole::Body);
    logoutTitle->setText(QStringLiteral("退出电脑端登录"));
    // Keeps the sign-out title in the theme's error colour, and follows theme changes.
    followWarningColor(logoutTitle);
    auto *logoutSubtitle = textLabel(QStringLiteral("logoutSubtitle"), VeyRole::Secondary);
    logoutSubtitle->setText(QStringLiteral("点一下电脑端就全部退出，要重新输密码才能回来"));
    m_logoutRow = actionRow(QStringLiteral("logoutRow"), m_logoutIcon, logoutTitle, logoutSubtitle,
        new QWidget, [this] {
            startDetached(_logoutDesktop(), QStringLiteral("DeviceManageSheet._logoutDesktop"));
        });
}

SettingsRow *DeviceManageSheet::buildManageRow()
{
    auto *manageRow
        = new SettingsRow(QStringLiteral("登录设备管理"), SettingsRow::Trailing::Chevron);
    manageRow->setObjectName(QStringLiteral("manageRow"));
    manageRow->setIcon(KitIcon::Devices);
    connect(manageRow, &SettingsRow::clicked, this, [this] {
        // Closed without an answer first, so no notice follows.
        const std::function<void()> open = m_actions.openManagement;
        // The callback was copied to a local above, so calling it does not read `m_actions` after
        // `dismiss()`.
        dismiss();
        if (open)
            open();
    });
    return manageRow;
}

QRect DeviceManageSheet::panelGeometry() const
{
    QRect panel = BottomSheet::panelGeometry();
    // Caps the panel at a share of the sheet's height. Example: height 800 gives a cap of 680; a
    // 700-tall panel with bottom 799 gets top 799 + 1 − 680 = 120, which is 680 rows.
    const int tallest = int(height() * kMaxHeightShare);
    if (panel.height() > tallest)
        panel.setTop(panel.bottom() + 1 - tallest);
    return panel;
}

QString DeviceManageSheet::_brand() const
{
    return deviceBrandLabel(m_peer);
}

void DeviceManageSheet::applyLook()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const auto theme = VeyTheme::of(m_content);
    const int side = int(metrics.settingsRowIcon);
    const QColor peerColor = DeviceColors::state(m_content, m_peer.isOnline);
    // The peer icon is drawn at one and a half times the row icon size, in the online or offline
    // colour.
    m_icon->setPixmap(kitIcon(KitIcon::Desktop, peerColor).pixmap(QSize(side, side) * 3 / 2));
    m_lockIcon->setPixmap(kitIcon(m_locked ? KitIcon::Lock : KitIcon::LockOpen,
        m_locked ? theme->palette.error : DeviceColors::online(m_content))
                              .pixmap(QSize(side, side)));
    m_lockChevron->setPixmap(
        kitIcon(KitIcon::Chevron, IconRole::Muted, m_content).pixmap(QSize(side, side)));
    m_logoutIcon->setPixmap(
        kitIcon(KitIcon::SignOut, IconRole::Danger, m_content).pixmap(QSize(side, side)));
    // Applied only when locked; `m_locked` cannot change while the sheet is open, so no reset is
    // needed.
    if (m_locked)
        setTextColor(m_lockTitle, theme->palette.error);
}

void DeviceManageSheet::refresh()
{
    const auto setSwitch = [](SettingsRow *row, bool on) {
        // Blocks `toggled` while the switch is set from the flags, so refreshing never starts
        // another mute command.
        const QSignalBlocker quiet(row);
        row->setChecked(on);
    };
    if (m_phoneRow) {
        setSwitch(m_phoneRow, m_phoneMuted);
        m_phoneRow->setEnabled(!m_busy);
    }
    setSwitch(m_desktopRow, m_desktopMuted);
    // The "both" switch is on only when both flags are on. Example: phone off and desktop on shows
    // it off.
    setSwitch(m_bothRow, m_phoneMuted && m_desktopMuted);
    m_desktopRow->setEnabled(!m_busy);
    m_bothRow->setEnabled(!m_busy);
    // Every command row is disabled while one command runs, so a second cannot start until the
    // first answers.
    m_lockRow->setEnabled(!m_busy);
    m_logoutRow->setEnabled(!m_busy);
    m_lockTitle->setText(m_locked ? QStringLiteral("已锁定") : QStringLiteral("未锁定"));
    m_lockChevron->setVisible(!m_busy);
    m_lockSpinner->setVisible(m_busy);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // The error label may have shown or hidden, changing the content height, so the panel is
    // placed again.
    placePanel();
}

QCoro::Task<> DeviceManageSheet::_togglePhoneMute(bool muted)
{
    // Only the phone row calls this, and that row exists only with `m_self`; the guard covers a
    // missing self device.
    if (!m_self)
        co_return;
    QCoro::Task<> changing = changeMute(m_self->id, false, muted, true, false);
    co_await std::move(changing);
}

QCoro::Task<> DeviceManageSheet::_toggleDesktopMute(bool muted)
{
    return changeMute(m_peer.id, false, muted, false, true);
}

QCoro::Task<> DeviceManageSheet::_toggleBothMute(bool muted)
{
    // No device id with `allDevices` set mutes every device; both local flags move together.
    return changeMute(std::nullopt, true, muted, true, true);
}

QCoro::Task<> DeviceManageSheet::changeMute(
    std::optional<QString> deviceId, bool allDevices, bool muted, bool phone, bool desktop)
{
    // Guards against the sheet being deleted while the command is awaited.
    const QPointer<DeviceManageSheet> self(this);
    const bool phoneBefore = m_phoneMuted;
    const bool desktopBefore = m_desktopMuted;
    // Only the flags named move, ahead of the command, so the switches change at once.
    if (phone)
        m_phoneMuted = muted;
    if (desktop)
        m_desktopMuted = muted;
    m_error.reset();
    m_busy = true;
    refresh();
    QCoro::Task<std::optional<QString>> muting
        = commandOutcome(m_actions.setMute(std::move(deviceId), allDevices, muted));
    const std::optional<QString> error = co_await std::move(muting);
    // A sheet deleted or finished meanwhile is left untouched.
    if (!self || isFinished())
        co_return;
    m_busy = false;
    if (error) {
        // Both flags go back to their earlier values. Example: phone off and desktop on, "both"
        // turned on, then failure: the flags return to off and on.
        m_phoneMuted = phoneBefore;
        m_desktopMuted = desktopBefore;
        m_error = error;
    }
    refresh();
}

QCoro::Task<> DeviceManageSheet::_toggleLock()
{
    // Nothing moves ahead of the command here; the lock state changes only by closing the sheet.
    const QPointer<DeviceManageSheet> self(this);
    const bool wasLocked = m_locked;
    m_busy = true;
    m_error.reset();
    refresh();
    QCoro::Task<std::optional<QString>> command
        = commandOutcome(wasLocked ? m_actions.unlockPeer() : m_actions.lockPeer());
    const std::optional<QString> error = co_await std::move(command);
    if (!self || isFinished())
        co_return;
    if (!error) {
        // Success closes the sheet with the notice for the state now reached.
        finish(wasLocked
                ? QStringLiteral("已解锁，") + _brand() + QStringLiteral(" 可以继续使用")
                : QStringLiteral("已锁定，") + _brand() + QStringLiteral(" 现在看不到聊天内容"));
        co_return;
    }
    // On failure the rows come back and the error shows; `m_locked` keeps its value.
    m_busy = false;
    m_error = error;
    refresh();
}

QCoro::Task<> DeviceManageSheet::_logoutDesktop()
{
    const QPointer<DeviceManageSheet> self(this);
    QCoro::Task<std::optional<bool>> asking = confirmDeviceLogout(
        this, QStringLiteral("退出") + _brand() + QStringLiteral("登录"), m_peer.displayName);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Only an explicit confirm goes on; a cancel or a dismissal returns. The sheet is checked
    // again because it may have closed while the dialog was open.
    if (confirmed != std::optional(true) || !self || isFinished())
        co_return;
    m_busy = true;
    m_error.reset();
    refresh();
    QCoro::Task<std::optional<QString>> command = commandOutcome(m_actions.logoutPeer());
    const std::optional<QString> error = co_await std::move(command);
    if (!self || isFinished())
        co_return;
    // Success closes the sheet with the sign-out notice; otherwise the error shows, as in
    // `_toggleLock`.
    if (!error) {
        finish(QStringLiteral("已退出") + _brand());
        co_return;
    }
    m_busy = false;
    m_error = error;
    refresh();
}

QCoro::Task<> showDeviceManageSheet(const ScreenContext &context, QWidget *place)
{
    DeviceStore *devices = context.store->devices;
    // Only the first desktop among the other devices is offered; with none, nothing opens.
    const std::optional<DeviceModel> peer = firstDesktopPeer(devices->otherDevices());
    if (!peer)
        co_return;
    // Kept as a `QPointer` and checked after the await, since the page may go away while the sheet
    // is open.
    const QPointer<NoticeHost> notices = NoticeHost::of(place);
    DeviceSheetActions actions;
    // The id is captured by value, so the lambdas do not keep `peer` alive.
    const QString peerId = peer->id;
    actions.setMute = [devices](std::optional<QString> deviceId, bool allDevices, bool muted) {
        return devices->setDeviceMute(std::move(deviceId), allDevices, muted);
    };
    actions.lockPeer = [devices, peerId] { return devices->lockDevice(peerId); };
    actions.unlockPeer = [devices, peerId] { return devices->unlockDevice(peerId); };
    actions.logoutPeer = [devices, peerId] { return devices->remoteLogoutDevice(peerId); };
    actions.openManagement = [context] { pushPage(context, Route::DeviceManage); };
    auto *sheet = new DeviceManageSheet(*peer, devices->selfDevice(), std::move(actions));
    QCoro::Task<std::optional<QVariant>> opening = sheet->open(place);
    const std::optional<QVariant> answer = co_await std::move(opening);
    // A dismissal or the management route answers nothing, so no notice is shown.
    const QString text = answer ? answer->toString() : QString();
    if (!text.isEmpty() && notices)
        notices->showNotice(text);
}

} // namespace veyra
