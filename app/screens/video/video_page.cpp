/*
 * Shows one video according to its kind, which sets the object name, the address handling, the
 * timeout, the token place and whether a missing token is reported. _init runs at construction and
 * on each retry. It ensures the media token, then either streams a tokened URL or takes the file
 * from the media cache, fetching it when absent, and plays the local file. StillShown checks after
 * each await drop a load once a newer load or the page's end has replaced it.
 */
#include "screens/video/video_page.h"

#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/system_services.h"
#include "screens/video/video_player_view.h"
#include "services/media_token_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/media_image_services.h"

#include <QUrl>

#include <exception>
#include <optional>

namespace veyra {

const VideoPageKind &VideoPageKind::chatMessage()
{
    // Chat videos load through the cache with a 60-second timeout and report a missing token.
    // Moment videos stream with 15 seconds and stay silent about it.
    static const VideoPageKind kind { QStringLiteral("videoPlayerScreen"), Address::CachedDownload,
        std::chrono::milliseconds(60'000), QStringLiteral("ChatScreen._init.authToken"), true };
    return kind;
}

const VideoPageKind &VideoPageKind::momentPost()
{
    static const VideoPageKind kind { QStringLiteral("momentVideoScreen"), Address::TokenedStream,
        std::chrono::milliseconds(15'000), QStringLiteral("_MomentVideoScreen._init.authToken"),
        false };
    return kind;
}

VideoPage::VideoPage(
    const ScreenContext &context, const VideoPageKind &kind, const QString &url, QWidget *parent)
    : MediaPage(parent)
    , m_context(context)
    , m_kind(kind)
    , m_url(url)
    , m_view(new VideoPlayerView(
          *context.program->clock, context.system->videoPlayers, kind.loadTimeout))
{
    setObjectName(kind.objectName);
    setContent(m_view);
    connect(m_view, &VideoPlayerView::retryRequested, this,
        [this] { startDetached(_init(), QStringLiteral("VideoPage._init")); });
    startDetached(_init(), QStringLiteral("VideoPage._init"));
}

VideoPage::~VideoPage()
{
    m_view->cancelTimeout();
    m_view->release();
}

QCoro::Task<> VideoPage::_init()
{
    // Ties this load to m_loads, so a later _init makes the checks below false for this one.
    const StillShown shown(this, m_loads);
    m_view->reset();
    MediaTokenService &addresses = *m_context.media->addresses;
    const bool tokenSet = co_await addresses.ensureToken(m_kind.tokenPlace);
    if (!shown)
        co_return;
    // The error is shown, but loading goes on.
    if (!tokenSet && m_kind.tellsMissingToken)
        m_view->showError(QStringLiteral("登录状态异常，请重新登录"));
    // Releases any player left from an earlier load before this one starts.
    m_view->release();

    if (m_kind.address == VideoPageKind::Address::TokenedStream) {
        const QUrl source(addresses.videoUrl(m_url));
        // An invalid or empty address fails at once, before any timeout is armed.
        if (!source.isValid() || source.isEmpty()) {
            m_view->fail(QStringLiteral("invalid video address"));
            co_return;
        }
        m_view->armTimeout();
        m_view->start(source);
        co_return;
    }

    // The timeout is armed before the cache lookup, so a slow download also counts against it.
    m_view->armTimeout();
    std::optional<QString> file;
    try {
        file = co_await cachedMediaFile(m_context.media->images, m_url);
        if (!shown)
            co_return;
        if (!file) {
            file = co_await fetchedMediaFile(m_context.media->images, m_url);
            if (!shown)
                co_return;
        }
    } catch (const std::exception &error) {
        // A thrown error is shown only while this load is still the current one.
        if (shown)
            m_view->fail(exceptionText(error));
        co_return;
    }
    // Neither the cache nor the fetch produced a file.
    if (!file) {
        m_view->fail(QStringLiteral("视频下载失败"));
        co_return;
    }
    m_view->start(QUrl::fromLocalFile(*file));
}

} // namespace veyra
