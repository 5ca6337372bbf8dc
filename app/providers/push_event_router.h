#pragma once

#include "services/ws_event.h"

#include <QMetaObject>
#include <QObject>

namespace veyra {

class WebSocketService;

// The one subscription to the push channel of the signed-in run. The store and the screens that
// follow live events (a chat's new messages and typing) listen here rather than to the channel,
// so a sign-out or a new sign-in moves every listener at once.
class PushEventRouter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PushEventRouter() override;

    // Replaces the previous subscription.
    void attach(WebSocketService &channel);
    void detach();

Q_SIGNALS:
    void eventRaised(const veyra::WsEvent &event);

private:
    QMetaObject::Connection m_subscription;
};

} // namespace veyra
