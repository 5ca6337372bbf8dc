#pragma once

#include "chat_appearance/chat_appearance.h"

#include <QWidget>

namespace veyra {

// Carries a chat backdrop to the widgets below it, so every bubble and row resolves the colours
// of its chat.
class ChatSurface : public QWidget
{
    Q_OBJECT

public:
    explicit ChatSurface(QWidget *parent = nullptr);

    const ChatBackdrop &backdrop() const { return m_backdrop; }
    // A different backdrop repaints everything below and is announced.
    void setBackdrop(const ChatBackdrop &backdrop);

    // The nearest surface at or above that place, or none.
    static ChatSurface *enclosing(const QWidget *place);
    // The colours at that place: the theme's brightness there and the nearest surface's
    // backdrop (the default outside any surface). Widgets that keep colours listen to the
    // enclosing surface's backdropChanged.
    static const ChatSurfaceColors &of(const QWidget *place);

Q_SIGNALS:
    void backdropChanged(const veyra::ChatBackdrop &backdrop);

private:
    ChatBackdrop m_backdrop;
};

} // namespace veyra
