/*
 * Wraps the screen stack and reacts to the device store. attach connects devicesChanged to
 * onStoreChanged. That updates the lock overlay at once, then, two queued hops later, runs
 * _maybeShowDialog, which shows the mute hint on a change and opens either the revoked dialog or
 * an unlock request page. m_showing keeps these to one at a time. While the overlay is up, side
 * windows and notices are held. keepDialogAboveOverlay lifts the gate's own dialog and what it
 * opened back over a newly opened overlay, and unlocking makes every reloadable page retry.
 */
#include "screens/root/device_lock_gate.h"

#include "providers/device_store.h"
#include "screens/devices/device_gate_hint_banner.h"
#include "screens/devices/device_lock_overlay.h"
#include "screens/devices/device_unlock_request_screen.h"
#include "screens/devices/full_screen_dialog.h"
#include "screens/page/server_step.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "theme/text_label.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/content_dialog.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"
#include "widgets/reloadable_page.h"
#include "widgets/side_windows.h"

#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>

namespace veyra {

// The banner is a child but not in the layout; _showHint and resizeEvent position it over the
// whole gate by hand.
DeviceLockGate::DeviceLockGate(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_banner(new DeviceGateHintBanner(this))
{
    setObjectName(QStringLiteral("deviceLockGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

DeviceLockGate::~DeviceLockGate()
{
    // A gate deleted while locked gives up its hold on side windows, so the hold is not left in
    // place.
    if (m_holding)
        SideWindows::release();
}

void DeviceLockGate::attach(const ScreenContext &context)
{
    // Drops connections to a previous context's device store so only the new one drives the gate.
    if (m_context.store->devices)
        disconnect(m_context.store->devices, nullptr, this, nullptr);
    m_context = context;
    // Without a device store the gate stays detached: the queued steps return early and the device
    // counts as unlocked.
    m_attached = m_context.store->devices != nullptr;
    if (!m_attached)
        return;
    connect(m_context.store->devices, &DeviceStore::devicesChanged, this,
        &DeviceLockGate::onStoreChanged);
    // Acts at once on a state that already exists at attach time, such as a locked device or a
    // pending request.
    onStoreChanged();
}

void DeviceLockGate::onStoreChanged()
{
    updateOverlay();
    // After the current frame, and the check itself after the next one: the pages that this
    // change redraws are in place before a dialog comes over them.
    QMetaObject::invokeMethod(this, &DeviceLockGate::_onStateChanged, Qt::QueuedConnection);
}

void DeviceLockGate::_onStateChanged()
{
    if (!m_attached)
        return;
    // The second queued hop; startDetached runs the coroutine without anyone awaiting it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            startDetached(_maybeShowDialog(), QStringLiteral("DeviceLockGate._maybeShowDialog"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> DeviceLockGate::_maybeShowDialog()
{
    // Checked again because attach may have detached the gate between the queued hops.
    if (!m_attached)
        co_return;
    // The mute hint is checked on every pass, even while a dialog is open; only opening a new
    // dialog waits for m_showing.
    _maybeHintMute();
    if (m_showing || !m_context.program->navigator)
        co_return;
    const DeviceStore &devices = *m_context.store->devices;
    const std::optional<QString> &revoked = devices.revokedMessage();
    // A sign-out takes precedence over a pending request in the same pass; an empty message counts
    // as none.
    if (revoked && !revoked->isEmpty()) {
        co_await showRevokedDialog(*revoked);
        co_return;
    }
    if (const std::optional<UnlockRequestModel> &prompt = devices.pendingUnlockPrompt())
        co_await showUnlockPrompt(*prompt);
}

QCoro::Task<> DeviceLockGate::showRevokedDialog(QString text)
{
    // After each co_await the gate may have been deleted, so no member is touched once self is
    // null.
    const QPointer<DeviceLockGate> self(this);
    m_showing = true;
    try {
        auto *content = new VeyTextLabel(text);
        content->setObjectName(QStringLiteral("revokedText"));
        auto *dialog = new ContentDialog(QStringLiteral("已退出登录"), content);
        dialog->setObjectName(QStringLiteral("revokedDialog"));
        // Not dismissible and with a single answer, so the only way on is the acknowledgement and
        // the restart at the sign-in route.
        dialog->setDismissible(false);
        dialog->addAnswerButton(QStringLiteral("知道了"), DialogOverlay::ButtonKind::Primary,
            QStringLiteral("revokedOkButton"), true);
        m_dialog = dialog;
        QCoro::Task<std::optional<QVariant>> shown = dialog->open(m_context.program->navigator);
        co_await std::move(shown);
        if (!self)
            co_return;
        co_await m_context.store->session.acknowledgeRevocation();
        if (!self)
            co_return;
        m_showing = false;
        restartAt(m_context, Route::Login);
    } catch (...) {
        // Clears the flag so later store changes can open a dialog again, then rethrows to the
        // detached runner.
        if (self)
            m_showing = false;
        throw;
    }
}

QCoro::Task<> DeviceLockGate::showUnlockPrompt(UnlockRequestModel request)
{
    const QPointer<DeviceLockGate> self(this);
    m_showing = true;
    try {
        DeviceStore *devices = m_context.store->devices;
        const QString requestId = request.id;
        // The answer callback captures the store and the request id, not the gate.
        auto *page = new DeviceUnlockRequestScreen(
            std::move(request), [devices, requestId](bool approve, std::optional<QString> reason) {
                return commandOutcome(
                    devices->resolveUnlockRequest(requestId, approve, std::move(reason)));
            });
        // The starting value; updateOverlay keeps it current while the page exists.
        page->setThisDeviceLocked(m_context.store->devices->isLocked());
        m_unlockPage = page;
        auto *dialog = new FullScreenDialog(page);
        m_dialog = dialog;
        QCoro::Task<std::optional<QVariant>> shown = dialog->open(m_context.program->navigator);
        const std::optional<QVariant> answer = co_await std::move(shown);
        if (!self)
            co_return;
        // No answer means the page was closed without a decision.
        m_showing = false;
        // An answer has already cleared the prompt and reloaded the devices.
        if (!answer)
            m_context.store->devices->dismissUnlockPrompt();
    } catch (...) {
        if (self)
            m_showing = false;
        throw;
    }
}

void DeviceLockGate::_maybeHintMute()
{
    const bool muted = m_context.store->devices->isMuted();
    // The first call only records the flag. Later calls show a hint only on a change, for example
    // false then true shows the muted text.
    const std::optional<bool> last = std::exchange(m_lastMuted, muted);
    if (!last || *last == muted)
        return;
    _showHint(muted ? QStringLiteral("手机端把这台电脑设成了静音：消息照收，但不响提示音、不弹通知")
                    : QStringLiteral("已取消静音：新消息会正常响提示音与弹通知"));
}

void DeviceLockGate::_showHint(const QString &text)
{
    // Drops the previous hint's timer before starting a new one that hides the banner after
    // kHintDuration, 5000 ms.
    m_hintTimer.reset();
    m_hint = text;
    m_banner->setText(text);
    m_banner->placeIn(rect());
    m_banner->show();
    m_banner->raise();
    m_hintTimer = m_context.program->clock->singleShot(kHintDuration, [this] {
        m_hint.reset();
        m_banner->hide();
    });
}

void DeviceLockGate::updateOverlay()
{
    // A detached gate is always treated as unlocked.
    const bool locked = m_attached && m_context.store->devices->isLocked();
    if (m_unlockPage)
        m_unlockPage->setThisDeviceLocked(locked);
    // Focus is taken before the overlay opens and grabs the keyboard, so it can be handed back
    // afterwards.
    if (locked && !m_overlay && m_context.program->navigator) {
        QWidget *focus = QApplication::focusWidget();
        holdOutside(true);
        auto *overlay = new DeviceLockOverlay(*m_context.store->devices);
        m_overlay = overlay;
        // The overlay's task is kept but not awaited; the overlay stays until the unlock branch
        // dismisses it.
        const QCoro::Task<std::optional<QVariant>> unawaited
            = overlay->open(m_context.program->navigator);
        keepDialogAboveOverlay(focus);
    } else if (!locked && m_overlay) {
        m_overlay->dismiss();
        m_overlay = nullptr;
        holdOutside(false);
        // Whatever a page, or a list inside one, asked for while locked was refused.
        // A reload may rebuild a page's parts at once: those gone meanwhile are passed over.
        QList<QPointer<QWidget>> parts;
        // QPointers are gathered first because reloadFailed may rebuild a page and delete parts
        // still to be visited; a deleted one casts to null and is skipped.
        for (QWidget *page : m_context.program->navigator->pages()) {
            parts.append(page);
            for (QWidget *part : page->findChildren<QWidget *>())
                parts.append(part);
        }
        for (const QPointer<QWidget> &part : std::as_const(parts)) {
            if (auto *reloadable = dynamic_cast<ReloadablePage *>(part.data()))
                reloadable->reloadFailed();
        }
    }
}

void DeviceLockGate::holdOutside(bool held)
{
    // hold and release run only on a real change, so they stay paired; the notices are set on
    // every call.
    if (held != m_holding) {
        m_holding = held;
        if (held)
            SideWindows::hold();
        else
            SideWindows::release();
    }
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->setHeld(held);
}

void DeviceLockGate::keepDialogAboveOverlay(QWidget *focusBefore)
{
    // Nothing needs lifting when the gate has no open dialog.
    if (!m_dialog || m_dialog->isFinished())
        return;
    // The gate's dialog and what was opened over it (a prompt of the request page) are laid on
    // top again in their order; the keyboard goes back to where it was among them.
    OverlayLayer *layer = m_context.program->navigator->overlay();
    QList<QWidget *> lifted = layer->overlays();
    const qsizetype from = lifted.indexOf(m_dialog.data());
    if (from < 0)
        return;
    // With overlays [A, dialog D, prompt P, lock L], this leaves [D, P, L]; removing L and adding
    // D then P again puts both above L in their order.
    lifted = lifted.mid(from);
    lifted.removeAll(m_overlay.data());
    for (QWidget *overlay : std::as_const(lifted))
        layer->add(overlay);
    const bool focusAmongThem = focusBefore
        && std::any_of(lifted.cbegin(), lifted.cend(),
            [focusBefore](const QWidget *overlay) { return overlay->isAncestorOf(focusBefore); });
    // The keyboard goes back to the earlier widget if it lies inside a lifted overlay, otherwise
    // to the topmost lifted one.
    if (focusAmongThem)
        focusBefore->setFocus(Qt::PopupFocusReason);
    else
        lifted.constLast()->setFocus(Qt::PopupFocusReason);
}

void DeviceLockGate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the hint banner fitted to the gate's new size.
    m_banner->placeIn(rect());
}

} // namespace veyra
