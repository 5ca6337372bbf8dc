/*
 * Builds the page that answers another device's unlock request: an app bar, icon, heading,
 * explanation and the desktop's note in a scroll column, with a locked note and the approve and
 * reject buttons in the footer. Each button starts a detached coroutine. Reject first asks for a
 * reason, and both paths end in decide, which runs the Decision callback while the buttons are
 * busy. On success decide closes the page with the approve flag; otherwise it shows the returned
 * text. m_busy and m_locked are kept together so that setBusy and setThisDeviceLocked always agree
 * on which buttons are usable.
 */
#include "screens/devices/device_unlock_request_screen.h"

#include "providers/device_labels.h"
#include "providers/device_store.h"
#include "screens/devices/device_rules.h"
#include "screens/devices/device_widgets.h"
#include "screens/devices/full_screen_dialog.h"
#include "screens/page/server_step.h"
#include "screens/root/store_access.h"
#include "theme/kit_metrics.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Missing keys give empty strings, deviceType falls back to "unknown", and note is only assigned
// when the key is present, so an absent note keeps the model's default.
UnlockRequestModel requestOf(const QVariantMap &arguments)
{
    UnlockRequestModel request;
    request.id = arguments.value(QStringLiteral("requestId")).toString();
    request.deviceId = arguments.value(QStringLiteral("deviceId")).toString();
    request.deviceName = arguments.value(QStringLiteral("deviceName")).toString();
    request.deviceType
        = arguments.value(QStringLiteral("deviceType"), QStringLiteral("unknown")).toString();
    if (arguments.contains(QStringLiteral("note")))
        request.note = arguments.value(QStringLiteral("note")).toString();
    return request;
}

} // namespace

// The callback captures the store pointer and the request id by value, so it does not reach back
// into the screen; commandOutcome turns the store's result into the Decision's answer.
DeviceUnlockRequestScreen::DeviceUnlockRequestScreen(
    const ScreenContext &context, const QVariantMap &arguments)
    : DeviceUnlockRequestScreen(requestOf(arguments),
        [devices = context.store->devices,
            id = arguments.value(QStringLiteral("requestId")).toString()](
            bool approve, std::optional<QString> reason) {
            return commandOutcome(devices->resolveUnlockRequest(id, approve, std::move(reason)));
        })
{ }

