#include "host/web_view/qt_web_view.h"

#include <QCoro/QCoroSignal>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <stdexcept>

namespace veyra::host {

QtWebView::QtWebView(QWidget *parent)
    : m_view(new QWebEngineView(parent))
{
    m_view->setObjectName(QStringLiteral("embeddedWebView"));
    connect(m_view, &QWebEngineView::loadStarted, this, &QtWebView::loadStarted);
    connect(m_view, &QWebEngineView::loadProgress, this, &QtWebView::loadProgress);
    connect(m_view, &QWebEngineView::loadFinished, this, &QtWebView::loadFinished);
    connect(m_view, &QWebEngineView::urlChanged, this, &QtWebView::urlChanged);
    connect(m_view, &QWebEngineView::titleChanged, this, &QtWebView::titleChanged);
}

QtWebView::~QtWebView()
{
    delete m_view.data();
}

QWidget *QtWebView::widget() const
{
    return m_view.data();
}

void QtWebView::load(const QUrl &url)
{
    m_view->load(url);
}

void QtWebView::reload()
{
    m_view->reload();
}

bool QtWebView::canGoBack() const
{
    return m_view->history()->canGoBack();
}

void QtWebView::goBack()
{
    m_view->back();
}

QUrl QtWebView::url() const
{
    return m_view->url();
}

QString QtWebView::title() const
{
    return m_view->title();
}

QCoro::Task<QVariant> QtWebView::runJavaScript(QString script)
{
    QPointer self(this);
    const quint64 number = m_nextScript++;
    m_view->page()->runJavaScript(script, [self, number](const QVariant &result) {
        if (self)
            Q_EMIT self->scriptFinished(number, result);
    });
    // The page answers later, from the event loop, so waiting starts in time.
    while (self) {
        const auto [finished, result] = co_await qCoro(this, &QtWebView::scriptFinished);
        if (finished == number)
            co_return result;
    }
    throw std::runtime_error("the web view went away before the script finished");
}

} // namespace veyra::host
