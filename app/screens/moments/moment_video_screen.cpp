#include "screens/moments/moment_video_screen.h"

#include "config.h"
#include "screens/chat/video_player_screen_view.h"
#include "services/auth_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/form_encoding.h"

#include <QUrl>

namespace veyra {

MomentVideoScreen::MomentVideoScreen(const ScreenContext &context, const QVariantMap &arguments)
    : MomentVideoScreen(context, arguments.value(QStringLiteral("url")).toString())
{ }

MomentVideoScreen::MomentVideoScreen(
    const ScreenContext &context, const QString &url, QWidget *parent)
    : MediaPage(parent)
    , m_context(context)
    , m_url(url)
    , m_view(new VideoPlayerView(*context.clock, context.system.videoPlayers, kLoadTimeout))
{
    setObjectName(QStringLiteral("momentVideoScreen"));
    setContent(m_view);
    connect(m_view, &VideoPlayerView::retryRequested, this,
        [this] { startDetached(_init(), QStringLiteral("MomentVideoScreen._init")); });
    startDetached(_init(), QStringLiteral("MomentVideoScreen._init"));
}

MomentVideoScreen::~MomentVideoScreen()
{
    m_view->cancelTimeout();
    m_view->release();
}

QString MomentVideoScreen::_resolveUrl(const QString &url)
{
    if (!url.startsWith(QLatin1String("http")))
        return AppConfig::mediaUrl(url);
    const std::optional<QString> token = AppConfig::mediaToken();
    if (!token || token->isEmpty() || url.contains(QLatin1String("token=")))
        return url;
    const QUrl parsed(url);
    // Over plain http the token would travel in clear.
    if (parsed.scheme() != QLatin1String("https")
        || parsed.adjusted(QUrl::RemoveUserInfo)
                .authority()
                .compare(AppConfig::serverHost(), Qt::CaseInsensitive)
            != 0)
        return url;
    const QString separator
        = url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    return url + separator + QStringLiteral("token=") + formEncode(*token);
}

QCoro::Task<> MomentVideoScreen::_init()
{
    const StillShown shown(this, m_loads);
    m_view->reset();
    if (AppConfig::mediaToken().value_or(QString()).isEmpty() && m_context.auth) {
        try {
            const std::optional<QString> token = co_await m_context.auth->token();
            if (token && !token->isEmpty())
                AppConfig::setMediaToken(token);
        } catch (const std::exception &error) {
            reportError(QStringLiteral("_MomentVideoScreen._init.authToken"), error);
        }
    }
    if (!shown)
        co_return;
    m_view->release();
    const QUrl source(_resolveUrl(m_url));
    if (!source.isValid() || source.isEmpty()) {
        m_view->fail(QStringLiteral("invalid video address"));
        co_return;
    }
    m_view->armTimeout();
    m_view->start(source);
}

} // namespace veyra
