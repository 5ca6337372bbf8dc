/*
 * Wraps a browser-engine view with its own off-the-record profile and page. It forwards the view's
 * navigation signals and turns failed loads into engine error kinds. The back state is reported
 * again on every loading change and every URL change. Scripts run through the page and report back
 * through a numbered result signal: each runJavaScript call waits on scriptFinished until its own
 * number comes back, so several scripts can be in flight at once.
 */
#include "host/web_view/qt_web_view.h"

#include <QCoro/QCoroSignal>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <stdexcept>

namespace veyra::host {

namespace {

// Chromium's network error numbers (net/base/net_error_list.h) of the failures the user is told
// about in their own words.
engine::WebLoadError networkError(int code)
{
    // Any code not listed below falls to Unexpected.
    switch (code) {
    case -7:
    case -118:
        return engine::WebLoadError::Timeout;
    case -109:
        return engine::WebLoadError::HostUnreachable;
    case -103:
        return engine::WebLoadError::ConnectionAborted;
    case -101:
        return engine::WebLoadError::ConnectionReset;
    case -100:
        return engine::WebLoadError::Disconnected;
    case -102:
    case -104:
        return engine::WebLoadError::CannotConnect;
    case -105:
    case -137:
        return engine::WebLoadError::HostLookup;
    case -3:
        return engine::WebLoadError::Cancelled;
    case -310:
        return engine::WebLoadError::RedirectFailed;
    case -320:
        return engine::WebLoadError::BadServerResponse;
    default:
        return engine::WebLoadError::Unexpected;
    }
}

engine::WebLoadError loadError(const QWebEngineLoadingInfo &info)
{
    // Only connection errors are told apart by code. HTTP 401 and 407 ask for credentials, and
    // every other HTTP code counts as a bad response. All certificate failures share one kind, and
    // domains not listed give Unknown.
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return networkError(info.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return engine::WebLoadError::Certificate;
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return info.errorCode() == 401 || info.errorCode() == 407
            ? engine::WebLoadError::AuthenticationRequired
            : engine::WebLoadError::BadServerResponse;
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return engine::WebLoadError::Unexpected;
    default:
        return engine::WebLoadError::Unknown;
    }
}

} // namespace

QtWebView::QtWebView(QWidget *parent)
    // A profile without a storage name is off the record; it goes with this object, after the
    // view (and its page) that use it.
    : m_profile(new QWebEngineProfile(this))
    , m_view(new QWebEngineView(parent))
{
    m_view->setObjectName(QStringLiteral("embeddedWebView"));
    auto *page = new QWebEnginePage(m_profile, m_view);
    m_view->setPage(page);
    // Every loading change, failed or not, refreshes the back state; a failure is reported before
    // that refresh.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            Q_EMIT loadFailed(loadError(info));
        Q_EMIT historyChanged(canGoBack());
    });
    // urlChanged has two receivers: this one for the back state and the plain forward below.
    connect(
        m_view, &QWebEngineView::urlChanged, this, [this] { Q_EMIT historyChanged(canGoBack()); });
    connect(m_view, &QWebEngineView::loadStarted, this, &QtWebView::loadStarted);
    connect(m_view, &QWebEngineView::loadProgress, this, &QtWebView::loadProgress);
    connect(m_view, &QWebEngineView::loadFinished, this, &QtWebView::loadFinished);
    connect(m_view, &QWebEngineView::urlChanged, this, &QtWebView::urlChanged);
    connect(m_view, &QWebEngineView::titleChanged, this, &QtWebView::titleChanged);
}

QtWebView::~QtWebView()
{
    // Deletes the view in the body, before QObject's destructor deletes the child profile, so the
    // page never outlives its profile. If the parent already deleted the view, the guarded pointer
    // is null and nothing is deleted.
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
    // Checks the view first, since its parent widget may already have deleted it; then there is no
    // going back.
    return m_view && m_view->history()->canGoBack();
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
    // Numbers start at 0 and grow by one per call, so each script in flight has its own.
    const quint64 number = m_nextScript++;
    // The callback checks the guarded pointer, so a result that arrives after this object is gone
    // is dropped.
    m_view->page()->runJavaScript(script, [self, number](const QVariant &result) {
        if (self)
            Q_EMIT self->scriptFinished(number, result);
    });
    // The page answers later, from the event loop, so waiting starts in time.
    while (self) {
        // Each round takes one scriptFinished and skips results for other numbers; the loop checks
        // self before every wait.
        const auto [finished, result] = co_await qCoro(this, &QtWebView::scriptFinished);
        if (finished == number)
            co_return result;
    }
    // Reached once this object is gone before the script's number came back; the awaiting caller
    // gets the exception.
    throw std::runtime_error("the web view went away before the script finished");
}

} // namespace veyra::host
