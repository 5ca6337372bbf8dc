#pragma once

#include "models/device_model.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace veyra {

class PageFrame;

// Lists every signed-in device of the account: rename and mute any of them, lock, unlock or sign
// out the others; answers the open unlock requests; mutes every device at once. All state is the
// store's and every command goes through it; each ends with a notice.
class DeviceManageScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceManageScreen(const ScreenContext &context, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }

private:
    QCoro::Task<> _refresh();
    // Builds the list again from the store.
    void rebuild();
    QWidget *deviceTile(const DeviceModel &device, const QDateTime &now);
    QWidget *unlockRequestTile(const UnlockRequestModel &request);
    QWidget *muteAllTile();

    QCoro::Task<> openMenu(DeviceModel device, QPoint at);
    QCoro::Task<> rename(DeviceModel device);
    QCoro::Task<> toggleMute(DeviceModel device);
    QCoro::Task<> lock(DeviceModel device);
    QCoro::Task<> unlock(DeviceModel device);
    QCoro::Task<> logout(DeviceModel device);
    QCoro::Task<> approve(UnlockRequestModel request);
    QCoro::Task<> reject(UnlockRequestModel request);
    QCoro::Task<> muteAll(bool muted);
    QCoro::Task<std::optional<QString>> _askName(QString current);

    ScreenContext m_context;
    bool m_loading = true;
    std::optional<QString> m_error;
    PageFrame *m_frame;
    QToolButton *m_refreshButton;
};

} // namespace veyra
