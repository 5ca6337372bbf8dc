#pragma once

#include "models/device_model.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace veyra {

class VeyTextLabel;

// Lets the user approve or reject another device's request to be unlocked. The decision goes to a
// callback; the page closes with true after an approval, false after a rejection, and without an
// answer when the user goes back. It may lie in the page stack or in a FullScreenDialog.
class DeviceUnlockRequestScreen : public QWidget
{
    Q_OBJECT

public:
    // Answers none once the decision is taken, else the text to show.
    using Decision = std::function<QCoro::Task<std::optional<QString>>(
        bool approve, std::optional<QString> reason)>;

    DeviceUnlockRequestScreen(
        UnlockRequestModel request, Decision onDecision, QWidget *parent = nullptr);
    // Opened by name: the arguments requestId, deviceId, deviceName, deviceType and note; the
    // decision goes to the store.
    DeviceUnlockRequestScreen(const ScreenContext &context, const QVariantMap &arguments);

    // A device that is locked itself may not free another: while it is, the page offers no
    // decision and says why.
    void setThisDeviceLocked(bool locked);

private:
    QCoro::Task<> _approve();
    QCoro::Task<> _reject();
    // Sends the decision and closes on success.
    QCoro::Task<> decide(bool approve, std::optional<QString> reason);
    void setBusy(bool busy);
    void showError(const std::optional<QString> &error);
    // Closes the page wherever it lies; an invalid answer closes it without one.
    void closeWith(const QVariant &answer);
    void applyLook();

    UnlockRequestModel m_request;
    Decision m_onDecision;
    bool m_busy = false;
    bool m_locked = false;
    QLabel *m_icon;
    QLabel *m_error;
    QLabel *m_lockedNote;
    QWidget *m_noteBox;
    QPushButton *m_approve;
    QPushButton *m_reject;
};

} // namespace veyra
