#pragma once

#include "models/device_model.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace veyra {

class ClockTimer;
class DeviceGateHintBanner;
class DeviceUnlockRequestScreen;
class DeviceLockOverlay;
class ModalOverlay;

// Wraps the whole screen stack and watches this device's state in the store. While the device is
// locked an opaque overlay covers every page and every page's dialog; a change of its muted flag
// shows a hint for a few seconds above everything; a sign-out from elsewhere shows its dialog and
// returns to the sign-in page; another device's unlock request opens the page that answers it.
// The gate's own dialog and page, and what they open, lie above the lock overlay, so a locked
// device can still be signed out; the request page of another device offers no decision while this
// one is locked. At most one of them is open at a time. While locked, no popup or file dialog stays
// open and no page's notice shows; once free again, the pages load what the lock refused.
class DeviceLockGate : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kHintDuration { 5000 };

    // Takes `child` (the root navigator) and lets it fill the gate.
    explicit DeviceLockGate(QWidget *child, QWidget *parent = nullptr);
    ~DeviceLockGate() override;

    // Starts watching the context's store; what the gate opens goes to the context's navigator.
    void attach(const ScreenContext &context);

    // The hint on show, or none.
    const std::optional<QString> &hintText() const { return m_hint; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onStoreChanged();
    void _onStateChanged();
    QCoro::Task<> _maybeShowDialog();
    QCoro::Task<> showRevokedDialog(QString text);
    QCoro::Task<> showUnlockPrompt(UnlockRequestModel request);
    void _maybeHintMute();
    void _showHint(const QString &text);
    // Puts the lock overlay up or takes it down as the store's record of this device says.
    void updateOverlay();
    // What covers the window besides the overlay: side windows and the pages' notices.
    void holdOutside(bool held);
    // `focusBefore`: where the keyboard was before the lock overlay took it.
    void keepDialogAboveOverlay(QWidget *focusBefore);

    QWidget *m_child;
    ScreenContext m_context;
    bool m_attached = false;
    bool m_showing = false;
    std::optional<bool> m_lastMuted;
    std::optional<QString> m_hint;
    std::unique_ptr<ClockTimer> m_hintTimer;
    DeviceGateHintBanner *m_banner;
    QPointer<DeviceLockOverlay> m_overlay;
    // The gate's own sign-out dialog or unlock request page while it is open.
    QPointer<ModalOverlay> m_dialog;
    QPointer<DeviceUnlockRequestScreen> m_unlockPage;
    bool m_holding = false;
};

} // namespace veyra
