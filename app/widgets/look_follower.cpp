/*
 * Runs retranslate and then applyLook once at creation, then again from an event filter on
 * language, locale and theme change events, which it never stops.
 */
#include "widgets/look_follower.h"

#include "widgets/kit_look.h"

#include <QEvent>
#include <QWidget>

namespace veyra {

LookFollower *LookFollower::follow(
    QWidget *widget, std::function<void()> applyLook, std::function<void()> retranslate)
{
    auto *follower = new LookFollower(widget, std::move(applyLook), std::move(retranslate));
    follower->run(follower->m_retranslate);
    follower->run(follower->m_applyLook);
    return follower;
}

LookFollower::LookFollower(
    QWidget *widget, std::function<void()> applyLook, std::function<void()> retranslate)
    : QObject(widget)
    , m_applyLook(std::move(applyLook))
    , m_retranslate(std::move(retranslate))
{
    widget->installEventFilter(this);
}

bool LookFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange)
        run(m_retranslate);
    else if (isThemeChange(event))
        run(m_applyLook);
    return QObject::eventFilter(watched, event);
}

void LookFollower::run(const std::function<void()> &step)
{
    // An empty callback is skipped, and a step started while another is running is dropped, so a
    // look that sends a theme change back cannot recurse.
    if (!step || m_running)
        return;
    m_running = true;
    step();
    m_running = false;
}

} // namespace veyra
