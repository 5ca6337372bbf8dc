#include "widgets/side_windows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace veyra {

namespace {

bool isSideWindow(const QWidget *widget)
{
    return widget->isWindow()
        && (widget->windowType() == Qt::Popup || qobject_cast<const QFileDialog *>(widget));
}

void closeSideWindow(QWidget *widget)
{
    // A dialog that is rejected tells whoever awaits it; a plain close of a hidden one would not.
    if (auto *dialog = qobject_cast<QDialog *>(widget))
        dialog->reject();
    else
        widget->close();
}

// Closes each side window that shows while held. The close waits for the event loop: the window
// is still in the middle of showing itself when its show event arrives.
class ShowWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (isSideWindow(widget)) {
                QMetaObject::invokeMethod(
                    widget, [widget] { closeSideWindow(widget); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<ShowWatcher> &watcher()
{
    static QPointer<ShowWatcher> instance;
    return instance;
}

} // namespace

void SideWindows::hold()
{
    if (!watcher()) {
        watcher() = new ShowWatcher(qApp);
        qApp->installEventFilter(watcher());
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && isSideWindow(widget))
            closeSideWindow(widget);
    }
}

void SideWindows::release()
{
    delete watcher();
}

bool SideWindows::isHeld()
{
    return watcher() != nullptr;
}

} // namespace veyra
