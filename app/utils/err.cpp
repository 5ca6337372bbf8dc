#include "utils/err.h"

#include "utils/debug_log.h"
#include "utils/log_categories.h"
#include "utils/redact.h"

#include <atomic>

namespace veyra {

namespace {
std::atomic<quint64> s_reportCounter { 0 };
}

void reportError(const QString &where, const QString &error, const QStringList &stack)
{
    try {
        const quint64 number = ++s_reportCounter;
        // Network error texts carry request URLs, and media and push URLs carry tokens.
        debugLog(lcApp(),
            QStringLiteral("[ERROR][%1] %2: %3").arg(number).arg(where, redactUrlQueries(error)));
        for (const QString &frame : stack)
            debugLog(lcApp(), frame);
    } catch (...) {
        // A reporter that throws would turn a handled failure into a crash.
    }
}

void reportError(const QString &where, const std::exception &error, const QStringList &stack)
{
    reportError(where, QString::fromUtf8(error.what()), stack);
}

void reportError(const QString &where, std::exception_ptr error, const QStringList &stack)
{
    try {
        if (error)
            std::rethrow_exception(error);
        reportError(where, QStringLiteral("unknown error"), stack);
    } catch (const std::exception &e) {
        reportError(where, e, stack);
    } catch (...) {
        reportError(where, QStringLiteral("unknown error"), stack);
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
