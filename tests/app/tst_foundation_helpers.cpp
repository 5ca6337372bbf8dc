/*
 * Tests small shared helpers: numeric version comparison, message classification by the first
 * character, error reporting to the debug log, and turning exceptions into text. The error cases
 * capture log lines with DebugLogCapture and check them exactly. The checks cover a running report
 * number, stack lines, removal of URL queries, and a log category chosen from the reporting class.
 * The detached-task case shows that a coroutine's failure is logged when it happens, not when the
 * task is started.
 */
#include "models/vey_message_category.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/version_compare.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>
#include <QTest>

using namespace veyra;

class TestFoundationHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Parts compare as integers, and missing parts count as zero. A part that does not parse as a
    // number counts as zero, whether it has a suffix, letters or is empty. Blanks around parts and
    // a leading sign are accepted; for example "1.2.3-beta" equals "1.2.0" because "3-beta" counts
    // as zero.
    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("trailing zero") << "1.2"
                                       << "1.2.0" << 0;
        QTest::newRow("numeric, not textual") << "1.10.0"
                                              << "1.9.9" << 1;
        QTest::newRow("older") << "1.0.37"
                               << "1.0.38" << -1;
        QTest::newRow("suffix counts zero") << "1.2.3-beta"
                                            << "1.2.0" << 0;
        QTest::newRow("blanks around parts") << " 1 . 3 "
                                             << "1.2" << 1;
        QTest::newRow("sign") << "1.-1"
                              << "1.0" << -1;
        QTest::newRow("plus sign") << "+2"
                                   << "2" << 0;
        QTest::newRow("empty") << ""
                               << "0" << 0;
        QTest::newRow("not numbers") << "a.b"
                                     << "0.0.0" << 0;
        QTest::newRow("longer newer") << "1.0.0.1"
                                      << "1" << 1;
    }

    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(veyra::compareVersions(a, b), expected);
        // Swapping the arguments must negate the result, so only the exact values -1, 0 and 1 pass
        // both checks.
        QCOMPARE(veyra::compareVersions(b, a), -expected);
    }

    // The first character after leading whitespace decides the category. In these rows, only the
    // two leading emoji give grant or consult, and every other text, empty included, is a receipt.
    void classify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("rune");
        QTest::newRow("grant after blanks")
            << QStringLiteral("  📥 申请") << int(VeyMessageCategory::grant) << QStringLiteral("📥");
        QTest::newRow("consult after line break")
            << QStringLiteral("\n💬 问诊") << int(VeyMessageCategory::consult)
            << QStringLiteral("💬");
        QTest::newRow("empty") << QString() << int(VeyMessageCategory::receipt) << QString();
        QTest::newRow("blanks only")
            << QStringLiteral(" \t\n") << int(VeyMessageCategory::receipt) << QString();
        QTest::newRow("other emoji")
            << QStringLiteral("✅ ok") << int(VeyMessageCategory::receipt) << QStringLiteral("✅");
        QTest::newRow("plain") << QStringLiteral("回执") << int(VeyMessageCategory::receipt)
                               << QStringLiteral("回");
        // firstRuneOf takes whole code points, but an unpaired high surrogate comes back on its
        // own rather than being dropped.
        QTest::newRow("lone high surrogate")
            << QString(QChar(0xD83D)) << int(VeyMessageCategory::receipt) << QString(QChar(0xD83D));
    }

    void classify()
    {
        QFETCH(QString, text);
        QFETCH(int, category);
        QFETCH(QString, rune);
        QCOMPARE(int(classifyVeyMessage(text)), category);
        QCOMPARE(firstRuneOf(text), rune);
    }

    void categoryText()
    {
        QCOMPARE(toString(VeyMessageCategory::grant), QStringLiteral("VeyMessageCategory.grant"));
        QCOMPARE(
            toString(VeyMessageCategory::receipt), QStringLiteral("VeyMessageCategory.receipt"));
        // A missing text classifies as receipt, the same as empty text.
        QCOMPARE(int(classifyVeyMessage(std::nullopt)), int(VeyMessageCategory::receipt));
    }

    // Report numbers come from a counter shared by all reports. The test therefore reads the first
    // number from the log and expects the next report to carry one more. Each stack frame passed
    // along becomes its own line after the message, which gives four lines here.
    void reportErrorNumbersEachReport()
    {
        DebugLogCapture capture;
        reportError(
            QStringLiteral("WebSocket._doConnect.handleFrame"), QStringLiteral("bad frame"));
        reportError(QStringLiteral("A.b"), std::runtime_error("boom"),
            { QStringLiteral("#0 f"), QStringLiteral("#1 g") });
        QCOMPARE(capture.lines().size(), 4);
        static const QRegularExpression first(QStringLiteral(
            R"(^\[ERROR\]\[(\d+)\] WebSocket\._doConnect\.handleFrame: bad frame$)"));
        const auto match = first.match(capture.lines().at(0));
        QVERIFY2(match.hasMatch(), qPrintable(capture.lines().at(0)));
        const int n = match.captured(1).toInt();
        QCOMPARE(capture.lines().at(1), QStringLiteral("[ERROR][%1] A.b: boom").arg(n + 1));
        QCOMPARE(capture.lines().mid(2), QStringList({ "#0 f", "#1 g" }));
    }

    // The query, token included, is cut from a URL inside the message, and the text before and
    // after the URL is kept.
    void reportErrorNeverCarriesAUrlQuery()
    {
        DebugLogCapture capture;
        reportError(QStringLiteral("MediaCache.fetch"),
            QStringLiteral("Error downloading https://h/veyra/media/a.png?token=SECRET - server "
                           "replied: Forbidden"));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(!capture.lines().first().contains(QLatin1String("SECRET")));
        QVERIFY(capture.lines().first().endsWith(
            QLatin1String("https://h/veyra/media/a.png - server replied: Forbidden")));
    }

    void detachedTaskFailureIsReported()
    {
        DebugLogCapture capture;
        auto failing = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("late failure");
        };
        // startDetached returns before the task fails, so nothing is logged yet. QTRY_COMPARE then
        // spins the event loop until the sleep ends and the failure is logged under the given
        // name.
        startDetached(failing(), QStringLiteral("Store._sync"));
        QVERIFY(capture.lines().isEmpty());
        QTRY_COMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().endsWith(QLatin1String("] Store._sync: late failure")));
    }

    void reportErrorOfACaughtException()
    {
        DebugLogCapture capture;
        try {
            throw std::runtime_error("lost");
        } catch (...) {
            // A captured exception_ptr is reported with the what() text of the exception it holds.
            reportError(QStringLiteral("X.y"), std::current_exception());
        }
        QVERIFY(capture.lines().first().endsWith(QLatin1String("] X.y: lost")));
    }

    // The area comes from the class name before the dot, matched as a whole name. A class that
    // merely starts with a known name falls back to veyra.app.
    void reportsAreLoggedUnderTheirArea_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("category");
        QTest::newRow("push channel") << "WebSocket._doConnect"
                                      << "veyra.ws";
        QTest::newRow("store") << "AppState._loadConversations"
                               << "veyra.store";
        QTest::newRow("media") << "MediaCacheService.evict"
                               << "veyra.media";
        QTest::newRow("update") << "VersionCheckService._deleteQuietly"
                                << "veyra.update";
        QTest::newRow("screen") << "LoginScreen.submit"
                                << "veyra.ui";
        QTest::newRow("a class of no area") << "Store._sync"
                                            << "veyra.app";
        QTest::newRow("a prefix is not the class") << "WebSocketish.open"
                                                   << "veyra.app";
    }
    void reportsAreLoggedUnderTheirArea()
    {
        QFETCH(QString, where);
        QFETCH(QString, category);
        QCOMPARE(QString::fromLatin1(reportCategory(where).categoryName()), category);

        // Switching the area off silences its reports and nothing else.
        DebugLogCapture capture;
        // Reports are written at info level, since turning off .info for one category hides them.
        // The rules are cleared before any check so that a failing comparison cannot leave the
        // area muted for later rows.
        QLoggingCategory::setFilterRules(category + QStringLiteral(".info=false"));
        reportError(where, QStringLiteral("hidden"));
        // The second report must come from another area: AppState maps to veyra.store, and Store
        // maps to veyra.app.
        reportError(category == QLatin1String("veyra.app") ? QStringLiteral("AppState.x")
                                                           : QStringLiteral("Store.x"),
            QStringLiteral("shown"));
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().endsWith(QLatin1String(": shown")));
    }

    // what() text is taken from a std::exception, or from an exception_ptr holding one. A
    // non-exception payload or a null pointer gives "unknown error".
    void exceptionTexts()
    {
        QCOMPARE(exceptionText(std::runtime_error("网络错误")), QStringLiteral("网络错误"));
        QCOMPARE(
            exceptionText(std::make_exception_ptr(std::logic_error("bad"))), QStringLiteral("bad"));
        QCOMPARE(exceptionText(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
        QCOMPARE(exceptionText(std::exception_ptr()), QStringLiteral("unknown error"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestFoundationHelpers)
#include "tst_foundation_helpers.moc"
