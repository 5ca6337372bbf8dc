#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;

namespace veyra {

class TrayService;

// Below the close-to-tray switch: where the tray icon went, and while the tray failed to start,
// why. Follows the tray's failure text for as long as it is shown; without a tray it shows the
// hint alone.
class TrayHintCard : public QFrame
{
    Q_OBJECT

public:
    explicit TrayHintCard(TrayService *tray, QWidget *parent = nullptr);

    bool showsFailure() const;

private:
    void redraw();

    QPointer<TrayService> m_tray;
    QLabel *m_icon;
    QLabel *m_hint;
    QLabel *m_failure;
};

} // namespace veyra
