#pragma once

#include <QVariantMap>

class QWidget;

namespace veyra {

struct ScreenContext;

// The pages a screen can open by name, so that no screen includes another. A new page is one
// name here and one line in the table of routes.cpp; its constructor takes the context, and the
// arguments too when it has any.
enum class Route
{
    Splash,
    Login,
    Register,
    SignedIn, // the main screen
    // Pages opened from more than one screen.
    Chat, // chatId, title, toUserId (optional)
    GlobalSearch, // no arguments
    MessageCenter, // no arguments
    HalvoContainer, // product (a product name), initialPath (optional)
    Settings, // no arguments
    UserProfile, // userId, nickname (optional), avatarUrl (optional)
    PrivateInfo, // chatId, title, peerId (optional)
    GroupInfo, // chatId, name
    GroupProfile, // chatId, name, avatarUrl (optional)
    NewFriends, // no arguments; closes with true
    QrScan, // no arguments; closes with true after a friend request or a joined group
    QrMyCode, // no arguments
    Favorites, // no arguments
    Bots, // no arguments
    DeviceManage,
    DeviceUnlockRequest, // requestId, deviceId, deviceName, deviceType, note
    ConnectionDiagnostic, // no arguments
    Admin,
    MergedForward, // title, items (QVariantList of message payload maps)
    ChatSearch, // chatId, title
    ChatVideo, // url: absolute
    MomentVideo, // url: relative or absolute
    // Operator console.
    AdminChats,
    AdminChatMessages, // chatId, chatName
    AdminMedia, // isVideo
    AdminMediaTraces, // initialMediaUrl
    AdminMediaDelete,
    AdminInsights,
    // Moments
    Moments, // userId, title: one author's feed
};

// A new page of that route; arguments the page does not know are ignored.
QWidget *buildPage(const ScreenContext &context, Route route, const QVariantMap &arguments = {});

// The navigator of the context, with the new page of the route.
void pushPage(const ScreenContext &context, Route route, const QVariantMap &arguments = {});
void replacePage(const ScreenContext &context, Route route, const QVariantMap &arguments = {});
void restartAt(const ScreenContext &context, Route route, const QVariantMap &arguments = {});

} // namespace veyra
