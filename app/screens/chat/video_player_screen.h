#pragma once

#include "screens/chat/open_media_page.h"
#include "screens/chat/video_player_port.h"
#include "screens/screen_context.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace veyra {

class VideoPlayerView;

// Where the chat's video page gets the file and the player; anything left empty is the program's.
struct VideoPlayerServices
{
    using CacheLookup = std::function<QCoro::Task<std::optional<QString>>(QString url)>;
    // The cached file of a media address, never downloading; then the download into the cache.
    CacheLookup cacheGet;
    CacheLookup cacheFetch;
    VideoPlayerFactory players;
};

// The video of a chat message on a full black page. The video is downloaded into the media cache
// (or found there) and played from the local file; a load that takes longer than a minute shows
// the time-out text while it goes on.
class VideoPlayerScreen : public MediaPage
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLoadTimeout { 60'000 };

    // `url`: the absolute media address of the video.
    VideoPlayerScreen(const ScreenContext &context, const QString &url,
        VideoPlayerServices services = {}, QWidget *parent = nullptr);
    ~VideoPlayerScreen() override;

    QString url() const { return m_url; }
    VideoPlayerView *view() const { return m_view; }

private:
    QCoro::Task<> _init();

    ScreenContext m_context;
    QString m_url;
    VideoPlayerServices m_services;
    VideoPlayerView *m_view;
    RequestGeneration m_loads;
};

} // namespace veyra
