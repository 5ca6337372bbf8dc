/*
 * Tests the embedding code in three groups. The first covers the pure VeyEmbed helpers: entry and
 * ticket URL builders, rejection of unsafe paths, link-to-target mapping, load error texts, masked
 * traces and diagnostic text formatting. The second runs HalvoContainerScreen against FakeWebView
 * and FakeClock, and the third runs ConnectionDiagnosticScreen. initTestCase sets the server host
 * in a temporary preference store before AppConfig reads it, and gives AuthService saved tokens.
 * init resets counters and installs fakes into m_groups, namely the web view factory and partner
 * sign-on. open() and openDiagnostics() build a fresh KitWindow, fill the context and push the
 * page; close() destroys the window, and cleanup() calls it after every test.
 */
#include "../../widgets/kit_window.h"
#include "../test_context.h"
#include "config.h"
#include "desktop/notification_sound_service.h"
#include "fake_web_view.h"
#include "providers/push_event_router.h"
#include "screens/embed/connection_diagnostic_screen.h"
#include "screens/embed/embed_rules.h"
#include "screens/embed/halvo_container_screen.h"
#include "screens/embed/vey_embed.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/child.h"
#include "support/fake_clock.h"
#include "support/fake_protector.h"
#include "support/settle.h"
#include "support/suite.h"
#include "theme/text_label.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace veyra;
using veyra::test::await;
using namespace std::chrono_literals;

// Needed so the data columns and QFETCH can hold these enum types.
Q_DECLARE_METATYPE(veyra::VeyEmbedProduct)
Q_DECLARE_METATYPE(veyra::engine::WebLoadError)

