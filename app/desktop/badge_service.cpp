/*
 * Pushes an unread count to the launcher through two method-channel calls, made one after the
 * other, and keeps a text of both outcomes in the preference store. Each call turns any answer or
 * exception into a success flag and a detail string and reports failures, so the awaiting caller
 * never sees an exception. The work runs in free coroutines that hold only the preference store
 * pointer.
 */
#include "desktop/badge_service.h"

#include "engine/method_channel.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"

#include <QVariantMap>

namespace veyra {

namespace {

const QString kBadgeChannel = QStringLiteral("com.veymsg.app/badge");
const QString kLastResultKey = QStringLiteral("badge_last_result");

// The outcome of one badge call.
struct ChannelResult
{
    bool ok = false;
    QString detail;
};

// Only a boolean true answer counts as applied; false, null or an answer of any other type is a
// rejection.
QCoro::Task<ChannelResult> _applyChannel(QString method, int count)
{
    const QString call = QStringLiteral("[BadgeService] %1(%2)").arg(method).arg(count);
    const QString where = QStringLiteral("BadgeService.") + method;
    const QString failed = QStringLiteral("失败(%1): ").arg(method);
    try {
        const engine::MethodChannel channel(kBadgeChannel);
        const QVariantMap arguments { { QStringLiteral("count"), count } };
        const QVariant answer = co_await channel.invoke(method, arguments);
        if (answer.typeId() == QMetaType::Bool && answer.toBool())
            co_return ChannelResult { true,
                QStringLiteral("成功(%1, count=%2)").arg(method).arg(count) };
        const QString rejection
            = QStringLiteral("launcher rejected %1 count=%2").arg(method).arg(count);
        debugLog(lcNative(), call + QStringLiteral(" not applied by launcher"));
        reportError(where, rejection);
        co_return ChannelResult { false, failed + rejection };
    } catch (const engine::MissingPluginException &error) {
        debugLog(
            lcNative(), call + QStringLiteral(" missing Android handler: ") + exceptionText(error));
        reportError(where, error);
        co_return ChannelResult { false, failed + QStringLiteral("缺少 Android 处理器") };
    } catch (const std::exception &error) {
        const QString text = exceptionText(error);
        debugLog(lcNative(), call + QStringLiteral(" failed: ") + text);
        reportError(where, error);
        co_return ChannelResult { false, failed + text };
    }
}

QCoro::Task<bool> _setBadge(PreferenceStore *preferences, int count)
{
    // Both calls are always made, the second one even when the first failed.
    const ChannelResult badge = co_await _applyChannel(QStringLiteral("setBadge"), count);
    const ChannelResult notification
        = co_await _applyChannel(QStringLiteral("setBadgeNotification"), count);
    const QString result = badge.detail + QStringLiteral("; ") + notification.detail;
    // Without a native side every update fails alike: the same outcome again leaves the file alone.
    if (preferences->getString(kLastResultKey) != result
        && !preferences->setString(kLastResultKey, result))
        reportError(QStringLiteral("BadgeService.persistResult"), preferences->lastError());
    // A failure to store the outcome text does not change the answer.
    co_return badge.ok &&notification.ok;
}

} // namespace

BadgeService::BadgeService(PreferenceStore &preferences)
    : m_preferences(&preferences)
{ }

// The service object may be a temporary that is gone before the calls answer: the task keeps
// only the store.
QCoro::Task<bool> BadgeService::updateBadge(int count)
{
    return _setBadge(m_preferences, count);
}

QCoro::Task<bool> BadgeService::clearBadge()
{
    return _setBadge(m_preferences, 0);
}

} // namespace veyra
