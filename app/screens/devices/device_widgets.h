#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;
class QWidget;

namespace veyra {

// A scroll area in the page's colours that holds the column, placed in it as `alignment` says.
QScrollArea *columnScroll(QWidget *column, Qt::Alignment alignment, const QString &objectName);

// Paints the box in that colour with rounded corners, leaving its children as they are.
void setBoxColor(QWidget *box, const QColor &color);

// Asks why an unlock request is rejected. None when the question was cancelled or dismissed.
QCoro::Task<std::optional<QString>> askRejectReason(QWidget *context);

// Asks before signing another device out. True only for "退出"; false for "取消", none when
// dismissed.
QCoro::Task<std::optional<bool>> confirmDeviceLogout(
    QWidget *context, QString title, QString displayName);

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
