#include "engine/method_channel.h"

#include <QHash>

namespace veyra::engine {

namespace {

QHash<QString, MethodCallHandler> &handlers()
{
    static QHash<QString, MethodCallHandler> table;
    return table;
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

QCoro::Task<QVariant> MethodChannel::invoke(const QString &method, const QVariant &arguments) const
{
    // Copy what the coroutine needs: the channel object may be a temporary.
    const QString channel = m_name;
    const MethodCallHandler handler = handlers().value(channel);
    if (!handler)
        throw MissingPluginException(channel, method);
    co_return co_await handler(method, arguments);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (handler)
        handlers().insert(m_name, std::move(handler));
    else
        handlers().remove(m_name);
}

bool MethodChannel::hasHandler() const
{
    return handlers().contains(m_name);
}

} // namespace veyra::engine
