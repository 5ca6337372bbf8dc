#pragma once

#include "screens/chat/open_media_page.h"
#include "screens/screen_context.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace veyra {

class VideoPlayerView;

// The video of a chat message on a full black page. The video is downloaded into the context's
// media cache (or found there) and played from the local file with the context's players; a load
// that takes longer than a minute shows the time-out text while it goes on. Without a cache the
// video is found nowhere.
class VideoPlayerScreen : public MediaPage
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLoadTimeout { 60'000 };

    // `url`: the absolute media address of the video.
    VideoPlayerScreen(const ScreenContext &context, const QString &url, QWidget *parent = nullptr);
    ~VideoPlayerScreen() override;

    QString url() const { return m_url; }
    VideoPlayerView *view() const { return m_view; }

private:
    QCoro::Task<> _init();

    ScreenContext m_context;
    QString m_url;
    VideoPlayerView *m_view;
    RequestGeneration m_loads;
};

} // namespace veyra
