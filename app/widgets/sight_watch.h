#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace veyra {

// Whether a widget can be seen: shown, in a window the system shows (exposed: not minimised, not
// unmapped), and with no overlay of a navigator lying above it (a dialog, a sheet, the lock gate
// over the page that holds it, or a newer overlay over the one that holds it). Pages beneath the
// top one are hidden, so a page above covers too. Says when that changes, so that whatever moves
// on its own (an indicator turning) can stand still while nobody can see it.
class SightWatch : public QObject
{
    Q_OBJECT

public:
    // Watches the widget for as long as it lives; a child of it.
    explicit SightWatch(QWidget *widget);

    bool isSeen() const { return m_seen; }

Q_SIGNALS:
    void seenChanged(bool seen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Follows the window and the overlay layers of where the widget lies now.
    void follow();
    void reassess();
    bool isCovered() const;

    QWidget *m_widget;
    QPointer<QWindow> m_window;
    QList<QMetaObject::Connection> m_layers;
    bool m_seen = false;
};

} // namespace veyra
