#pragma once

#include "engine/plugins/web_view_plugin.h"

#include <QPointer>

class QWebEngineProfile;
class QWebEngineView;

namespace veyra::host {

// The web view on the browser engine; it lives in its own library, which the web view plugin
// loads when the first view is asked for.
class QtWebView final : public engine::WebView
{
    Q_OBJECT

public:
    explicit QtWebView(QWidget *parent);
    ~QtWebView() override;

    QWidget *widget() const override;

    void load(const QUrl &url) override;
    void reload() override;
    bool canGoBack() const override;
    void goBack() override;
    QUrl url() const override;
    QString title() const override;
    QCoro::Task<QVariant> runJavaScript(QString script) override;

Q_SIGNALS:
    // One script's result, tagged with the number runJavaScript gave the script.
    void scriptFinished(quint64 number, const QVariant &result);

private:
    QWebEngineProfile *m_profile;
    // Owned by its parent widget; the web view takes it along when it goes.
    QPointer<QWebEngineView> m_view;
    quint64 m_nextScript = 0;
};

} // namespace veyra::host
