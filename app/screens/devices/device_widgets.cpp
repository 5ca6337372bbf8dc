/*
 * Provides shared helpers for the device pages. Two coroutine dialogs ask for an unlock-reject
 * reason and confirm signing another device out. DeviceColors derives state colours from the theme
 * of a given widget. Small styling helpers set text colours through style sheets, paint rounded
 * box backgrounds and wrap a column in a page-coloured scroll area. The follow helpers register
 * with LookFollower, so a colour is recomputed from the current theme on each look change.
 */
#include "screens/devices/device_widgets.h"

#include "screens/devices/device_rules.h"
#include "theme/kit_metrics.h"
#include "theme/readable_color.h"
#include "theme/theme.h"
#include "widgets/character_limit.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace veyra {

namespace {

// The visible character bound for a reject reason, applied on top of the general written-text
// limit.
constexpr int kRejectReasonMaxLength = 60;

} // namespace

QCoro::Task<std::optional<QString>> askRejectReason(QWidget *context)
{
    auto *field = new LineField(kWrittenTextLimit);
    field->setCharacterBound(kRejectReasonMaxLength);
    field->setObjectName(QStringLiteral("rejectReasonField"));
    field->setPlaceholderText(QStringLiteral("给电脑端一句话说明（可不填）"));
    auto *dialog = new ContentDialog(QStringLiteral("拒绝解锁"), field);
    dialog->setObjectName(QStringLiteral("rejectReasonDialog"));
    dialog->addAnswerButton(QStringLiteral("取消"), DialogOverlay::ButtonKind::Text,
        QStringLiteral("cancelButton"), {});
    QPushButton *reject = dialog->addButton(
        QStringLiteral("拒绝"), DialogOverlay::ButtonKind::Danger, QStringLiteral("rejectButton"));
    // Reject finishes the dialog with the trimmed text, and Enter in the field clicks Reject, so
    // both give the same answer.
    QObject::connect(reject, &QPushButton::clicked, dialog,
        [dialog, field] { dialog->finish(field->text().trimmed()); });
    QObject::connect(field, &QLineEdit::returnPressed, reject, &QPushButton::click);
    const std::optional<QVariant> answer = co_await dialog->open(context);
    // No answer from the dialog yields none, which callers treat as not rejecting.
    if (!answer)
        co_return std::nullopt;
    // A blank reason still reaches rejectReasonOrDefault, which decides what an empty text turns
    // into.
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
    // The task is kept in a local before it is awaited.
    QCoro::Task<std::optional<bool>> asking = ConfirmDialog::ask(context, options);
    co_return co_await std::move(asking);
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
    // This composites the translucent tint over the opaque surface channel by channel. With alpha
    // 0.16, a tint red of 1.0 and a surface red of 0.0, the ground red is 0.16. readableOn can
    // then judge the caution colour against the colour actually seen.
    ground = QColor::fromRgbF(float(ground.redF() * a + palette.surface.redF() * (1 - a)),
        float(ground.greenF() * a + palette.surface.greenF() * (1 - a)),
        float(ground.blueF() * a + palette.surface.blueF() * (1 - a)));
    return readableOn(palette.caution, ground);
}

QColor DeviceColors::lockTint(const QWidget *place)
{
    QColor tint = VeyTheme::of(place)->palette.caution;
    // 16% alpha keeps the tint faint enough to lay text on.
    tint.setAlphaF(0.16f);
    return tint;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // HexArgb keeps the alpha. The sheet replaces any sheet already set on the widget, which is
    // how the status strip clears it again.
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

void followTextColor(QWidget *widget, std::function<QColor(const QWidget *)> color)
{
    // The closure recomputes the colour from the widget's current theme on each look change.
    LookFollower::follow(
        widget, [widget, color = std::move(color)] { setTextColor(widget, color(widget)); });
}

void followWarningColor(QWidget *widget)
{
    followTextColor(
        widget, [](const QWidget *place) { return VeyTheme::of(place)->palette.error; });
}

QScrollArea *columnScroll(QWidget *column, Qt::Alignment alignment, const QString &objectName)
{
    auto *body = new QWidget;
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->addWidget(column, 0, alignment);
    VeyTheme::setRole(body, VeyRole::Page);
    body->setAttribute(Qt::WA_StyledBackground);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the body fill the viewport, so the column's alignment within it
    // takes effect.
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    VeyTheme::setRole(scroll, VeyRole::Page);
    return scroll;
}

void setBoxColor(QWidget *box, const QColor &color)
{
    box->setAttribute(Qt::WA_StyledBackground);
    // The #objectName selector keeps the background and radius off the children, so the box must
    // have a non-empty object name before this call.
    box->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border-radius: %3px; }")
                           .arg(box->objectName(), color.name(QColor::HexArgb))
                           .arg(int(VeyKitMetrics::standard().buttonRadius)));
}

} // namespace veyra
