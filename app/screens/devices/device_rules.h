#pragma once

#include "models/device_model.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace veyra {

// What the device pages share: the choices they offer, the questions they ask before a command
// and the colours of a device's state. The predicates are pure, so they are tested alone.

struct DeviceMenuEntry
{
    QString value; // "rename", "mute", "lock", "unlock" or "logout"
    QString text;
    bool danger = false;
};

// The actions a device's menu offers, in order. This computer can be renamed and muted only: it
// cannot lock or sign out itself from here.
QList<DeviceMenuEntry> deviceMenuEntries(const DeviceModel &device);

// Whether the "mute both sides" switch stands on: this device is known and muted, and there is at
// least one other device, every one of them muted.
bool allDevicesMuted(
    const std::optional<DeviceModel> &selfDevice, const QList<DeviceModel> &otherDevices);

// The reason a rejection sends: the typed text trimmed, or the operator's default when blank.
QString rejectReasonOrDefault(const QString &typed);

// Asks why an unlock request is rejected. None when the question was cancelled or dismissed.
QCoro::Task<std::optional<QString>> askRejectReason(QWidget *context);

// Asks before signing another device out. True only for "退出"; false for "取消", none when
// dismissed.
QCoro::Task<std::optional<bool>> confirmDeviceLogout(
    QWidget *context, QString title, QString displayName);

// Awaits a device command of the store and answers its text; a transport failure, which the
// store passes on, becomes "网络错误：…" rather than an exception.
QCoro::Task<std::optional<QString>> commandAnswer(QCoro::Task<std::optional<QString>> command);

// The colours of a device's state: green while online (the theme's success colour), and the
// theme's amber for a lock, deep enough to read on its own tint.
struct DeviceColors
{
    static QColor online(const QWidget *place);
    // Online green, or the theme's muted grey while offline.
    static QColor state(const QWidget *place, bool online);
    static QColor lock(const QWidget *place);
    // The lock colour as a ground under text in the theme's colours.
    static QColor lockTint(const QWidget *place);
};

// Sizes of the device pages, in logical pixels before the text scale.
struct DeviceMetrics
{
    // The lock overlay's column.
    static constexpr double lockColumnMaxWidth = 420;
    // The icons that head the lock overlay and the unlock request page.
    static constexpr double headIcon = 64;
    // The status strip's height and icons.
    static constexpr double statusStripHeight = 36;
    static constexpr double statusStripIcon = 18;
};

// Gives the widget's text that colour, over the role's own.
void setTextColor(QWidget *widget, const QColor &color);
// Keeps the widget's text in the colour the theme in force gives it, across theme changes.
void followTextColor(QWidget *widget, std::function<QColor(const QWidget *place)> color);
// The same with the theme's warning colour.
void followWarningColor(QWidget *widget);

} // namespace veyra
