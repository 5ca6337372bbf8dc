#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace veyra {

// Keeps a widget's look and texts current. `applyLook` runs at once and again whenever the theme,
// text size or font reaching the widget changes; `retranslate` runs at once and again whenever the
// language changes. Colours, fonts and texts set anywhere else would go stale on the next change.
// Lives as long as the widget.
class LookFollower : public QObject
{
    Q_OBJECT

public:
    static LookFollower *follow(
        QWidget *widget, std::function<void()> applyLook, std::function<void()> retranslate = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LookFollower(
        QWidget *widget, std::function<void()> applyLook, std::function<void()> retranslate);
    void run(const std::function<void()> &step);

    std::function<void()> m_applyLook;
    std::function<void()> m_retranslate;
    // A look that sets the widget's own palette or font sends the change back here.
    bool m_running = false;
};

// The same for a widget's own members: followLook(this, &Page::applyLook, &Page::retranslate).
template<typename Widget>
LookFollower *followLook(
    Widget *widget, void (Widget::*applyLook)(), void (Widget::*retranslate)() = nullptr)
{
    std::function<void()> translate;
    if (retranslate)
        translate = [widget, retranslate] { (widget->*retranslate)(); };
    return LookFollower::follow(
        widget, [widget, applyLook] { (widget->*applyLook)(); }, std::move(translate));
}

} // namespace veyra
