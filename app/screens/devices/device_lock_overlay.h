#pragma once

#include "widgets/modal_overlay.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace veyra {

class DeviceStore;
class LineField;
class VeyTextLabel;

// What this device shows while it is locked: an opaque cover of the whole window from which the
// user asks the account's other devices to unlock it. It belongs to no page, so it lies above
// every page and every page's dialog and holds the keyboard; the lock gate removes it when the
// lock ends, and a new lock starts with an empty note.
class DeviceLockOverlay : public ModalOverlay
{
    Q_OBJECT

public:
    explicit DeviceLockOverlay(DeviceStore &devices, QWidget *parent = nullptr);

protected:
    QRect panelGeometry() const override { return rect(); }
    QWidget *initialFocus() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _submit();
    // Shows the store's lock reason and rejection, and this overlay's own state.
    void refresh();
    void applyLook();

    DeviceStore &m_devices;
    bool m_sending = false;
    std::optional<QString> m_status;
    QLabel *m_icon;
    VeyTextLabel *m_reason;
    QWidget *m_rejectBox;
    VeyTextLabel *m_rejectText;
    LineField *m_note;
    QLabel *m_counter;
    QPushButton *m_request;
    VeyTextLabel *m_statusLabel;
};

} // namespace veyra
