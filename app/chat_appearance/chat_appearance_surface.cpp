/*
 * Lets widgets find the chat backdrop they sit under by walking up their parent chain. The surface
 * combines that backdrop with the theme brightness at the widget into a colour set.
 */
#include "chat_appearance/chat_appearance_surface.h"

#include "theme/theme.h"

namespace veyra {

ChatSurface::ChatSurface(QWidget *parent)
    : QWidget(parent)
{ }

void ChatSurface::setBackdrop(const ChatBackdrop &backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    // Painted widgets resolve their colours while painting.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
    update();
    // Emitted after the repaints are queued, and only for a real change.
    Q_EMIT backdropChanged(m_backdrop);
}

ChatSurface *ChatSurface::enclosing(const QWidget *place)
{
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        // qobject_cast needs a non-const pointer here; the widget is only inspected.
        if (auto *surface = qobject_cast<ChatSurface *>(const_cast<QWidget *>(w)))
            return surface;
    }
    return nullptr;
}

const ChatSurfaceColors &ChatSurface::of(const QWidget *place)
{
    const ChatSurface *surface = enclosing(place);
    return ChatSurfaceColors::resolve(
        VeyTheme::brightnessAt(place), surface ? surface->backdrop() : ChatBackdrop {});
}

} // namespace veyra