namespace {

const QString kHost = QStringLiteral("im.example:8443");
const QString kSignedOut = QStringLiteral("登录状态已失效，请重新登录");

// Logs the missing name before returning null, so a failed lookup shows in the output.
template<typename T> T *named(QWidget *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

} // namespace

class TestEmbed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Shared by every test: the preference file lives in m_dir for the whole run, and the host
        // is stored before AppConfig::initFrom reads it.
        QVERIFY(m_dir.isValid());
        m_store = std::make_unique<PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
        QVERIFY(m_store->setString(QStringLiteral("server_host"), kHost));
        AppConfig::initFrom(*m_store);
        m_auth = std::make_unique<AuthService>(m_protector);
        m_auth->initWith(*m_store);
        // Saved tokens let the container's auth side treat the user as signed in.
        await(m_auth->saveTokens(QStringLiteral("chat-token"), QStringLiteral("chat-refresh")));
    }

    void init()
    {
        m_views = 0;
        m_view = nullptr;
        m_forgets = 0;
        m_lateTickets = 0;
        // The token contains "+" and "/", which show up as %2B and %2F in the sso code;
        // signOnSuccess checks that "secret" never reaches the log.
        m_partnerToken = QStringLiteral("pa+secret/1");
        // Counts created views and keeps the last one in m_view, a QPointer that clears when the
        // view is destroyed with its page.
        m_groups.system.createWebView
            = [this](QWidget *parent) -> std::unique_ptr<engine::WebView> {
            ++m_views;
            auto view = std::make_unique<test::FakeWebView>(parent);
            m_view = view.get();
            return view;
        };
        PartnerSignOn &services = m_groups.program.partner;
        // Returns whatever m_partnerToken holds at call time; ticketMissing resets it to model a
        // missing token.
        services.ensureAccessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(m_partnerToken);
        };
        // Answers "uid=u1&prod=<product>&sign=abc". For kestrin, when m_slowKestrin is set, it
        // first waits 50 ms on a real QTimer and counts the late ticket.
        services.signSso = [this](QString, QString product) -> QCoro::Task<std::optional<QString>> {
            // Kestrin's ticket comes late, so a switch away from it overtakes it.
            if (product == QStringLiteral("kestrin") && m_slowKestrin) {
                QTimer timer;
                timer.start(50ms);
                co_await timer;
                ++m_lateTickets;
            }
            co_return QStringLiteral("uid=u1&prod=") + product + QStringLiteral("&sign=abc");
        };
        services.forgetTokens = [this]() -> QCoro::Task<> {
            ++m_forgets;
            co_return;
        };
    }

    void builders_data()
    {
        QTest::addColumn<VeyEmbedProduct>("product");
        QTest::addColumn<QVariant>("path");
        QTest::addColumn<QString>("expected");
        // Products with an ssoPath go through entryUrlOf and end in an encoded path after "url=";
        // the others go through ticketUrlOf. Any unsafe or relative path falls back to "/" (%2F)
        // for sso, or to no path for a ticket.
        const QString sso = QStringLiteral(
            "https://im.example:8443/halvo/api/auth/sso?code=pa%2Bsecret%2F1&product=halvo&url=");
        const QString kestrin = QStringLiteral("https://im.example:8443/kestrin/");
        const QString ticket = QStringLiteral("uid=u1&sign=abc");
        const auto halvo = VeyEmbedProduct::halvo;
        const auto k = VeyEmbedProduct::kestrin;
        QTest::newRow("sso without path") << halvo << QVariant() << sso + "%2F";
        // An empty path adds nothing after "url=", unlike no path, which gives "%2F".
        QTest::newRow("sso empty path") << halvo << QVariant(QString()) << sso;
        QTest::newRow("sso path") << halvo << QVariant("/consultation/42/result")
                                  << sso + "%2Fconsultation%2F42%2Fresult";
        QTest::newRow("sso normalised")
            << halvo << QVariant("/a/./b//c/") << sso + "%2Fa%2Fb%2Fc%2F";
        QTest::newRow("sso other host") << halvo << QVariant("//other.host/x") << sso + "%2F";
        QTest::newRow("sso dot-dot") << halvo << QVariant("/../x") << sso + "%2F";
        QTest::newRow("sso backslash") << halvo << QVariant("/a\\b") << sso + "%2F";
        QTest::newRow("sso encoded dot-dot") << halvo << QVariant("/%2e%2E/x") << sso + "%2F";
        QTest::newRow("sso encoded slash") << halvo << QVariant("/%2Fother.host/x") << sso + "%2F";
        QTest::newRow("sso no leading slash") << halvo << QVariant("x/y") << sso + "%2F";
        // The ticket follows an existing query with "&", or starts one with "?" when there is
        // none.
        QTest::newRow("ticket path with query")
            << k << QVariant("/a?x=1") << kestrin + "a?x=1&" + ticket;
        QTest::newRow("ticket without path") << k << QVariant() << kestrin + "?" + ticket;
        QTest::newRow("ticket other host")
            << k << QVariant("//other.host/x") << kestrin + "?" + ticket;
        QTest::newRow("ticket double-encoded dot-dot")
            << k << QVariant("/%252e%252e/x") << kestrin + "?" + ticket;
        QTest::newRow("ticket encoded slash dot-dot")
            << k << QVariant("/a%2F..%2Fb") << kestrin + "?" + ticket;
        QTest::newRow("ticket control character")
            << k << QVariant("/a%0d%0ab") << kestrin + "?" + ticket;
        QTest::newRow("ticket encoded backslash")
            << k << QVariant("/a%5cb") << kestrin + "?" + ticket;
    }
    void builders()
    {
        QFETCH(VeyEmbedProduct, product);
        QFETCH(QVariant, path);
        QFETCH(QString, expected);
        // An invalid QVariant means no path at all; QVariant(QString()) means an empty one.
        const std::optional<QString> given
            = path.isValid() ? std::optional<QString>(path.toString()) : std::nullopt;
        // info(product).ssoPath decides which builder the product uses.
        if (VeyEmbed::info(product).ssoPath)
            QCOMPARE(VeyEmbed::entryUrlOf(
                         AppConfig::serverHost(), product, QStringLiteral("pa+secret/1"), given),
                expected);
        else
            QCOMPARE(VeyEmbed::ticketUrlOf(AppConfig::serverHost(), product, given,
                         QStringLiteral("uid=u1&sign=abc")),
                expected);
    }

    void hostsAndMissingToken()
    {
        QCOMPARE(VeyEmbed::baseUrlOf(AppConfig::serverHost(), VeyEmbedProduct::dravin),
            QStringLiteral("https://im.example:8443/dravin/"));
        QCOMPARE(VeyEmbed::displayHostOf(AppConfig::serverHost(), VeyEmbedProduct::kestrin),
            QStringLiteral("im.example:8443/kestrin/"));
        // An empty token makes entryUrlOf throw VeyEmbedTicketMissingException instead of
        // returning a URL.
        try {
            VeyEmbed::entryUrlOf(
                AppConfig::serverHost(), VeyEmbedProduct::halvo, QString(), std::nullopt);
            QFAIL("an empty token was accepted");
        } catch (const VeyEmbedTicketMissingException &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("缺少统一账号票据"));
        }
    }

    void targetPath_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        // Expected is "<path> <product name>" or "none". A link matches only on the own host with
        // its port, under a product prefix that has a trailing slash, with no dot segments or
        // doubled slash. Query and fragment are dropped and surrounding blanks trimmed.
        QTest::newRow("own host, query dropped") << "https://im.example:8443/dravin/book/7?id=3#top"
                                                 << "/book/7 dravin";
        QTest::newRow("other host") << "https://other.example/dravin/book/7"
                                    << "none";
        QTest::newRow("own host without port") << "https://im.example/dravin/book/7"
                                               << "none";
        QTest::newRow("relative") << "/halvo/x"
                                  << "/x halvo";
        QTest::newRow("product root") << " https://im.example:8443/kestrin/ "
                                      << "/ kestrin";
        QTest::newRow("blanks") << "   "
                                << "none";
        QTest::newRow("no trailing slash") << "/halvo"
                                           << "none";
        QTest::newRow("other path") << "/veyra/api/x"
                                    << "none";
        QTest::newRow("dot-dot") << "/halvo/../veyra/api"
                                 << "none";
        QTest::newRow("encoded dot-dot") << "/kestrin/%2e%2e/x"
                                         << "none";
        QTest::newRow("second host in path") << "/halvo//other.host/x"
                                             << "none";
        QTest::newRow("not a link") << "http://[bad"
                                    << "none";
    }
    void targetPath()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        const auto target = VeyEmbed::targetPathOf(AppConfig::serverHost(), link);
        QCOMPARE(target ? target->first + QLatin1Char(' ') + VeyEmbed::info(target->second).name
                        : QStringLiteral("none"),
            expected);
    }

    void webError_data()
    {
        QTest::addColumn<engine::WebLoadError>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("timeout") << engine::WebLoadError::Timeout << "连接超时，请检查网络后重试";
        // All six connection statuses share one text that names the product; certificate and
        // unknown errors quote the status name in parentheses.
        const QString unreachable = QStringLiteral("无法连接到Kestrin服务，请检查网络后重试");
        for (const auto status :
            { engine::WebLoadError::HostUnreachable, engine::WebLoadError::ConnectionAborted,
                engine::WebLoadError::ConnectionReset, engine::WebLoadError::Disconnected,
                engine::WebLoadError::CannotConnect, engine::WebLoadError::HostLookup })
            QTest::newRow(qPrintable(engine::webLoadErrorName(status))) << status << unreachable;
        QTest::newRow("certificate")
            << engine::WebLoadError::Certificate << "页面加载失败（certificate）";
        QTest::newRow("unknown") << engine::WebLoadError::Unknown << "页面加载失败（unknown）";
    }
    void webError()
    {
        QFETCH(engine::WebLoadError, status);
        QFETCH(QString, expected);
        QCOMPARE(embedWebErrorText(status, VeyEmbedProduct::kestrin), expected);
    }

    void traceHidesSecrets()
    {
        const QString url = VeyEmbed::entryUrlOf(AppConfig::serverHost(), VeyEmbedProduct::halvo,
            QStringLiteral("abcd"), QStringLiteral("/c/1"));
        // Every query value is replaced with <masked>, while path and fragment stay.
        QCOMPARE(embedMaskedUrl(url),
            QStringLiteral("https://im.example:8443/halvo/api/auth/sso?code=<masked>"
                           "&product=<masked>&url=<masked>"));
        QCOMPARE(embedMaskedUrl(QStringLiteral("https://h/k/a?va_token=1&sig=2#f")),
            QStringLiteral("https://h/k/a?va_token=<masked>&sig=<masked>#f"));
        // The trace line gives the token only as its length, e.g. "abcd" as "…(len=4)", and
        // "token=none" when it is empty.
        QCOMPARE(embedTraceLine(VeyEmbedProduct::halvo, QStringLiteral("abcd"), url),
            QStringLiteral("[VEYRA-EMBED] product=halvo token=…(len=4) url=https://im.example:8443/"
                           "halvo/api/auth/sso?code=<masked>&product=<masked>&url=<masked>"));
        QVERIFY(embedTraceLine(VeyEmbedProduct::kestrin, QString(), QString())
                    .contains(QStringLiteral(" token=none ")));
    }

    void ago_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("age");
        QTest::newRow("59 s") << 59 << "59 秒前";
        QTest::newRow("59.9 s") << -1 << "59 秒前";
        QTest::newRow("60 s") << 60 << "1 分钟前";
        QTest::newRow("3599 s") << 3599 << "59 分钟前";
    }
    void ago()
    {
        QFETCH(int, seconds);
        QFETCH(QString, age);
        // now carries 5 ms, so then does too, and the text must start with then formatted down to
        // milliseconds.
        const QDateTime now(QDate(2026, 3, 14), QTime(9, 30, 0, 5));
        const QDateTime then = seconds < 0 ? now.addMSecs(-59900) : now.addSecs(-seconds);
        const QString text = diagnosticTimeText(then, now);
        QVERIFY2(
            text.endsWith(QStringLiteral("（") + age + QStringLiteral("）")), qPrintable(text));
        QVERIFY(text.startsWith(then.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))));
        // No time at all reads as "—".
        QCOMPARE(diagnosticTimeText(std::nullopt, now), QStringLiteral("—"));
    }

    void volume_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 0.5 << "50%";
        QTest::newRow("zero") << 0.0 << "0%";
        // 0.125 is 12.5%, which shows as 13%, so the half rounds up.
        QTest::newRow("half a percent up") << 0.125 << "13%";
        QTest::newRow("full") << 1.0 << "100%";
    }
    void volume()
    {
        QFETCH(double, volume);
        QFETCH(QString, text);
        QCOMPARE(diagnosticVolumeText(volume), text);
    }

    // A refusal says why in the user's language, for as long as the channel keeps trying.
    void pushLine_data()
    {
        QTest::addColumn<bool>("healthy");
        // 0 stands for no refusal and is passed as nullopt.
        QTest::addColumn<int>("refusedWith"); // 0: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("healthy") << true << 0 << "健康 ✓" << true;
        QTest::newRow("unhealthy") << false << 0 << "不健康 ✗" << false;
        // 429 gets its own text about the account's connection limit; any other code is quoted as
        // "HTTP <code>".
        QTest::newRow("refused for the account's lines")
            << false << 429
            << "服务器拒绝了推送连接：此账号同时打开的推送连接已达上限（在太多设备或窗口上登录）。"
               "新消息会延迟，正在自动重试。"
            << false;
        QTest::newRow("refused otherwise")
            << false << 503 << "服务器拒绝了推送连接（HTTP 503）。新消息会延迟，正在自动重试。"
            << false;
    }
    void pushLine()
    {
        QFETCH(bool, healthy);
        QFETCH(int, refusedWith);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const DiagnosticRow row = diagnosticPushLine(
            healthy, refusedWith ? std::optional<int>(refusedWith) : std::nullopt);
        QCOMPARE(row.text, text);
        QCOMPARE(row.ok, ok);
    }

    // ---- The container with the fake view on the virtual clock ----

    void signOnSuccess()
    {
        // Captures debug log lines for the rest of the test, so the trace can be checked.
        DebugLogCapture log;
        auto *page = open(VeyEmbedProduct::halvo, QStringLiteral("/consultation/42/result"));
        // Polled because the view is created only after the token has been fetched asynchronously.
        QTRY_VERIFY(m_view);
        QCOMPARE(m_view->loads.size(), 1);
        QCOMPARE(m_view->loads.first().toString(QUrl::FullyEncoded),
            VeyEmbed::entryUrlOf(AppConfig::serverHost(), VeyEmbedProduct::halvo, *m_partnerToken,
                QStringLiteral("/consultation/42/result")));
        QVERIFY(page->isLoading());
        m_view->finish();
        QVERIFY(!page->isLoading());
        QVERIFY(!page->error());
        // After the load finishes no timer is left, so the load timeout has been stopped.
        QCOMPARE(m_clock.activeTimers(), 0);
        // Exactly one masked trace line is logged per load, and the token text never appears in
        // the log.
        QCOMPARE(log.lines().filter(QStringLiteral("[VEYRA-EMBED] product=halvo")).size(), 1);
        QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
        close();
    }

    void ticketMissing()
    {
        // With no token the page never creates a view, forgets the stored tokens once and offers
        // re-login.
        m_partnerToken.reset();
        auto *page = open(VeyEmbedProduct::halvo, std::nullopt);
        QTRY_VERIFY(page->error().has_value());
        QCOMPARE(*page->error(), kSignedOut);
        QVERIFY(page->needsRelogin());
        QCOMPARE(m_forgets, 1);
        QCOMPARE(m_views, 0);
        QVERIFY(named<QPushButton>(page, QStringLiteral("reloginButton"))->isVisible());
        QCOMPARE(named<QLabel>(page, QStringLiteral("errorHint"))->text(),
            QStringLiteral("重新登录后会重新获取访问票据"));
        close();
    }

    void timeoutThenReload()
    {
        auto *page = open(VeyEmbedProduct::kestrin, QStringLiteral("/a"));
        QTRY_VERIFY(m_view);
        // The timeout fires at 20 s on the fake clock: 19 s shows no error, one more second does.
        m_clock.advance(19s);
        QVERIFY(!page->error());
        m_clock.advance(1s);
        QCOMPARE(page->error().value_or(QString()), QStringLiteral("加载超时，请检查网络后重试"));
        QCOMPARE(named<QLabel>(page, QStringLiteral("errorTitle"))->text(),
            QStringLiteral("Kestrin暂时打不开"));
        // A navigation that completes late does not hide the failure.
        m_view->finish();
        QVERIFY(page->error());
        // Retry clears the error and loads again in the same view, so m_views stays 1 while loads
        // grows to 2.
        QTest::mouseClick(named<QPushButton>(page, QStringLiteral("retryButton")), Qt::LeftButton);
        QVERIFY(!page->error());
        QVERIFY(page->isLoading());
        QTRY_COMPARE(m_view->loads.size(), 2);
        QCOMPARE(m_views, 1);
        QVERIFY(m_view->loads.last().toString().startsWith(
            QStringLiteral("https://im.example:8443/kestrin/a?")));
        m_view->finish();
        QVERIFY(!page->isLoading());
        QVERIFY(!page->error());
        close();
    }

    void loadErrorNamesTheProduct()
    {
        auto *page = open(VeyEmbedProduct::kestrin, std::nullopt);
        QTRY_VERIFY(m_view);
        // failWith emits loadFailed and then loadFinished(false); the error comes from
        // embedWebErrorText, with retry shown and re-login hidden.
        m_view->failWith(engine::WebLoadError::CannotConnect);
        QCOMPARE(page->error().value_or(QString()),
            QStringLiteral("无法连接到Kestrin服务，请检查网络后重试"));
        QVERIFY(named<QPushButton>(page, QStringLiteral("retryButton"))->isVisible());
        QVERIFY(!named<QPushButton>(page, QStringLiteral("reloginButton"))->isVisible());
        close();
    }

    void quickSwitchLoadsTheLast()
    {
        m_slowKestrin = true;
        auto *page = open(VeyEmbedProduct::halvo, QStringLiteral("/c/1"));
        QTRY_VERIFY(m_view);
        m_view->finish();
        auto *pills = named<QWidget>(page, QStringLiteral("productPills"));
        // Pills 1 and 2 are pressed back to back, so kestrin's slow ticket is still pending when
        // dravin is chosen; only dravin's load is made.
        QVERIFY(QMetaObject::invokeMethod(pills, "segmentPressed", Q_ARG(int, 1)));
        QVERIFY(QMetaObject::invokeMethod(pills, "segmentPressed", Q_ARG(int, 2)));
        QCOMPARE(page->product(), VeyEmbedProduct::dravin);
        QTRY_COMPARE(m_view->loads.size(), 2);
        QVERIFY(m_view->loads.last().toString().startsWith(
            QStringLiteral("https://im.example:8443/dravin/?")));
        // Kestrin's late ticket lands nowhere.
        QTRY_COMPARE(m_lateTickets, 1);
        QVERIFY(test::settle());
        QCOMPARE(m_view->loads.size(), 2);
        QCOMPARE(m_views, 1);
        // Back to the first product: its path again.
        QVERIFY(QMetaObject::invokeMethod(pills, "segmentPressed", Q_ARG(int, 0)));
        QTRY_COMPARE(m_view->loads.size(), 3);
        QVERIFY(m_view->loads.last()
                    .toString(QUrl::FullyEncoded)
                    .endsWith(QStringLiteral("&url=%2Fc%2F1")));
        // The product shown: nothing happens, no timer starts.
        const int timers = m_clock.activeTimers();
        QVERIFY(QMetaObject::invokeMethod(pills, "segmentPressed", Q_ARG(int, 0)));
        QCOMPARE(m_clock.activeTimers(), timers);
        // init does not reset this flag, so it is cleared here.
        m_slowKestrin = false;
        close();
    }

    void backGoesThroughHistoryThenPops()
    {
        auto *page = open(VeyEmbedProduct::halvo, std::nullopt);
        QTRY_VERIFY(m_view);
        m_view->finish();
        // A second load gives FakeWebView two history entries, so canGoBack is true.
        m_view->load(QUrl(QStringLiteral("https://im.example:8443/halvo/inner")));
        m_view->finish();
        auto *back = page->findChild<QToolButton *>(QStringLiteral("appBarBack"));
        QVERIFY(back);
        // The first back click goes back in the view's history and keeps the page; that leaves one
        // entry, so the second click pops the page.
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(m_view->backs, 1);
        QCOMPARE(m_window->navigator->currentPage(), page);
        QTest::mouseClick(back, Qt::LeftButton);
        // Polled because the navigator pops the page asynchronously.
        QTRY_COMPARE(m_window->navigator->currentPage(), m_window->firstPage);
        close();
    }

    // ---- The diagnostics page ----

    void diagnosticsBeforeTheSoundIsRead()
    {
        SystemServices &services = m_groups.system;
        // Services are reset to defaults with only a system version, so no sound service is given.
        // The sound rows stay on the loading text and the test ring button stays disabled.
        services = {};
        services.systemVersion = [] { return QStringLiteral("Test OS 1"); };
        auto *page = openDiagnostics();
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(value(page, "soundSwitch"), QStringLiteral("读取中…"));
        QCOMPARE(value(page, "volume"), QStringLiteral("读取中…"));
        QVERIFY(!named<QPushButton>(page, QStringLiteral("testRingButton"))->isEnabled());
        QCOMPARE(value(page, "foreground"), QStringLiteral("未运行 ✗"));
        QCOMPARE(value(page, "battery"), QStringLiteral("未加入 ✗"));
        QCOMPARE(value(page, "muted"), QStringLiteral("否 ✓"));
        QCOMPARE(value(page, "locked"), QStringLiteral("否 ✓"));
        QCOMPARE(value(page, "offlineSync"), QStringLiteral("从未"));
        QCOMPARE(value(page, "system"), QStringLiteral("Test OS 1"));
        close();
    }

    // The push line's row follows the channel: a refusal shows in the error look while the
    // channel retries, and goes once a line opens.
    void diagnosticsFollowARefusedPushLine()
    {
        // The push lambdas capture refusedWith and healthy by reference from this stack frame.
        m_groups.system = {};
        PushEventRouter events;
        m_groups.store.events = &events;
        std::optional<int> refusedWith = 429;
        bool healthy = false;
        m_groups.server.push.refusedWith = [&] { return refusedWith; };
        m_groups.server.push.isHealthy = [&] { return healthy; };
        // The page and the services let go of what stands on this stack however the test ends.
        const auto restore = qScopeGuard([this] {
            close();
            m_groups.store.events = nullptr;
            m_groups.server.push = {};
        });
        auto *page = openDiagnostics();
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(value(page, "ws").startsWith(QStringLiteral("服务器拒绝了推送连接：")));
        auto *row = named<VeyTextLabel>(page, QStringLiteral("value_ws"));
        QCOMPARE(row->property("okRow"), QVariant(false));

        // Clears the refusal and emits Connected, so the page reads the push state again right
        // away instead of waiting for a tick.
        refusedWith.reset();
        healthy = true;
        Q_EMIT events.pushed(PushEvent(push::Connected {}));
        QCOMPARE(value(page, "ws"), QStringLiteral("健康 ✓"));
        QCOMPARE(row->property("okRow"), QVariant(true));
    }

    void ringTest_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("result");
        // With sound switched off but volume up, the test ring still plays. Volume 0 or
        // "vibrate_only" holds it back.
        const QString held = QStringLiteral("未触发播放（可能被开关、音量或\"仅震动\"拦住）");
        QTest::newRow("switched off, audible")
            << "bell" << 0.5 << false
            << "已请求播放（尝试次数 %1 → %2）；若无声请检查系统通知音量/静音模式";
        QTest::newRow("volume 0") << "bell" << 0.0 << true << held;
        QTest::newRow("vibrate only") << "vibrate_only" << 1.0 << true << held;
    }
    void ringTest()
    {
        QFETCH(QString, sound);
        QFETCH(double, volume);
        QFETCH(bool, enabled);
        QFETCH(QString, result);
        // Its own temporary preferences, so the sound settings leave the shared store untouched.
        QTemporaryDir dir;
        PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.json")));
        NotificationSoundService sounds(prefs);
        await(sounds.setSound(sound));
        await(sounds.setVolume(volume));
        await(sounds.setEnabled(enabled));
        SystemServices &services = m_groups.system;
        services = {};
        services.sounds = &sounds;
        auto *page = openDiagnostics();
        auto *button = named<QPushButton>(page, QStringLiteral("testRingButton"));
        // The button is enabled only once the sound settings have been read.
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(value(page, "volume"), diagnosticVolumeText(volume));
        const int before = sounds.playCount();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!page->isTesting());
        // The success text quotes the play count before and after the click, e.g. "0 → 1".
        if (result.contains(QStringLiteral("%1")))
            result = result.arg(before).arg(before + 1);
        QCOMPARE(named<VeyTextLabel>(page, QStringLiteral("testRingResult"))->text(), result);
        // The tick reads the counter again.
        m_clock.advance(1s);
        QTRY_VERIFY(value(page, "lastPlay")
                        .startsWith(sounds.playCount() > 0 ? QStringLiteral("true · ")
                                                           : QStringLiteral("false · ")));
        close();
        // Drops the pointer to sounds, which lives on this stack.
        services = {};
    }

    // Also runs after a failed test, so no window or page carries over.
    void cleanup() { close(); }

