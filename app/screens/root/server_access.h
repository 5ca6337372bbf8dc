#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace veyra {

class ApiService;
class AppState;
class AuthService;

// What the screens say on the push channel and read of it. The channel is made at the first
// call; a member left unset says nothing and reads an unhealthy channel that never beat.
struct PushChannel
{
    // Tells the chat's other members that this user is typing.
    std::function<void(const QString &chatId)> sendTyping;
    std::function<bool()> isHealthy;
    std::function<std::optional<QDateTime>()> lastHeartbeatAt;
    // The status with which the server refuses the line while the channel keeps trying, else
    // none.
    std::function<std::optional<int>()> refusedWith;
};

// The store's way to the server: the REST client, the stored sign-in (token, and whether one is
// kept) and the push channel.
struct ServerAccess
{
    ApiService *api = nullptr;
    AuthService *auth = nullptr;
    PushChannel push;
};

// The store's REST client, stored sign-in and push channel.
ServerAccess serverAccess(AppState &state);

} // namespace veyra
