#include "screens/routes.h"

#include "screens/auth/login_screen.h"
#include "screens/auth/register_screen.h"
#include "screens/screen_context.h"
#include "screens/signed_in/signed_in_page.h"
#include "screens/splash/splash_screen.h"
#include "widgets/navigator.h"

#include <type_traits>
#include <utility>

namespace veyra {

namespace {

using PageBuilder = QWidget *(*)(const ScreenContext &, const QVariantMap &);

template<typename Page> QWidget *page(const ScreenContext &context, const QVariantMap &arguments)
{
    if constexpr (std::is_constructible_v<Page, const ScreenContext &, const QVariantMap &>)
        return new Page(context, arguments);
    else
        return new Page(context);
}

const std::pair<Route, PageBuilder> kRoutes[] = {
    { Route::Splash, page<SplashScreen> },
    { Route::Login, page<LoginScreen> },
    { Route::Register, page<RegisterScreen> },
    { Route::SignedIn, page<SignedInPage> },
};

} // namespace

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
    if (context.navigator) {
        const QCoro::Task<QVariant> unawaited
            = context.navigator->push(buildPage(context, route, arguments));
    }
}

void replacePage(const ScreenContext &context, Route route, const QVariantMap &arguments)
{
    if (context.navigator)
        context.navigator->pushReplacement(buildPage(context, route, arguments));
}

void restartAt(const ScreenContext &context, Route route, const QVariantMap &arguments)
{
    if (context.navigator)
        context.navigator->pushAndRemoveAll(buildPage(context, route, arguments));
}

} // namespace veyra
