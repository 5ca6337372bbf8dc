#pragma once

#include "engine/engine_export.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace veyra::engine {

// Why a page did not load, grouped the way a user is told about it.
enum class WebLoadError
{
    Timeout,
    HostUnreachable,
    ConnectionAborted,
    ConnectionReset,
    Disconnected,
    CannotConnect,
    HostLookup,
    Certificate,
    BadServerResponse,
    Cancelled,
    RedirectFailed,
    AuthenticationRequired,
    Unexpected,
    Unknown,
};

// The engine's name of a load error, shown to the user inside the error text.
inline QString webLoadErrorName(WebLoadError error)
{
    switch (error) {
    case WebLoadError::Timeout:
        return QStringLiteral("timeout");
    case WebLoadError::HostUnreachable:
        return QStringLiteral("hostUnreachable");
    case WebLoadError::ConnectionAborted:
        return QStringLiteral("connectionAborted");
    case WebLoadError::ConnectionReset:
        return QStringLiteral("connectionReset");
    case WebLoadError::Disconnected:
        return QStringLiteral("disconnected");
    case WebLoadError::CannotConnect:
        return QStringLiteral("cannotConnect");
    case WebLoadError::HostLookup:
        return QStringLiteral("hostLookup");
    case WebLoadError::Certificate:
        return QStringLiteral("certificate");
    case WebLoadError::BadServerResponse:
        return QStringLiteral("badServerResponse");
    case WebLoadError::Cancelled:
        return QStringLiteral("cancelled");
    case WebLoadError::RedirectFailed:
        return QStringLiteral("redirectFailed");
    case WebLoadError::AuthenticationRequired:
        return QStringLiteral("authenticationRequired");
    case WebLoadError::Unexpected:
        return QStringLiteral("unexpected");
    case WebLoadError::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// One embedded web page and the widget that shows it.
class VEYRA_ENGINE_EXPORT WebView : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Each view browses off the record: no cookie or cache of a partner site outlives it, so a
    // sign-out leaves nothing behind. Certificate errors end the load.
    // Owned by the parent given to createWebView.
    virtual QWidget *widget() const = 0;

    virtual void load(const QUrl &url) = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // The script's result, converted from its JSON value.
    virtual QCoro::Task<QVariant> runJavaScript(QString script) = 0;

Q_SIGNALS:
    void loadStarted();
    void loadProgress(int percent);
    void loadFinished(bool ok);
    void urlChanged(const QUrl &url);
    void titleChanged(const QString &title);
    // A navigation that did not complete; loadFinished(false) follows it.
    void loadFailed(veyra::engine::WebLoadError error);
    // The history gained or lost a page to go back to.
    void historyChanged(bool canGoBack);
};

class VEYRA_ENGINE_EXPORT WebViewPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("web_view"); }

    using QObject::QObject;

    virtual std::unique_ptr<WebView> createWebView(QWidget *parent) = 0;
};

} // namespace veyra::engine
