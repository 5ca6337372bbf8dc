#pragma once

#include "services/push_event.h"

#include <QMetaObject>
#include <QObject>

namespace veyra {

class WebSocketService;

// The one subscription to the push channel of the signed-in run. Each event is read into its
// typed record here, once, and handed to every listener: the store and the screens that follow
// live events (a chat's new messages and typing) listen here rather than to the channel, so a
// sign-out or a new sign-in moves every listener at once. A malformed event reaches nobody.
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
    void pushed(const veyra::PushEvent &event);

private:
    void route(const WsEvent &event);

    QMetaObject::Connection m_subscription;
};

} // namespace veyra
