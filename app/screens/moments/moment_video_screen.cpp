/*
 * Full-page player for one moments video. Construction makes the player view and starts _init at
 * once, and the view's retry signal starts it again. Each run first makes sure a media token
 * exists, then turns the stored address into a streaming URL and starts playback under a load
 * time-out. The destructor stops that time-out and frees the player.
 */
#include "screens/moments/moment_video_screen.h"

#include "screens/chat/video_player_screen_view.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/system_services.h"
#include "services/media_token_service.h"
#include "utils/clock.h"
#include "utils/err.h"

#include <QUrl>

namespace veyra {

MomentVideoScreen::MomentVideoScreen(const ScreenContext &context, const QVariantMap &arguments)
    : MomentVideoScreen(context, arguments.value(QStringLiteral("url")).toString())
{ }

// The arguments form reads only "url", so a missing one gives an empty address, which _init then
// rejects.
MomentVideoScreen::MomentVideoScreen(
    const ScreenContext &context, const QString &url, QWidget *parent)
    : MediaPage(parent)
    , m_context(context)
    , m_url(url)
    , m_view(
          new VideoPlayerView(*context.program->clock, context.system->videoPlayers, kLoadTimeout))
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

QCoro::Task<> MomentVideoScreen::_init()
{
    // The guard is tied to m_loads, so after the token wait a run stops if its page has gone or a
    // later retry has taken its place.
    const StillShown shown(this, m_loads);
    m_view->reset();
    MediaTokenService &addresses = *m_context.media->addresses;
    co_await addresses.ensureToken(QStringLiteral("_MomentVideoScreen._init.authToken"));
    if (!shown)
        co_return;
    // Any player from an earlier attempt is freed before a new source starts.
    m_view->release();
    const QUrl source(addresses.videoUrl(m_url));
    if (!source.isValid() || source.isEmpty()) {
        m_view->fail(QStringLiteral("invalid video address"));
        co_return;
    }
    // The time-out is armed only for a real start, so an invalid address fails at once and no
    // time-out fires later.
    m_view->armTimeout();
    m_view->start(source);
}

} // namespace veyra
