/*
 * Routes method calls by channel name through two process-wide tables of handlers: one answers
 * calls that application code makes, the other answers calls that native code makes. A
 * MethodChannel holds only its name, so every channel object of that name reaches the same
 * handler. Setting a handler replaces the old one, and an empty handler removes it. Each call
 * looks its handler up when it runs and throws MissingPluginException when none is set.
 */
#include "engine/method_channel.h"

#include <QHash>

namespace veyra::engine {

namespace {

// Function-local statics are built on first use, so the table exists before the first handler is
// set or looked up.
QHash<QString, MethodCallHandler> &handlers()
{
    static QHash<QString, MethodCallHandler> table;
    return table;
}

QHash<QString, MethodCallHandler> &incomingHandlers()
{
    static QHash<QString, MethodCallHandler> table;
    return table;
}

QCoro::Task<QVariant> callHandler(
    QHash<QString, MethodCallHandler> &table, QString channel, QString method, QVariant arguments)
{
    // A copy, so a handler replaced or removed during the call stays alive until this call ends.
    const MethodCallHandler handler = table.value(channel);
    if (!handler)
        throw MissingPluginException(channel, method);
    co_return co_await handler(method, arguments);
}

void setHandler(
    QHash<QString, MethodCallHandler> &table, const QString &channel, MethodCallHandler handler)
{
    if (handler)
        table.insert(channel, std::move(handler));
    else
        table.remove(channel);
}

} // namespace

MissingPluginException::MissingPluginException(const QString &channel, const QString &method)
    : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                             .arg(method, channel)
                             .toStdString())
    , m_channel(channel)
    , m_method(method)
{ }

MethodChannel::MethodChannel(QString name)
    : m_name(std::move(name))
{ }

// The helper takes its arguments by value: the channel object may be a temporary.
QCoro::Task<QVariant> MethodChannel::invoke(const QString &method, const QVariant &arguments) const
{
    return callHandler(handlers(), m_name, method, arguments);
}

QCoro::Task<QVariant> MethodChannel::invokeIncoming(
    const QString &method, const QVariant &arguments) const
{
    return callHandler(incomingHandlers(), m_name, method, arguments);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    setHandler(handlers(), m_name, std::move(handler));
}

void MethodChannel::setIncomingCallHandler(MethodCallHandler handler) const
{
    setHandler(incomingHandlers(), m_name, std::move(handler));
}

bool MethodChannel::hasHandler() const
{
    return handlers().contains(m_name);
}

} // namespace veyra::engine
