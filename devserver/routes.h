#pragma once

#include <memory>

namespace veyra::devserver {

class DevServer;
class PartnerGrants;

// One function per family of calls, each in its own routes_<family>.cpp. DevServer's constructor
// calls every one of them.
void addAuthRoutes(DevServer &server);
void addUserRoutes(DevServer &server);
void addGrantRoutes(DevServer &server);
// The partner products' pages and their sign-on, checked against the grants' tokens and tickets.
void addPartnerSiteRoutes(DevServer &server, std::shared_ptr<PartnerGrants> grants);
void addChatRoutes(DevServer &server);
void addGroupRoutes(DevServer &server);
void addFriendRoutes(DevServer &server);
void addDeviceRoutes(DevServer &server);
void addMessageCenterRoutes(DevServer &server);
// Presence frames sent as push sockets open and close (presence.cpp).
void addPresence(DevServer &server);
void addBotRoutes(DevServer &server);
void addMomentRoutes(DevServer &server);
void addFavoriteRoutes(DevServer &server);
void addAdminRoutes(DevServer &server);
void addMediaRoutes(DevServer &server);
void addUploadRoutes(DevServer &server);
void addUpdateRoutes(DevServer &server);

} // namespace veyra::devserver
