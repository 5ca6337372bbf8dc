#pragma once

#include "screens/screen_context.h"

#include <QWidget>

class QLabel;

namespace veyra {

class ElidedLabel;

// The one-line strip under the main screen's title bar: this device's multi-device state at a
// glance, amber while it is locked. A click opens the sheet for the account's other desktop, or
// the device management page when there is none.
class DeviceStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceStatusBar(const ScreenContext &context, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _defaultTap();
    void refresh();

    ScreenContext m_context;
    QLabel *m_icon;
    ElidedLabel *m_text;
    QLabel *m_chevron;
};

} // namespace veyra
