#pragma once

#include "screens/page/media_page.h"
#include "screens/screen_context.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace veyra {

class VideoPlayerView;

// What sets one video page apart from another: where its address leads and how long a load may
// take before the page says so.
struct VideoPageKind
{
    enum class Address
    {
        // An absolute media address, downloaded into the media cache (or found there) and played
        // from the local file.
        CachedDownload,
        // A relative or absolute address, streamed; one on the configured server gets the media
        // token when it carries none.
        TokenedStream,
    };

    QString objectName;
    Address address;
    // A load not ready by then shows the time-out text while it goes on.
    std::chrono::milliseconds loadTimeout;
    // Where a failed read of the stored sign-in is reported.
    QString tokenPlace;
    // Whether a page left without a media token says so (loading goes on all the same).
    bool tellsMissingToken;

    // A chat message's video.
    static const VideoPageKind &chatMessage();
    // A moments post's video.
    static const VideoPageKind &momentPost();
};

// A video on a full black page, played with the context's players. A retry during a load makes
// the older load stop at its next check without touching the page.
class VideoPage : public MediaPage
{
    Q_OBJECT

public:
    VideoPage(const ScreenContext &context, const VideoPageKind &kind, const QString &url,
        QWidget *parent = nullptr);
    ~VideoPage() override;

    QString url() const { return m_url; }
    const VideoPageKind &kind() const { return m_kind; }
    VideoPlayerView *view() const { return m_view; }

private:
    QCoro::Task<> _init();

    ScreenContext m_context;
    const VideoPageKind &m_kind;
    QString m_url;
    VideoPlayerView *m_view;
    RequestGeneration m_loads;
};

} // namespace veyra
