#include "utils/err.h"

#include "utils/debug_log.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "utils/redact.h"

#include <atomic>

namespace veyra {

namespace {

std::atomic<quint64> s_reportCounter { 0 };

struct Area
{
    QLatin1StringView owner;
    const QLoggingCategory &(*category)();
};

// The reporting class, the part of the place before its first point, tells the area, so a report
// can be switched on and off with the rest of its area's lines.
const Area kAreas[] = {
    { QLatin1StringView("AppState"), lcStore },
    { QLatin1StringView("BadgeService"), lcNative },
    { QLatin1StringView("ChatsTab"), lcUi },
    { QLatin1StringView("DeepLinkService"), lcLinks },
    { QLatin1StringView("DraftStore"), lcStore },
    { QLatin1StringView("ForegroundService"), lcNative },
    { QLatin1StringView("GlobalSearchScreen"), lcUi },
    { QLatin1StringView("GroupsTab"), lcUi },
    { QLatin1StringView("L10n"), lcUi },
    { QLatin1StringView("LoginScreen"), lcUi },
    { QLatin1StringView("MainScreen"), lcUi },
    { QLatin1StringView("MediaCacheService"), lcMedia },
    { QLatin1StringView("MediaImage"), lcMedia },
    { QLatin1StringView("MediaPrepare"), lcMedia },
    { QLatin1StringView("MessageCenterUnread"), lcStore },
    { QLatin1StringView("MessageOutbox"), lcMedia },
    { QLatin1StringView("ProfileTab"), lcUi },
    { QLatin1StringView("PullToRefresh"), lcUi },
    { QLatin1StringView("RegisterScreen"), lcUi },
    { QLatin1StringView("SplashScreen"), lcUi },
    { QLatin1StringView("TrayService"), lcTray },
    { QLatin1StringView("VersionCheckService"), lcUpdate },
    { QLatin1StringView("WebSocket"), lcWs },
    { QLatin1StringView("WindowsToast"), lcToast },
};

} // namespace

const QLoggingCategory &reportCategory(const QString &where)
{
    const QStringView owner = QStringView(where).left(where.indexOf(QLatin1Char('.')));
    for (const Area &area : kAreas) {
        if (owner == area.owner)
            return area.category();
    }
    return lcApp();
}

void reportError(const QString &where, const QString &error, const QStringList &stack)
{
    try {
        const quint64 number = ++s_reportCounter;
        // Network error texts carry request URLs, and media and push URLs carry tokens.
        const QLoggingCategory &category = reportCategory(where);
        debugLog(category,
            QStringLiteral("[ERROR][%1] %2: %3").arg(number).arg(where, redactUrlQueries(error)));
        for (const QString &frame : stack)
            debugLog(category, frame);
    } catch (...) {
        // A reporter that throws would turn a handled failure into a crash.
    }
}

void reportError(const QString &where, const std::exception &error, const QStringList &stack)
{
    try {
        reportError(where, exceptionText(error), stack);
    } catch (...) {
        // As above: reporting never adds a failure of its own.
    }
}

void reportError(const QString &where, std::exception_ptr error, const QStringList &stack)
{
    try {
        reportError(where, exceptionText(error), stack);
    } catch (...) {
        // As above: reporting never adds a failure of its own.
    }
}

namespace {

QCoro::Task<> runReporting(QCoro::Task<> task, QString where)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportError(where, std::current_exception());
    }
}

} // namespace

void startDetached(QCoro::Task<> task, const QString &where)
{
    runReporting(std::move(task), where);
}

} // namespace veyra
