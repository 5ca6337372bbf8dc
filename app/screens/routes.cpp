/*
 * Maps each Route to a function that builds its page widget, and gives screens three ways to put a
 * page on the navigator. The table pairs routes with plain function pointers made from two
 * templates. page<> passes the arguments map only to pages whose constructor takes one.
 * videoPage<> fixes a video page kind and reads the url argument. buildPage searches the table.
 * pushPage, replacePage and restartAt build through it and hand the widget to the program's
 * navigator, and do nothing when there is none.
 */
#include "screens/routes.h"

#include "screens/admin/admin_chat_messages_screen.h"
#include "screens/admin/admin_chats_screen.h"
#include "screens/admin/admin_insights_screen.h"
#include "screens/admin/admin_media_delete_screen.h"
#include "screens/admin/admin_media_screen.h"
#include "screens/admin/admin_media_traces_screen.h"
#include "screens/admin/admin_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/register_screen.h"
#include "screens/bots/bot_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/chat_search_screen.h"
#include "screens/chat/merged/merged_forward_screen.h"
#include "screens/devices/device_manage_screen.h"
#include "screens/devices/device_unlock_request_screen.h"
#include "screens/embed/connection_diagnostic_screen.h"
#include "screens/embed/halvo_container_screen.h"
#include "screens/favorites/favorites_screen.h"
#include "screens/group/group_info_screen.h"
#include "screens/main/main_screen.h"
#include "screens/message_center/message_center_screen.h"
#include "screens/moments/moments_screen.h"
#include "screens/profile/group_profile_screen.h"
#include "screens/profile/new_friends_screen.h"
#include "screens/profile/private_info_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/qr/qr_my_code_screen.h"
#include "screens/qr/qr_scan_screen.h"
#include "screens/root/program_services.h"
#include "screens/screen_context.h"
#include "screens/search/global_search_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/splash/splash_screen.h"
#include "screens/video/video_page.h"
#include "widgets/navigator.h"

#include <type_traits>
#include <utility>

namespace veyra {

namespace {

using PageBuilder = QWidget *(*)(const ScreenContext &, const QVariantMap &);

// The kind is a template argument, a function returning a VideoPageKind reference, so each
// instance is a plain function that fits PageBuilder; videoPage<&VideoPageKind::chatMessage>, for
// example, builds a chat-message video page.
template<const VideoPageKind &(*kind)()>
QWidget *videoPage(const ScreenContext &context, const QVariantMap &arguments)
{
    // An absent url argument gives an empty string, because an invalid QVariant converts to an
    // empty QString.
    return new VideoPage(context, kind(), arguments.value(QStringLiteral("url")).toString());
}

template<typename Page> QWidget *page(const ScreenContext &context, const QVariantMap &arguments)
{
    // Chosen at compile time: a page constructible from context and arguments gets both, any other
    // gets only the context, so a new page needs only its row in the table.
    if constexpr (std::is_constructible_v<Page, const ScreenContext &, const QVariantMap &>)
        return new Page(context, arguments);
    else
        return new Page(context);
}

// A Route with no row here reaches Q_UNREACHABLE in buildPage, so each new Route value needs a
// row; if a route were listed twice, the first row would win.
const std::pair<Route, PageBuilder> kRoutes[] = {
    { Route::Splash, page<SplashScreen> },
    { Route::Login, page<LoginScreen> },
    { Route::Register, page<RegisterScreen> },
    { Route::SignedIn, page<MainScreen> },
    { Route::Chat, page<ChatScreen> },
    { Route::GlobalSearch, page<GlobalSearchScreen> },
    { Route::MessageCenter, page<MessageCenterScreen> },
    { Route::HalvoContainer, page<HalvoContainerScreen> },
    { Route::Settings, page<SettingsScreen> },
    { Route::UserProfile, page<UserProfileScreen> },
    { Route::PrivateInfo, page<PrivateInfoScreen> },
    { Route::GroupInfo, page<GroupInfoScreen> },
    { Route::GroupProfile, page<GroupProfileScreen> },
    { Route::NewFriends, page<NewFriendsScreen> },
    { Route::QrScan, page<QrScanScreen> },
    { Route::QrMyCode, page<QrMyCodeScreen> },
    { Route::Favorites, page<FavoritesScreen> },
    { Route::Bots, page<BotScreen> },
    { Route::DeviceManage, page<DeviceManageScreen> },
    { Route::DeviceUnlockRequest, page<DeviceUnlockRequestScreen> },
    { Route::ConnectionDiagnostic, page<ConnectionDiagnosticScreen> },
    { Route::Admin, page<AdminScreen> },
    { Route::MergedForward, page<MergedForwardScreen> },
    { Route::ChatSearch, page<ChatSearchScreen> },
    { Route::ChatVideo, videoPage<&VideoPageKind::chatMessage> },
    { Route::MomentVideo, videoPage<&VideoPageKind::momentPost> },
    { Route::AdminChats, page<AdminChatsScreen> },
    { Route::AdminChatMessages, page<AdminChatMessagesScreen> },
    { Route::AdminMedia, page<AdminMediaScreen> },
    { Route::AdminMediaTraces, page<AdminMediaTracesScreen> },
    { Route::AdminMediaDelete, page<AdminMediaDeleteScreen> },
    { Route::AdminInsights, page<AdminInsightsScreen> },
    { Route::Moments, page<MomentsScreen> },
};

} // namespace

// Builds a fresh widget on every call by scanning the table in order and calling the first
// matching row's builder.
QWidget *buildPage(const ScreenContext &context, Route route, const QVariantMap &arguments)
{
    for (const auto &[name, build] : kRoutes) {
        if (name == route)
            return build(context, arguments);
    }
    Q_UNREACHABLE();
}

void pushPage(const ScreenContext &context, Route route, const QVariantMap &arguments)
{
    // context.program is dereferenced unchecked, so every context passed in must carry program
    // services; only the navigator may be null. In all three helpers the page is built only inside
    // this check, so with no navigator no widget is created.
    if (context.program->navigator) {
        // The task returned by push is kept in a local and never awaited, so pushPage returns
        // without waiting for the pushed page's answer.
        const QCoro::Task<QVariant> unawaited
            = context.program->navigator->push(buildPage(context, route, arguments));
    }
}

void replacePage(const ScreenContext &context, Route route, const QVariantMap &arguments)
{
    // Same guard as pushPage; the built page goes to pushReplacement, and nothing is awaited.
    if (context.program->navigator)
        context.program->navigator->pushReplacement(buildPage(context, route, arguments));
}

void restartAt(const ScreenContext &context, Route route, const QVariantMap &arguments)
{
    // Same guard again; the built page goes to pushAndRemoveAll.
    if (context.program->navigator)
        context.program->navigator->pushAndRemoveAll(buildPage(context, route, arguments));
}

} // namespace veyra
