#pragma once

#include "desktop/deep_link.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace veyra {

// The one receiver of activation links in the process. It keeps the newest link the main screen
// has not taken yet and hands it over once the main screen registers.
class DeepLinkService
{
public:
    using Handler = std::function<void(const DeepLinkTarget &)>;
    // Runs a function once after the next frame is drawn.
    using FrameScheduler = std::function<void(std::function<void()>)>;

    static DeepLinkService &instance();

    // Once per process: answers the deep-link channel and asks it for the initial link.
    QCoro::Task<> init();
    void handlePayload(const std::optional<QString> &text);
    void attach(Handler handler);
    void detach();

    // The default runs after the engine's next frame, or on the next event-loop turn without one.
    void setFrameScheduler(FrameScheduler scheduler);
    // Forgets the handler, the pending link and the start, for tests of a fresh process.
    void reset();

private:
    DeepLinkService();
    void _flush();

    bool _initialized = false;
    std::optional<DeepLinkTarget> _pending;
    Handler _handler;
    FrameScheduler m_frameScheduler;
};

} // namespace veyra
