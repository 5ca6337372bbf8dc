#pragma once

#include "models/device_model.h"
#include "widgets/bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLayout;

namespace veyra {

class SettingsRow;
class Spinner;
class TapRow;
struct ScreenContext;

// What the device sheet does through the store. Each command answers none on success, else the
// text to show.
struct DeviceSheetActions
{
    std::function<QCoro::Task<std::optional<QString>>(
        std::optional<QString> deviceId, bool allDevices, bool muted)>
        setMute;
    std::function<QCoro::Task<std::optional<QString>>()> lockPeer;
    std::function<QCoro::Task<std::optional<QString>>()> unlockPeer;
    std::function<QCoro::Task<std::optional<QString>>()> logoutPeer;
    std::function<void()> openManagement;
};

// The sheet for the account's other desktop, the peer: mute this computer, the peer or both, lock
// or unlock the peer, sign it out, or go to the device management page. Its switches move at once
// and move back when the command fails; they start from the store as it was when the sheet opened
// and follow only the sheet's own commands. Answers the notice for the page below, or none.
class DeviceManageSheet : public BottomSheet
{
    Q_OBJECT

public:
    static constexpr double kMaxHeightShare = 0.85;

    DeviceManageSheet(DeviceModel peer, std::optional<DeviceModel> selfDevice,
        DeviceSheetActions actions, QWidget *parent = nullptr);

protected:
    QRect panelGeometry() const override;

private:
    DeviceManageSheet(QWidget *content, DeviceModel peer, std::optional<DeviceModel> selfDevice,
        DeviceSheetActions actions, QWidget *parent);

    QCoro::Task<> _togglePhoneMute(bool muted);
    QCoro::Task<> _toggleDesktopMute(bool muted);
    QCoro::Task<> _toggleBothMute(bool muted);
    // Moves the flags named at once, sends the mute, and moves them back when it failed.
    QCoro::Task<> changeMute(
        std::optional<QString> deviceId, bool allDevices, bool muted, bool phone, bool desktop);
    QCoro::Task<> _toggleLock();
    QCoro::Task<> _logoutDesktop();
    QString _brand() const;
    void refresh();
    QLayout *buildHeader();
    void buildMuteRows();
    void buildActionRows();
    SettingsRow *buildManageRow();
    void applyLook();

    QWidget *m_content;
    DeviceModel m_peer;
    std::optional<DeviceModel> m_self;
    DeviceSheetActions m_actions;
    bool m_phoneMuted;
    bool m_desktopMuted;
    bool m_locked;
    bool m_busy = false;
    std::optional<QString> m_error;
    QLabel *m_icon;
    QLabel *m_errorLabel;
    SettingsRow *m_phoneRow = nullptr;
    SettingsRow *m_desktopRow;
    SettingsRow *m_bothRow;
    TapRow *m_lockRow;
    QLabel *m_lockIcon;
    QLabel *m_lockTitle;
    QLabel *m_lockChevron;
    Spinner *m_lockSpinner;
    TapRow *m_logoutRow;
    QLabel *m_logoutIcon;
};

// Opens the sheet for the store's desktop peer from `place`, and shows its answer as a notice on
// the page there. Does nothing when the account has no other desktop.
QCoro::Task<> showDeviceManageSheet(const ScreenContext &context, QWidget *place);

} // namespace veyra
