/*
 * Thin wrappers over the "com.veymsg.app/foreground_service" channel: each operation builds a
 * channel object, invokes one native method and absorbs its failure. start stays silent when no
 * plugin answers and logs other errors. stop and updateStatus hand their errors to reportError,
 * and isRunning turns any failure into false. setReconnectHandler installs the channel's incoming
 * handler, replacing whatever handled it before.
 */
#include "desktop/foreground_service.h"

#include "engine/method_channel.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"

#include <QVariantMap>

namespace veyra {

namespace {

const QString kForegroundChannel = QStringLiteral("com.veymsg.app/foreground_service");

// A coroutine of its own rather than the handler lambda, so nothing it uses lives in a closure.
QCoro::Task<QVariant> answerNativeCall(QString method, std::function<QCoro::Task<>()> action)
{
    // Any other incoming method is answered with an empty value and the action is not run.
    if (method == QLatin1String("onReconnectRequest"))
        co_await action();
    co_return QVariant();
}

} // namespace

QCoro::Task<> ForegroundService::start()
{
    try {
        co_await engine::MethodChannel(kForegroundChannel)
            .invoke(QStringLiteral("startForegroundService"));
    } catch (const engine::MissingPluginException &) {
        // Expected where no keep-alive service exists.
    } catch (const std::exception &error) {
        debugLog(lcNative(),
            QStringLiteral("[ForegroundService] start failed: ") + exceptionText(error));
    }
}

QCoro::Task<> ForegroundService::stop()
{
    try {
        co_await engine::MethodChannel(kForegroundChannel)
            .invoke(QStringLiteral("stopForegroundService"));
    } catch (...) {
        reportError(QStringLiteral("ForegroundService.stop"), std::current_exception());
    }
}

QCoro::Task<> ForegroundService::updateStatus(QString state)
{
    try {
        const QVariantMap arguments { { QStringLiteral("state"), state } };
        co_await engine::MethodChannel(kForegroundChannel)
            .invoke(QStringLiteral("updateStatus"), arguments);
    } catch (...) {
        reportError(QStringLiteral("ForegroundService.updateStatus"), std::current_exception());
    }
}

QCoro::Task<bool> ForegroundService::isRunning()
{
    try {
        const QVariant answer = co_await engine::MethodChannel(kForegroundChannel)
                                    .invoke(QStringLiteral("isForegroundServiceRunning"));
        // Only a genuine boolean true counts; a string "true" or an integer 1 gives false.
        co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
    } catch (...) {
        co_return false;
    }
}

void ForegroundService::setReconnectHandler(std::function<QCoro::Task<>()> action)
{
    engine::MethodChannel(kForegroundChannel)
        .setIncomingCallHandler([action = std::move(action)](const QString &method,
                                    const QVariant &) { return answerNativeCall(method, action); });
}

} // namespace veyra
