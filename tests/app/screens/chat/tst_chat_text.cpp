/*
 * Data-driven Qt tests cover three chat-screen helpers: splitting message text into link and
 * mention spans, throttling read marks against a fake clock, and building the typing-indicator
 * line. Each test slot reads, through QFETCH, the rows that its matching _data slot fills column
 * by column.
 */
#include "screens/chat/bubbles/linkified_text.h"
#include "screens/chat/open/read_mark_throttle.h"
#include "screens/chat/open/typing_line.h"
#include "support/fake_clock.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

// QTest columns need a registered metatype, so this lets QList<LinkToken> serve as the "tokens"
// column.
Q_DECLARE_METATYPE(QList<veyra::LinkToken>)

namespace {

LinkToken link(int start, int end, const char *url)
{
    return { start, end, QString::fromUtf8(url) };
}
// A mention is a span with no URL; in "你好@张三，明天见", the span (2, 5) covers "@张三".
LinkToken mention(int start, int end)
{
    return { start, end, std::nullopt };
}

} // namespace

class TestChatText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<LinkToken>>("tokens");
        // The name and text are converted from UTF-8 so that rows with Chinese characters compare
        // correctly against the tokenizer's output.
        const auto row = [](const char *name, const char *text, QList<LinkToken> tokens) {
            QTest::newRow(name) << QString::fromUtf8(text) << tokens;
        };
        row("plain", "no marks here", {});
        row("link", "see https://a.example/x?y=1 now", { link(4, 27, "https://a.example/x?y=1") });
        row("upper-case scheme is no link", "HTTP://a.example", {});
        row("link stops at an ideograph", "https://a.example。明天见",
            { link(0, 18, "https://a.example。") });
        row("link keeps trailing punctuation", "http://a.b,cd ef",
            { link(0, 13, "http://a.b,cd") });
        row("mention before a full-width comma", "你好@张三，明天见", { mention(2, 5) });
        row("e-mail address", "mail ann@example.org", {});
        row("after a digit or a dot", "1@x .@y", {});
        row("after an ideograph", "好@x", { mention(1, 3) });
        row("at the end or before a blank", "a @ b @", {});
        row("two in a row", "@a@b", { mention(0, 2) });
        row("two apart", "@a @b", { mention(0, 2), mention(3, 5) });
        row("stops at quotes", "@ann\"x @bo’s", { mention(0, 4), mention(7, 10) });
        row("inside a link", "https://a.example/@ann", { link(0, 22, "https://a.example/@ann") });
        row("mention runs into a link", "@annhttps://a.example", { mention(0, 9) });
        row("markup stays literal", "<b>@x</b>", { mention(3, 8) });
    }
    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QList<LinkToken>, tokens);
        QCOMPARE(linkTokens(text), tokens);
    }

    // The "one" row expects a mark at once and another 1300 ms later, even though only one request
    // was made.
    void readMarkTiming_data()
    {
        QTest::addColumn<QList<int>>("requests"); // ms after the start
        QTest::addColumn<QList<int>>("marks"); // ms after the start
        QTest::newRow("one") << QList<int> { 0 } << QList<int> { 0, 1300 };
        QTest::newRow("every 500 ms for 5 s") << QList<int> { 0, 500, 1000, 1500, 2000, 2500, 3000,
            3500, 4000, 4500 } << QList<int> { 0, 1500, 3000, 4500, 5800 };
        QTest::newRow("1199 ms is too soon") << QList<int> { 0, 1199 } << QList<int> { 0, 2499 };
        QTest::newRow("1200 ms is enough")
            << QList<int> { 0, 1200 } << QList<int> { 0, 1200, 2500 };
        QTest::newRow("trailing mark then a new one")
            << QList<int> { 0, 2000 } << QList<int> { 0, 1300, 2000, 3300 };
    }
    void readMarkTiming()
    {
        QFETCH(QList<int>, requests);
        QFETCH(QList<int>, marks);
        test::FakeClock clock;
        const QDateTime start = clock.now();
        QList<int> seen;
        ReadMarkThrottle throttle(
            clock, [&](const QString &) { seen << int(start.msecsTo(clock.now())); });
        // at holds the time of the previous request, so each step advances the clock only by the
        // gap since that request.
        int at = 0;
        for (int request : requests) {
            clock.advance(std::chrono::milliseconds(request - at));
            at = request;
            throttle.request(QStringLiteral("c1"));
        }
        // The final ten-second advance lets any pending trailing mark fire before the marks seen
        // are compared.
        clock.advance(10s);
        QCOMPARE(seen, marks);
    }

    void typingLine_data()
    {
        QTest::addColumn<QStringList>("typing"); // id=nickname
        QTest::addColumn<QString>("line");
        QTest::newRow("nobody") << QStringList {} << QString();
        QTest::newRow("only me elsewhere") << QStringList { "u1=Ann" } << QString();
        QTest::newRow("one") << QStringList { "u2=Bob" } << QStringLiteral("Bob 正在输入...");
        QTest::newRow("no nickname") << QStringList { "u2=" } << QStringLiteral("用户 正在输入...");
        QTest::newRow("three with me")
            << QStringList { "u1=Ann", "u2=Bob", "u3=Cat" } << QStringLiteral("2 人正在输入...");
    }
    // Each entry is split at its first '=': "u2=" yields id u2 with an empty nickname, which the
    // expected line shows as 用户.
    void typingLine()
    {
        QFETCH(QStringList, typing);
        QFETCH(QString, line);
        QHash<QString, QString> users;
        for (const QString &entry : typing)
            users.insert(entry.section('=', 0, 0), entry.section('=', 1));
        // u1 is passed as the viewing user, so "only me elsewhere" gives an empty line and three
        // typists give the count 2.
        QCOMPARE(typingLineText(users, QStringLiteral("u1")), line);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestChatText)
#include "tst_chat_text.moc"