DeviceUnlockRequestScreen::DeviceUnlockRequestScreen(
    UnlockRequestModel request, Decision onDecision, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_onDecision(std::move(onDecision))
    , m_icon(new QLabel)
    , m_error(new QLabel)
    , m_lockedNote(
          new QLabel(QStringLiteral("这台电脑也被锁定了，解锁后才能批准或拒绝其他设备的申请")))
    , m_noteBox(new QWidget)
    , m_approve(new QPushButton(QStringLiteral("解锁")))
    , m_reject(new QPushButton(QStringLiteral("拒绝")))
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("deviceUnlockRequestScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    setAttribute(Qt::WA_StyledBackground);
    const QString title = unlockRequestPageTitle(m_request);
    auto *bar = new AppBar(title);
    // An empty QVariant is invalid, so going back closes the page without an answer.
    connect(bar, &AppBar::backRequested, this, [this] { closeWith({}); });

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("unlockRequestHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    VeyTheme::setRole(heading, VeyRole::Headline);
    // The requesting device's name is shown inside corner brackets within the explanation.
    auto *text = new VeyTextLabel(QStringLiteral("「") + m_request.deviceName
        + QStringLiteral("」请求继续使用这台设备的Veyra。\n"
                         "解锁后它马上就能接着用；不解锁它就一直是锁定状态。"));
    text->setObjectName(QStringLiteral("unlockRequestText"));
    VeyTheme::setRole(text, VeyRole::Body);
    m_noteBox->setObjectName(QStringLiteral("unlockRequestNoteBox"));
    auto *note
        = new VeyTextLabel(QStringLiteral("电脑端的说明：") + unlockRequestNote(m_request.note));
    note->setObjectName(QStringLiteral("unlockRequestNote"));
    VeyTheme::setRole(note, VeyRole::Body);
    auto *noteLayout = new QVBoxLayout(m_noteBox);
    noteLayout->addWidget(note);
    m_icon->setObjectName(QStringLiteral("unlockRequestIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_error->setObjectName(QStringLiteral("unlockRequestError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    VeyTheme::setRole(m_error, VeyRole::Error);
    // Hidden until showError gets a text.
    m_error->hide();
    m_lockedNote->setObjectName(QStringLiteral("unlockRequestLockedNote"));
    m_lockedNote->setTextFormat(Qt::PlainText);
    m_lockedNote->setWordWrap(true);
    m_lockedNote->setAlignment(Qt::AlignCenter);
    VeyTheme::setRole(m_lockedNote, VeyRole::Secondary);
    // Shown only by setThisDeviceLocked(true).
    m_lockedNote->hide();

    auto *column = new QWidget;
    column->setMaximumWidth(int(metrics.formColumnWidth));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(int(metrics.pageGap));
    columnLayout->addWidget(m_icon);
    columnLayout->addWidget(heading);
    columnLayout->addWidget(text);
    columnLayout->addWidget(m_noteBox);
    columnLayout->addWidget(m_error);
    // The stretch keeps the content at the top when the page is taller than it.
    columnLayout->addStretch(1);
    QScrollArea *scroll = columnScroll(
        column, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("unlockRequestBody"));

    m_approve->setObjectName(QStringLiteral("approveButton"));
    m_reject->setObjectName(QStringLiteral("rejectButton"));
    VeyTheme::setRole(m_reject, VeyRole::TextButton);
    followWarningColor(m_reject);
    auto *actions = new QWidget;
    actions->setMaximumWidth(int(metrics.formColumnWidth));
    auto *actionsLayout = new QVBoxLayout(actions);
    actionsLayout->setSpacing(int(metrics.compactGap));
    actionsLayout->addWidget(m_lockedNote);
    actionsLayout->addWidget(m_approve);
    actionsLayout->addWidget(m_reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    // A stretch factor of formColumnWidth against 1 on each side gives the actions nearly all the
    // spare width up to their maximum, and centres them beyond that.
    foot->addWidget(actions, int(metrics.formColumnWidth));
    foot->addStretch(1);
    layout->addLayout(foot);

    // A clicked slot cannot await, so the coroutine runs detached under a name used when reporting
    // its errors.
    connect(m_approve, &QPushButton::clicked, this, [this] {
        startDetached(_approve(), QStringLiteral("DeviceUnlockRequestScreen._approve"));
    });
    connect(m_reject, &QPushButton::clicked, this,
        [this] { startDetached(_reject(), QStringLiteral("DeviceUnlockRequestScreen._reject")); });
    // applyLook is rerun whenever the look changes, so the icon and note box follow the theme.
    followLook(this, &DeviceUnlockRequestScreen::applyLook);
}

void DeviceUnlockRequestScreen::applyLook()
{
    const auto theme = VeyTheme::of(this);
    const int side = int(DeviceMetrics::headIcon);
    m_icon->setPixmap(kitIcon(KitIcon::Desktop, IconRole::Accent, this).pixmap(QSize(side, side)));
    // setBoxColor styles by object name, which is why m_noteBox was given one in the constructor.
    setBoxColor(m_noteBox, theme->palette.inputFill);
}

QCoro::Task<> DeviceUnlockRequestScreen::_approve()
{
    co_await decide(true, std::nullopt);
}

QCoro::Task<> DeviceUnlockRequestScreen::_reject()
{
    const StillShown shown(this);
    const std::optional<QString> reason = co_await askRejectReason(this);
    // The device may have been locked while the reason was asked for.
    if (!reason || !shown || m_locked)
        co_return;
    co_await decide(false, reason);
}

QCoro::Task<> DeviceUnlockRequestScreen::decide(bool approve, std::optional<QString> reason)
{
    const StillShown shown(this);
    // Buttons are disabled and any earlier error is cleared before the callback is awaited, so a
    // second click cannot send another decision.
    setBusy(true);
    showError(std::nullopt);
    QCoro::Task<std::optional<QString>> deciding = m_onDecision(approve, std::move(reason));
    const std::optional<QString> error = co_await std::move(deciding);
    // After the await the page may have been destroyed; members are touched only when it is still
    // shown.
    if (!shown)
        co_return;
    if (!error) {
        // A bool wraps into a valid QVariant, so the dialog finishes or the navigator pops with
        // true or false.
        closeWith(approve);
        co_return;
    }
    // On failure the buttons are enabled again, unless the device is locked, and the returned text
    // is shown.
    setBusy(false);
    showError(error);
}

void DeviceUnlockRequestScreen::setBusy(bool busy)
{
    m_busy = busy;
    // A button is usable only when the page is neither busy nor locked, so both calls always feed
    // this one rule.
    m_approve->setEnabled(!busy && !m_locked);
    m_reject->setEnabled(!busy && !m_locked);
    // Only the approve button's label shows progress; the reject label stays as it is.
    m_approve->setText(busy ? QStringLiteral("处理中…") : QStringLiteral("解锁"));
}

void DeviceUnlockRequestScreen::setThisDeviceLocked(bool locked)
{
    m_locked = locked;
    m_approve->setVisible(!locked);
    m_reject->setVisible(!locked);
    m_lockedNote->setVisible(locked);
    // This re-runs the enable rule under the new lock state without changing the busy flag.
    setBusy(m_busy);
}

void DeviceUnlockRequestScreen::showError(const std::optional<QString> &error)
{
    // No error clears the text and hides the label.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void DeviceUnlockRequestScreen::closeWith(const QVariant &answer)
{
    // Inside a full-screen dialog, the dialog is closed instead of the page stack, finishing with
    // the answer or dismissing it without one.
    if (FullScreenDialog *dialog = FullScreenDialog::of(this)) {
        if (answer.isValid())
            dialog->finish(answer);
        else
            dialog->dismiss();
        return;
    }
    Navigator *navigator = Navigator::of(this);
    // The navigator pops only when this page is on top, so a page pushed over it is never closed
    // in its place.
    if (navigator && navigator->currentPage() == this)
        navigator->pop(answer);
}

} // namespace veyra
