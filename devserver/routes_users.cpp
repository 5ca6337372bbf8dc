#include "devserver/dev_server.h"
#include "devserver/routes.h"

namespace veyra::devserver {

void addUserRoutes(DevServer &server)
{
    server.authedRoute("GET", QStringLiteral("/veyra/api/users/me"),
        [](const DevRequest &, DevUser &user) { return DevResponse::json(user.toJson()); });
}

} // namespace veyra::devserver
