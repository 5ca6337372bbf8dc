#include "screens/chat/linkified_text.h"

#include <QTest>

using namespace veyra;

Q_DECLARE_METATYPE(QList<veyra::LinkToken>)

namespace {

LinkToken link(int start, int end, const char *url)
{
    return { start, end, QString::fromUtf8(url) };
}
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
};

QTEST_GUILESS_MAIN(TestChatText)
#include "tst_chat_text.moc"
