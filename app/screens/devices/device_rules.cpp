/*
 * Holds what the device pages share. It builds the menu entries from a device's flags and decides
 * whether every device is muted. It asks the reject-reason and sign-out questions as awaitable
 * dialogs. It turns a `std::exception` thrown by a store command into error text. It gives the
 * state colours, read from the theme at the given widget on every call. `followTextColor`
 * reapplies a text colour on each look change through `LookFollower`.
 */
#include "screens/devices/device_rules.h"

#include "theme/readable_color.h"
#include "theme/theme.h"
#include "utils/exception_text.h"
#include "widgets/character_limit.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/look_follower.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <exception>

namespace veyra {

namespace {

constexpr int kRejectReasonMaxLength = 60;

} // namespace

QList<DeviceMenuEntry> deviceMenuEntries(const DeviceModel &device)
{
    // Rename and mute are always offered; the mute entry's text follows `isMuted`.
    QList<DeviceMenuEntry> entries {
        { QStringLiteral("rename"), QStringLiteral("重命名") },
        { QStringLiteral("mute"),
            device.isMuted ? QStringLiteral("取消静音") : QStringLiteral("静音这台设备") },
    };
    // A device other than the current one also gets lock or unlock, then a danger sign-out.
    // Example: a locked other device gets rename, mute, unlock and sign-out; the current one gets
    // only the first two.
    if (!device.isCurrent) {
        if (device.isLocked)
            entries.append({ QStringLiteral("unlock"), QStringLiteral("解锁") });
        else
            entries.append({ QStringLiteral("lock"), QStringLiteral("锁定") });
        entries.append({ QStringLiteral("logout"), QStringLiteral("退出该设备"), true });
    }
    return entries;
}

bool allDevicesMuted(
    const std::optional<DeviceModel> &selfDevice, const QList<DeviceModel> &otherDevices)
{
    // With no other devices the answer is false even when this device is muted.
    if (!selfDevice || !selfDevice->isMuted || otherDevices.isEmpty())
        return false;
    return std::all_of(otherDevices.cbegin(), otherDevices.cend(),
        [](const DeviceModel &device) { return device.isMuted; });
}

QString rejectReasonOrDefault(const QString &typed)
{
    const QString reason = typed.trimmed();
    // A blank or whitespace-only entry, such as "  ", sends the default reason.
    return reason.isEmpty() ? QStringLiteral("运营者拒绝") : reason;
}

QCoro::Task<std::optional<QString>> askRejectReason(QWidget *context)
{
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("rejectReasonField"));
    field->setPlaceholderText(QStringLiteral("给电脑端一句话说明（可不填）"));
    // The field takes at most `kRejectReasonMaxLength` (60) characters.
    limitCharacters(field, kRejectReasonMaxLength);
    auto *dialog = new ContentDialog(QStringLiteral("拒绝解锁"), field);
    dialog->setObjectName(QStringLiteral("rejectReasonDialog"));
    dialog->addAnswerButton(QStringLiteral("取消"), DialogOverlay::ButtonKind::Text,
        QStringLiteral("cancelButton"), {});
    QPushButton *reject = dialog->addButton(
        QStringLiteral("拒绝"), DialogOverlay::ButtonKind::Danger, QStringLiteral("rejectButton"));
    QObject::connect(reject, &QPushButton::clicked, dialog,
        [dialog, field] { dialog->finish(field->text().trimmed()); });
    QObject::connect(field, &QLineEdit::returnPressed, reject, &QPushButton::click);
    const std::optional<QVariant> answer = co_await dialog->open(context);
    // No answer means the dialog closed without one, and none is returned.
    if (!answer)
        co_return std::nullopt;
    co_return rejectReasonOrDefault(answer->toString());
}

QCoro::Task<std::optional<bool>> confirmDeviceLogout(
    QWidget *context, QString title, QString displayName)
{
    ConfirmOptions options;
    options.title = title;
    options.text = QStringLiteral("「") + displayName
        + QStringLiteral(
            "」会立刻退出登录，那台设备上会提示「你的账号在另一台设备上退出登录」。\n\n"
            "要重新登录需要重新输入密码。");
    options.cancelText = QStringLiteral("取消");
    options.confirmText = QStringLiteral("退出");
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = ConfirmDialog::ask(context, options);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> commandAnswer(QCoro::Task<std::optional<QString>> command)
{
    try {
        // Only exceptions derived from `std::exception` become text; any other propagates to the
        // caller.
        co_return co_await std::move(command);
    } catch (const std::exception &failure) {
        co_return QStringLiteral("网络错误：") + exceptionText(failure);
    }
}

QColor DeviceColors::online(const QWidget *place)
{
    return VeyTheme::of(place)->overlay.success;
}

QColor DeviceColors::state(const QWidget *place, bool online)
{
    return online ? DeviceColors::online(place) : VeyTheme::of(place)->palette.muted;
}

QColor DeviceColors::lock(const QWidget *place)
{
    const VeyPalette &palette = VeyTheme::of(place)->palette;
    QColor ground = lockTint(place);
    const double a = ground.alphaF();
    // Blends the tint over the surface by its alpha: each channel is tint × 0.16 + surface × 0.84.
    // The caution colour is then made readable on that opaque ground.
    ground = QColor::fromRgbF(float(ground.redF() * a + palette.surface.redF() * (1 - a)),
        float(ground.greenF() * a + palette.surface.greenF() * (1 - a)),
        float(ground.blueF() * a + palette.surface.blueF() * (1 - a)));
    return readableOn(palette.caution, ground);
}

QColor DeviceColors::lockTint(const QWidget *place)
{
    QColor tint = VeyTheme::of(place)->palette.caution;
    tint.setAlphaF(0.16f);
    return tint;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // `HexArgb` keeps the alpha. This replaces any style sheet the widget already has.
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

void followTextColor(QWidget *widget, std::function<QColor(const QWidget *)> color)
{
    LookFollower::follow(
        widget, [widget, color = std::move(color)] { setTextColor(widget, color(widget)); });
}

void followWarningColor(QWidget *widget)
{
    followTextColor(
        widget, [](const QWidget *place) { return VeyTheme::of(place)->palette.error; });
}

} // namespace veyra
