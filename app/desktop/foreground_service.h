#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace veyra {

// The background keep-alive service of phone builds, over the "com.veymsg.app/foreground_service"
// channel. No native code answers it on a desktop; each operation's failure is handled here and
// never reaches the caller.
class ForegroundService
{
public:
    static QCoro::Task<> start();
    static QCoro::Task<> stop();
    // "connecting", "connected" or "disconnected".
    static QCoro::Task<> updateStatus(QString state);
    static QCoro::Task<bool> isRunning();
    // Runs the action, and waits for it, on each reconnect request of the native side. A later
    // call replaces the earlier action.
    static void setReconnectHandler(std::function<QCoro::Task<>()> action);
};

} // namespace veyra
