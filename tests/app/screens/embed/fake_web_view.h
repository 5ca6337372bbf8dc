#pragma once

#include "engine/plugins/web_view_plugin.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <stdexcept>

namespace veyra::test {

// A web view that loads nothing: it records what it was asked and reports what the test tells
// it to, with a history of the URLs loaded.
class FakeWebView final : public engine::WebView
{
public:
    explicit FakeWebView(QWidget *parent)
        : m_widget(new QWidget(parent))
    {
        m_widget->setObjectName(QStringLiteral("embeddedWebView"));
    }
    ~FakeWebView() override { delete m_widget.data(); }

    QWidget *widget() const override { return m_widget.data(); }
    void load(const QUrl &url) override { loads << url; }
    void reload() override { }
    bool canGoBack() const override { return loads.size() > 1; }
    void goBack() override
    {
        ++backs;
        loads.removeLast();
        Q_EMIT historyChanged(canGoBack());
    }
    QUrl url() const override { return loads.isEmpty() ? QUrl() : loads.last(); }
    QString title() const override { return {}; }
    QCoro::Task<QVariant> runJavaScript(QString) override
    {
        throw std::runtime_error("no scripts here");
    }

    // The last load completes.
    void finish()
    {
        Q_EMIT loadFinished(true);
        Q_EMIT historyChanged(canGoBack());
    }
    void failWith(engine::WebLoadError error)
    {
        Q_EMIT loadFailed(error);
        Q_EMIT loadFinished(false);
    }

    QList<QUrl> loads;
    int backs = 0;

private:
    QPointer<QWidget> m_widget;
};

} // namespace veyra::test
