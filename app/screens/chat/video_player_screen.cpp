/*
 * Loads one chat video into a media page and plays it. The constructor starts _init detached, and
 * the view's retry signal starts it again. _init resets the view and makes sure the media token is
 * set. It then looks for the video in the image cache, downloads it there if it is missing, and
 * starts the view on the local file. The view's time-out is armed for the whole lookup. A
 * StillShown guard built over m_loads is checked after every co_await.
 */
#include "screens/chat/video_player_screen.h"

#include "screens/chat/video_player_screen_view.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/system_services.h"
#include "services/auth_service.h"
#include "services/media_token_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/media_image_services.h"

#include <QUrl>

#include <exception>

namespace veyra {

VideoPlayerScreen::VideoPlayerScreen(
    const ScreenContext &context, const QString &url, QWidget *parent)
    : MediaPage(parent)
    , m_context(context)
    , m_url(url)
    , m_view(
          new VideoPlayerView(*context.program->clock, context.system->videoPlayers, kLoadTimeout))
{
    setObjectName(QStringLiteral("videoPlayerScreen"));
    setContent(m_view);
    connect(m_view, &VideoPlayerView::retryRequested, this,
        [this] { startDetached(_init(), QStringLiteral("VideoPlayerScreen._init")); });
    startDetached(_init(), QStringLiteral("VideoPlayerScreen._init"));
}

// Stops the pending time-out and frees the view's player, so neither runs on after the page goes.
VideoPlayerScreen::~VideoPlayerScreen()
{
    m_view->cancelTimeout();
    m_view->release();
}

QCoro::Task<> VideoPlayerScreen::_init()
{
    // A retry makes every older load stop at its next check without touching the page.
    const StillShown shown(this, m_loads);
    m_view->reset();

    const bool tokenSet = co_await m_context.media->addresses->ensureToken(
        QStringLiteral("ChatScreen._init.authToken"));
    if (!shown)
        co_return;
    if (!tokenSet)
        m_view->showError(QStringLiteral("登录状态异常，请重新登录"));

    // Frees whatever an earlier run left in the view before this load arms its own time-out.
    m_view->release();
    m_view->armTimeout();
    std::optional<QString> file;
    try {
        file = co_await cachedMediaFile(m_context.media->images, m_url);
        if (!shown)
            co_return;
        if (!file) {
            // On a cache miss the video is fetched into the cache; an empty result after that is a
            // failed download.
            file = co_await fetchedMediaFile(m_context.media->images, m_url);
            if (!shown)
                co_return;
        }
    } catch (const std::exception &error) {
        // Only a run that is still current reports its exception to the view.
        if (shown)
            m_view->fail(exceptionText(error));
        co_return;
    }
    if (!file) {
        m_view->fail(QStringLiteral("视频下载失败"));
        co_return;
    }
    m_view->start(QUrl::fromLocalFile(*file));
}

} // namespace veyra
