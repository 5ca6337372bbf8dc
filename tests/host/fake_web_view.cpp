// A web view library without the browser engine: its views show the address they were told to
// load, and load at once.
#include "host/web_view/web_view_library.h"

#include <QLabel>

namespace {

class FakeWebView final : public veyra::engine::WebView
{
public:
    explicit FakeWebView(QWidget *parent)
        : m_label(new QLabel(parent))
    { }

    QWidget *widget() const override { return m_label; }

    void load(const QUrl &url) override
    {
        m_url = url;
        m_label->setText(url.toString());
        Q_EMIT urlChanged(url);
        Q_EMIT loadFinished(true);
    }
    void reload() override { load(m_url); }
    bool canGoBack() const override { return false; }
    void goBack() override { }
    QUrl url() const override { return m_url; }
    QString title() const override { return m_label->text(); }
    QCoro::Task<QVariant> runJavaScript(QString script) override { co_return script; }

private:
    QLabel *m_label;
    QUrl m_url;
};

} // namespace

extern "C" Q_DECL_EXPORT veyra::engine::WebView *veyraCreateWebView(QWidget *parent)
{
    return new FakeWebView(parent);
}
