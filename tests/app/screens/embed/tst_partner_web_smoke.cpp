#include "../groups/pane_run.h"
#include "engine/engine.h"
#include "host/plugins/qt_web_view_plugin.h"
#include "screens/embed/halvo_container_screen.h"
#include "screens/routes.h"
#include "services/unified_account_service.h"
#include "support/await.h"
#include "support/browser_trust.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using namespace veyra::test;

// The partner container in the real browser engine, against the local server's partner site over
// its TLS, signed on through the program's own services.
class TestPartnerWebSmoke : public PaneTestBase
{
    Q_OBJECT

public:
    // The browser engine's sandbox refuses to start as root, as the tests may run.
    static void initMain() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

private:
    std::unique_ptr<BrowserTrust> m_trust;
    QWidget m_engineView;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<host::QtWebViewPlugin> m_plugin;

private Q_SLOTS:
    void initTestCase()
    {
        m_trust = std::make_unique<BrowserTrust>(fixturePath(QStringLiteral("tls/ca.crt")));
        m_engine = std::make_unique<engine::Engine>(engine::EngineProject {}, &m_engineView);
        m_plugin = std::make_unique<host::QtWebViewPlugin>(
            m_engine->registrarForPlugin(engine::WebViewPlugin::pluginName()),
            QStringLiteral(VEYRA_WEB_VIEW_LIBRARY));
        m_engine->registrarForPlugin(engine::WebViewPlugin::pluginName())->publish(m_plugin.get());
    }
    void cleanup() { stopRun(); }

    void productPagesOpenSignedOn_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("path");
        // Halvo signs on with a partner access token, Kestrin with a ticket the chat server signed.
        QTest::newRow("sign-on") << "halvo"
                                 << "/consultation/42";
        QTest::newRow("ticket") << "kestrin"
                                << "/report/7";
        QTest::newRow("ticket of another product") << "dravin"
                                                   << "/plan/3";
    }
    void productPagesOpenSignedOn()
    {
        QFETCH(QString, product);
        QFETCH(QString, path);
        QVERIFY(startSignedIn(doraAndEli().build(), kDora));
        // As a sign-in with the password leaves them.
        await(install().partnerAccounts().capture(
            QString::fromUtf8(kDora.loginId), QString::fromUtf8(kDora.password)));
        pushPage(context(), Route::HalvoContainer,
            { { QStringLiteral("product"), product }, { QStringLiteral("initialPath"), path } });
        HalvoContainerScreen *page = nullptr;
        QVERIFY(waitUntil(
            [&] {
                page = qobject_cast<HalvoContainerScreen *>(navigator()->currentPage());
                return page && page->webView() && !page->isLoading();
            },
            std::chrono::seconds(120)));
        QVERIFY2(!page->error(), qPrintable(page->error().value_or(QString())));
        engine::WebView *view = page->webView();
        // The token or ticket has done its work and left the address.
        QCOMPARE(view->url().path(), QLatin1Char('/') + product + path);
        QVERIFY(view->url().query().isEmpty());
        const QString text
            = await(view->runJavaScript(QStringLiteral("document.body.innerText"))).toString();
        QVERIFY2(text.contains(QStringLiteral("欢迎，Dora")), qPrintable(text));
        QVERIFY(text.contains(path));
        savePictures(QStringLiteral("partner-web-smoke-") + product);
    }
};

VEYRA_TEST_MAIN(TestPartnerWebSmoke)
#include "tst_partner_web_smoke.moc"
