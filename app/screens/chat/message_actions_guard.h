#pragma once

#include "screens/chat/chat_screen.h"
#include "widgets/still_shown.h"

#include <QPointer>

namespace veyra {

// Taken before an action's wait: afterwards true only while the chat screen is still shown and
// still shows the chat the action was started in.
class MessageActionsGuard
{
public:
    explicit MessageActionsGuard(ChatScreen *screen)
        : m_screen(screen)
        , m_chatId(screen->chatId())
    { }

    explicit operator bool() const
    {
        return m_screen && StillShown::isStillPlaced(m_screen) && m_screen->chatId() == m_chatId;
    }

private:
    QPointer<ChatScreen> m_screen;
    QString m_chatId;
};

} // namespace veyra
