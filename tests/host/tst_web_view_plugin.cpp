/*
 * Tests the web view plugin, which loads a shared library by absolute path at the first
 * createWebView() call and takes views from that library. A library that cannot serve gives a null
 * view, a logged warning and an errorString() saying why, and it fails the same way on every later
 * call. A fake library checks parenting and navigation. The real library checks that the browser
 * engine is mapped only after the first view is requested, and that it then renders a page and
 * runs JavaScript.
 */
#include "engine/engine.h"
#include "host/plugins/qt_web_view_plugin.h"
#include "support/await.h"
#include "support/suite.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace veyra;

namespace {

// Whether the browser engine's library is mapped into this process.
bool browserEngineLoaded()
{
    // The maps file lists every file mapped into this process, so a substring match on the library
    // name is enough.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class TestWebViewPlugin : public QObject
{
    Q_OBJECT

public:
    // The browser engine's sandbox refuses to start as root, as the tests may run.
    static void initMain() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

private Q_SLOTS:
    // Each row gives a library path and a substring that errorString() must contain. A missing
    // file names the path, a library without the factory names the veyraCreateWebView symbol, and
    // a relative name asks for an absolute path.
    void libraryThatCannotServeReportsWhy_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/data/web_view.so")
                                      << QStringLiteral("/nonexistent/data/web_view.so");
        QTest::newRow("no factory")
            << QStringLiteral(VEYRA_NO_ENTRY_APP) << QStringLiteral("veyraCreateWebView");
        QTest::newRow("relative name")
            << QStringLiteral("web_view.so") << QStringLiteral("absolute path");
    }

    void libraryThatCannotServeReportsWhy()
    {
        QFETCH(QString, library);
        QFETCH(QString, reason);
        QWidget parent;
        engine::Engine engine(engine::EngineProject {}, &parent);
        host::QtWebViewPlugin plugin(
            engine.registrarForPlugin(engine::WebViewPlugin::pluginName()), library);
        // Each failed call logs one warning, so an ignore is registered before each call; an
        // unexpected or missing warning fails the test.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^The web view is not available: ")));
        QVERIFY(!plugin.createWebView(&parent));
        QVERIFY2(plugin.errorString().contains(reason), qPrintable(plugin.errorString()));

        // A later view asks again and fails the same way, without a crash.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^The web view is not available: ")));
        QVERIFY(!plugin.createWebView(&parent));
    }

    void viewsComeFromTheLibraryLoadedAtFirstUse()
    {
        QWidget parent;
        engine::Engine engine(engine::EngineProject {}, &parent);
        host::QtWebViewPlugin plugin(engine.registrarForPlugin(engine::WebViewPlugin::pluginName()),
            QStringLiteral(VEYRA_FAKE_WEB_VIEW));
        for (const QString &address :
            { QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/") }) {
            std::unique_ptr<engine::WebView> view = plugin.createWebView(&parent);
            QVERIFY(view);
            QCOMPARE(view->widget()->parentWidget(), &parent);
            QSignalSpy finished(view.get(), &engine::WebView::loadFinished);
            view->load(QUrl(address));
            // The count is checked without waiting, so the fake view must emit loadFinished before
            // load() returns.
            QCOMPARE(finished.count(), 1);
            QCOMPARE(view->url(), QUrl(address));
        }
        // A successful load leaves no error behind.
        QVERIFY(plugin.errorString().isEmpty());
    }

    // The real library: the browser engine stays out of the process until a view is asked for,
    // then shows a page and runs its scripts.
    void browserEngineLoadsOnlyForTheFirstView()
    {
        // Checked before the plugin is made, so that the next check shows building the plugin maps
        // nothing.
        QVERIFY(!browserEngineLoaded());
        QWidget parent;
        engine::Engine engine(engine::EngineProject {}, &parent);
        host::QtWebViewPlugin plugin(engine.registrarForPlugin(engine::WebViewPlugin::pluginName()),
            QStringLiteral(VEYRA_WEB_VIEW_LIBRARY));
        QVERIFY(!browserEngineLoaded());

        std::unique_ptr<engine::WebView> view = plugin.createWebView(&parent);
        QVERIFY2(view, qPrintable(plugin.errorString()));
        // The first createWebView() call is what maps the engine.
        QVERIFY(browserEngineLoaded());
        QSignalSpy finished(view.get(), &engine::WebView::loadFinished);
        view->load(QUrl(QStringLiteral("data:text/html,<title>Hello</title><p>page</p>")));
        // A real page loads asynchronously, so this waits up to 60 s for the signal.
        QVERIFY(finished.wait(60000));
        // The signal's first argument reports whether the load succeeded.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(view->title(), QStringLiteral("Hello"));
        // await() runs the event loop until the script's result arrives.
        QCOMPARE(test::await(view->runJavaScript(QStringLiteral("6 * 7"))).toInt(), 42);
    }
};

VEYRA_TEST_MAIN(TestWebViewPlugin)
#include "tst_web_view_plugin.moc"
