/*
 * Receives activation links over the "com.veymsg.app/deeplink" channel, parses them and passes
 * each target to the main screen's handler. A link that arrives while no handler is attached waits
 * in _pending, and a newer recognised link replaces it there. attach then delivers it through a
 * deferred _flush.
 */
#include "desktop/deep_link_service.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "utils/debug_log.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"

#include <QTimer>

#include <exception>

namespace veyra {

namespace {

const QString kDeepLinkChannel = QStringLiteral("com.veymsg.app/deeplink");

DeepLinkService::FrameScheduler defaultFrameScheduler()
{
    // Asking for a frame makes the post-frame callback run even when nothing else would draw.
    // Without an engine, a zero-delay timer runs it on the next event-loop turn.
    return [](std::function<void()> run) {
        if (auto *engine = engine::Engine::instance()) {
            engine->addPostFrameCallback(std::move(run));
            engine->scheduleFrame();
        } else {
            QTimer::singleShot(0, std::move(run));
        }
    };
}

std::optional<QString> textOf(const QVariant &value)
{
    // Null or invalid arguments become none, which parseDeepLink rejects; any other variant goes
    // through toString.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

DeepLinkService::DeepLinkService()
    : m_frameScheduler(defaultFrameScheduler())
{ }

DeepLinkService &DeepLinkService::instance()
{
    static DeepLinkService service;
    return service;
}

QCoro::Task<> DeepLinkService::init()
{
    if (_initialized)
        co_return;
    // Set before the first await, so a second call made while getInitialLink is still pending
    // returns at once. A failed request does not clear it.
    _initialized = true;

    const engine::MethodChannel channel(kDeepLinkChannel);
    channel.setIncomingCallHandler(
        [](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
            // Calls of any other method are ignored, and every call is answered with an empty
            // value.
            if (method == u"onDeepLink")
                DeepLinkService::instance().handlePayload(textOf(arguments));
            co_return QVariant();
        });
    try {
        const QVariant initial = co_await channel.invoke(QStringLiteral("getInitialLink"));
        handlePayload(textOf(initial));
    } catch (const std::exception &error) {
        debugLog(lcLinks(),
            QStringLiteral("[DeepLinkService] getInitialLink 不可用: %1")
                .arg(exceptionText(error)));
    }
}

void DeepLinkService::handlePayload(const std::optional<QString> &text)
{
    const QString raw = text.value_or(QString());
    const std::optional<DeepLinkTarget> target = parseDeepLink(text);
    // Returning before the assignment keeps an earlier link that is still pending.
    if (!target) {
        debugLog(lcLinks(), QStringLiteral("[DeepLinkService] 忽略无法识别的深链: %1").arg(raw));
        return;
    }
    debugLog(lcLinks(),
        QStringLiteral("[DeepLinkService] 深链目标: %1 (raw=%2)")
            .arg(deepLinkTargetText(*target), raw));
    _pending = target;
    _flush();
}

void DeepLinkService::attach(Handler handler)
{
    _handler = std::move(handler);
    // The flush is deferred to the scheduler rather than run inside attach.
    if (_pending)
        m_frameScheduler([] { DeepLinkService::instance()._flush(); });
}

void DeepLinkService::detach()
{
    _handler = nullptr;
}

void DeepLinkService::setFrameScheduler(FrameScheduler scheduler)
{
    m_frameScheduler = scheduler ? std::move(scheduler) : defaultFrameScheduler();
}

void DeepLinkService::reset()
{
    _initialized = false;
    _pending.reset();
    _handler = nullptr;
    m_frameScheduler = defaultFrameScheduler();
    engine::MethodChannel(kDeepLinkChannel).setIncomingCallHandler({});
}

void DeepLinkService::_flush()
{
    if (!_pending || !_handler)
        return;
    const DeepLinkTarget target = *_pending;
    // Cleared before the call, so a link the handler itself feeds in becomes the new pending one
    // and is delivered by its own flush. A link whose handler throws is only logged, not kept.
    _pending.reset();
    // A copy: the handler may detach or attach another one while it runs.
    const Handler handler = _handler;
    try {
        handler(target);
    } catch (const std::exception &error) {
        debugLog(lcLinks(),
            QStringLiteral("[DeepLinkService] 处理深链失败: %1").arg(exceptionText(error)));
    }
}

} // namespace veyra