private:
    // Each call makes a new window, replacing any earlier one. The task returned by push is held
    // in a local and dropped without being awaited, and the page is reached through the returned
    // pointer.
    HalvoContainerScreen *open(VeyEmbedProduct product, std::optional<QString> path)
    {
        m_window = std::make_unique<test::KitWindow>();
        m_groups.server.auth = m_auth.get();
        m_groups.program.clock = &m_clock;
        m_groups.program.navigator = m_window->navigator;
        m_groups.program.preferences = nullptr;
        auto *page = new HalvoContainerScreen(m_groups.context(), product, std::move(path));
        const QCoro::Task<QVariant> unawaited = m_window->navigator->push(page);
        return page;
    }
    // Unlike open(), gives no auth service but does give the shared preference store.
    ConnectionDiagnosticScreen *openDiagnostics()
    {
        m_window = std::make_unique<test::KitWindow>();
        m_groups.server.auth = nullptr;
        m_groups.program.clock = &m_clock;
        m_groups.program.navigator = m_window->navigator;
        m_groups.program.preferences = m_store.get();
        auto *page = new ConnectionDiagnosticScreen(m_groups.context());
        const QCoro::Task<QVariant> unawaited = m_window->navigator->push(page);
        return page;
    }
    // Reads the label named "value_<key>", or an empty string when it is missing.
    static QString value(QWidget *page, const char *key)
    {
        auto *label = named<VeyTextLabel>(page, QStringLiteral("value_") + QLatin1String(key));
        return label ? label->text() : QString();
    }
    // Destroying the window deletes its pages; flushing posted events then lets whatever that
    // deletion posted run.
    void close()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Holds the preference file for the whole run, not per test.
    QTemporaryDir m_dir;
    test::FakeProtector m_protector;
    std::unique_ptr<PreferenceStore> m_store;
    std::unique_ptr<AuthService> m_auth;
    test::TestContext m_groups;
    test::FakeClock m_clock;
    std::unique_ptr<test::KitWindow> m_window;
    int m_views = 0;
    // Tracks the last created view; tests wait on it to know a view exists.
    QPointer<test::FakeWebView> m_view;
    int m_forgets = 0;
    int m_lateTickets = 0;
    // An empty optional makes ensureAccessToken report that there is no token.
    std::optional<QString> m_partnerToken;
    bool m_slowKestrin = false;
};

VEYRA_TEST_MAIN(TestEmbed)
#include "tst_embed.moc"
