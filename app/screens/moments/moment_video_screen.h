#pragma once

#include "screens/chat/open_media_page.h"
#include "screens/screen_context.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <chrono>

namespace veyra {

class VideoPlayerView;

// The video of a moments post on a full black page, streamed from the server with the context's
// players. A player that is not ready after 15 s shows the time-out text while it goes on
// preparing.
class MomentVideoScreen : public MediaPage
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLoadTimeout { 15'000 };

    // The argument "url": the post's video address, relative or absolute.
    MomentVideoScreen(const ScreenContext &context, const QVariantMap &arguments);
    MomentVideoScreen(const ScreenContext &context, const QString &url, QWidget *parent = nullptr);
    ~MomentVideoScreen() override;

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
