#pragma once

#include "engine/engine_export.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace veyra::engine {

// Thrown by MethodChannel::invoke when no native code answers on the channel. On Windows the
// application's own channels have no native side, so this is the path their callers expect.
class VEYRA_ENGINE_EXPORT MissingPluginException : public std::runtime_error
{
public:
    MissingPluginException(const QString &channel, const QString &method);

    QString channel() const { return m_channel; }
    QString method() const { return m_method; }

private:
    QString m_channel;
    QString m_method;
};

// Answers one method call of a channel. A handler that does not know the method throws
// MissingPluginException itself.
using MethodCallHandler
    = std::function<QCoro::Task<QVariant>(const QString &method, const QVariant &arguments)>;

// A named channel between application code and native code. Channels of the same name share
// one handler, held by the engine for the life of the process.
class VEYRA_ENGINE_EXPORT MethodChannel
{
public:
    explicit MethodChannel(QString name);

    const QString &name() const { return m_name; }

    QCoro::Task<QVariant> invoke(const QString &method, const QVariant &arguments = {}) const;

    // The native side's answer to invoke(). An empty handler removes the channel's handler.
    void setMethodCallHandler(MethodCallHandler handler) const;
    bool hasHandler() const;

    // The other direction: the application's answer to calls that native code makes on the
    // channel, and how native code makes them. Without an application handler invokeIncoming
    // fails with MissingPluginException.
    void setIncomingCallHandler(MethodCallHandler handler) const;
    QCoro::Task<QVariant> invokeIncoming(
        const QString &method, const QVariant &arguments = {}) const;

private:
    QString m_name;
};

} // namespace veyra::engine
