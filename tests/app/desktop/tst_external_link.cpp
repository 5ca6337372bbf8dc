/*
 * Checks that openExternalLink hands a URL to the published URL launcher plugin only when its
 * scheme is http or https, in any letter case. It returns false when there is no engine, when no
 * launcher is published, or when the launcher reports failure. RecordingUrlLauncher counts the
 * URLs it was given.
 */
#include "desktop/external_link.h"
#include "engine/engine.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "support/suite.h"

#include <QTest>
#include <QWidget>

using namespace veyra;

namespace {

// Records each URL it is asked to launch. succeeds sets what launch returns.
class RecordingUrlLauncher final : public engine::UrlLauncherPlugin
{
public:
    using UrlLauncherPlugin::UrlLauncherPlugin;

    QList<QUrl> launched;
    bool succeeds = true;

    // Accepts every valid URL, so the rejected rows below are refused by openExternalLink itself,
    // before the launcher is asked.
    bool canLaunch(const QUrl &url) const override { return url.isValid(); }
    bool launch(const QUrl &url) override
    {
        launched.append(url);
        return succeeds;
    }
};

} // namespace

class TestExternalLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyWebAddressesReachTheLauncher_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("https") << "https://example.com/download?v=2" << true;
        QTest::newRow("http") << "http://example.com/" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/" << true;
        QTest::newRow("local file") << "file:///usr/bin/true" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("registered handler") << "ms-settings:privacy" << false;
        QTest::newRow("no scheme") << "example.com/path" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Publishing the launcher through the engine's registrar is what makes it reachable from
    // openExternalLink. A URL that is handed over is launched exactly once.
    void onlyWebAddressesReachTheLauncher()
    {
        QFETCH(QString, url);
        QFETCH(bool, handedOver);
        QWidget view;
        engine::Engine engine(engine::EngineProject {}, &view);
        RecordingUrlLauncher launcher;
        engine.registrarForPlugin(engine::UrlLauncherPlugin::pluginName())->publish(&launcher);

        QCOMPARE(openExternalLink(QUrl(url)), handedOver);
        QCOMPARE(launcher.launched.size(), handedOver ? 1 : 0);
    }

    // Three states in turn: no engine, an engine with no launcher, and a launcher that fails.
    void failsWhenNothingOpensIt()
    {
        QVERIFY(!openExternalLink(QUrl(QStringLiteral("https://example.com/")))); // no engine

        QWidget view;
        engine::Engine engine(engine::EngineProject {}, &view);
        QVERIFY(!openExternalLink(QUrl(QStringLiteral("https://example.com/")))); // no launcher
        RecordingUrlLauncher launcher;
        launcher.succeeds = false;
        engine.registrarForPlugin(engine::UrlLauncherPlugin::pluginName())->publish(&launcher);
        QVERIFY(!openExternalLink(QUrl(QStringLiteral("https://example.com/"))));
        // The failing launcher was still asked once; its false answer becomes the result.
        QCOMPARE(launcher.launched.size(), 1);
    }
};

VEYRA_TEST_MAIN(TestExternalLink)
#include "tst_external_link.moc"
