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

// One embedded web page and the widget that shows it.
class VEYRA_ENGINE_EXPORT WebView : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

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
