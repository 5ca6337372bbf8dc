#pragma once

#include "screens/chat/chat_screen.h"

#include <QPointer>

namespace veyra {

// Taken before a wait: afterwards true only while the screen is still shown and still shows the
// chat it showed when taken.
class ChatScreen::ChatGuard
{
public:
    explicit ChatGuard(ChatScreen *screen)
        : m_screen(screen)
        , m_switches(screen->m_switches)
    { }

    explicit operator bool() const
    {
        return m_screen && m_screen->isShown() && m_screen->m_switches == m_switches;
    }

private:
    QPointer<ChatScreen> m_screen;
    quint64 m_switches;
};

} // namespace veyra
