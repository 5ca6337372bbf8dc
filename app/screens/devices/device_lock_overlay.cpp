/*
 * A full-window cover that cannot be dismissed, holding one centered, scrollable column. The
 * column shows a lock icon, a title, the lock reason, the last rejection, a bounded note field
 * with its counter, a request button, a status line and a footnote. refresh rewrites every text
 * and visibility from the DeviceStore and from the overlay's own m_sending and m_status. It runs
 * once at construction, on every note edit and on each devicesChanged signal. The button, or
 * Return in the note field, starts _submit, which sends the unlock request with the trimmed note
 * and records the outcome in m_status.
 */
#include "screens/devices/device_lock_overlay.h"

#include "models/device_model.h"
#include "providers/device_store.h"
#include "screens/devices/device_widgets.h"
#include "screens/page/server_step.h"
#include "theme/kit_metrics.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/kit_icons.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veyra {

DeviceLockOverlay::DeviceLockOverlay(DeviceStore &devices, QWidget *parent)
    : ModalOverlay(parent)
    , m_devices(devices)
    , m_icon(new QLabel)
    , m_reason(new VeyTextLabel)
    , m_rejectBox(new QWidget)
    , m_rejectText(new VeyTextLabel)
    , m_note(new LineField(UnlockRequestModel::kNoteMaxUnits))
    , m_counter(new QLabel)
    , m_request(new QPushButton)
    , m_statusLabel(new VeyTextLabel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("deviceLockOverlay"));
    // Only the end of the lock removes it.
    setDismissible(false);

    m_icon->setObjectName(QStringLiteral("lockOverlayIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("此设备已被手机端锁定"));
    title->setObjectName(QStringLiteral("lockOverlayTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    VeyTheme::setRole(title, VeyRole::Headline);
    m_reason->setObjectName(QStringLiteral("lockOverlayReason"));
    VeyTheme::setRole(m_reason, VeyRole::Secondary);
    m_rejectBox->setObjectName(QStringLiteral("lockOverlayRejectBox"));
    m_rejectText->setObjectName(QStringLiteral("lockOverlayRejectText"));
    VeyTheme::setRole(m_rejectText, VeyRole::Body);
    auto *rejectLayout = new QVBoxLayout(m_rejectBox);
    rejectLayout->addWidget(m_rejectText);
    // Above the field rather than in it: a placeholder cannot wrap, and this one is longer than
    // the column is wide.
    auto *noteHint
        = new VeyTextLabel(QStringLiteral("给运营者留句话（可不填），例如：我在开会需要继续用"));
    // The hint is its own wrapping label above the field rather than a placeholder.
    noteHint->setObjectName(QStringLiteral("lockOverlayNoteHint"));
    VeyTheme::setRole(noteHint, VeyRole::Secondary);
    m_note->setObjectName(QStringLiteral("lockOverlayNote"));
    // The hint text also serves as the field's accessible name, since the field shows no
    // placeholder.
    m_note->setAccessibleName(noteHint->text());
    // The field carries two limits: the unit limit passed to its constructor and this character
    // limit. The counter below shows the field's own counterText.
    m_note->setCharacterBound(UnlockRequestModel::kNoteMaxLength);
    m_counter->setObjectName(QStringLiteral("lockOverlayCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    VeyTheme::setRole(m_counter, VeyRole::Secondary);
    m_request->setObjectName(QStringLiteral("lockOverlayRequest"));
    m_statusLabel->setObjectName(QStringLiteral("lockOverlayStatus"));
    VeyTheme::setRole(m_statusLabel, VeyRole::Secondary);
    auto *footnote = new VeyTextLabel(
        QStringLiteral("运营者手机端：消息列表最顶上那条「Windows端Veyra已登录」里可以解锁"));
    footnote->setObjectName(QStringLiteral("lockOverlayFootnote"));
    VeyTheme::setRole(footnote, VeyRole::Secondary);

    auto *column = new QWidget;
    // The column's width is capped, and the scroll area centers it inside the full-window panel.
    column->setMaximumWidth(int(DeviceMetrics::lockColumnMaxWidth));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(int(metrics.compactGap));
    columnLayout->addWidget(m_icon);
    columnLayout->addWidget(title);
    columnLayout->addWidget(m_reason);
    columnLayout->addWidget(m_rejectBox);
    columnLayout->addWidget(noteHint);
    columnLayout->addWidget(m_note);
    columnLayout->addWidget(m_counter);
    columnLayout->addWidget(m_request);
    columnLayout->addWidget(m_statusLabel);
    columnLayout->addWidget(footnote);
    QScrollArea *scroll
        = columnScroll(column, Qt::AlignCenter, QStringLiteral("lockOverlayScroll"));
    setPanel(scroll);

    connect(m_note, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Return goes through the button click, so it passes the same sending check as a mouse press.
    connect(m_note, &QLineEdit::returnPressed, m_request, &QPushButton::click);
    connect(m_request, &QPushButton::clicked, this, [this] {
        // A second submission is ignored while one is in flight. refresh also disables the button
        // while m_sending is set.
        if (!m_sending)
            startDetached(_submit(), QStringLiteral("DeviceLockOverlay._submit"));
    });
    connect(&m_devices, &DeviceStore::devicesChanged, this, &DeviceLockOverlay::refresh);
    followLook(this, &DeviceLockOverlay::applyLook);
    refresh();
}

QWidget *DeviceLockOverlay::initialFocus() const
{
    return m_note;
}

void DeviceLockOverlay::paintEvent(QPaintEvent *)
{
    // Opaque: nothing beneath may show through.
    QPainter painter(this);
    painter.fillRect(rect(), VeyTheme::of(this)->palette.pageBackground);
}

void DeviceLockOverlay::applyLook()
{
    const int side = int(DeviceMetrics::headIcon);
    m_icon->setPixmap(kitIcon(KitIcon::Lock, DeviceColors::lock(this)).pixmap(QSize(side, side)));
    m_request->setIcon(kitIcon(KitIcon::LockOpen, IconRole::OnAccent, this));
    setBoxColor(m_rejectBox, DeviceColors::lockTint(this));
}

void DeviceLockOverlay::refresh()
{
    const DeviceStore &devices = m_devices;
    const std::optional<DeviceModel> &self = devices.selfDevice();
    // When the store has no own device, no lock reason or an empty reason, the fixed default text
    // is shown instead.
    const QString reason = self && self->lockReason && !self->lockReason->isEmpty()
        ? *self->lockReason
        : QStringLiteral("运营者从手机端锁定了这台设备");
    m_reason->setText(reason);
    const std::optional<QString> &rejected = devices.unlockRejectReason();
    m_rejectBox->setVisible(rejected.has_value());
    // The rejection text is written even while the box is hidden. The box's visibility alone
    // decides whether it shows.
    m_rejectText->setText(QStringLiteral("上次申请被拒绝：") + rejected.value_or(QString()));
    m_counter->setText(m_note->counterText());
    m_request->setText(m_sending ? QStringLiteral("发送中…") : QStringLiteral("申请解锁"));
    m_request->setEnabled(!m_sending);
    m_statusLabel->setText(m_status.value_or(QString()));
    // The status line is hidden whenever a rejection is on record, so after a send and a later
    // rejection, only the rejection box remains.
    m_statusLabel->setVisible(m_status.has_value() && !rejected);
}

QCoro::Task<> DeviceLockOverlay::_submit()
{
    // The guard pointer lets the coroutine notice that the overlay was destroyed while it waited.
    const QPointer<DeviceLockOverlay> self(this);
    m_sending = true;
    // Refreshing before the await shows the sending label and disables the button for the whole
    // request.
    refresh();
    const QString typed = m_note->text().trimmed();
    // A note that is empty or only whitespace becomes no note at all rather than an empty string.
    const std::optional<QString> note = typed.isEmpty() ? std::nullopt : std::optional(typed);
    QCoro::Task<std::optional<QString>> asking = commandOutcome(m_devices.requestUnlock(note));
    const std::optional<QString> error = co_await std::move(asking);
    // If the overlay is gone, or isFinished reports true, nothing is touched after the wait.
    if (!self || isFinished())
        co_return;
    m_sending = false;
    // commandOutcome yields an error text on failure. No error means the request was sent, and the
    // waiting message is shown instead.
    m_status = error.value_or(QStringLiteral("已发送给手机端，等待批准…"));
    refresh();
}

} // namespace veyra
