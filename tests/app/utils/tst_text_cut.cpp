#include "support/suite.h"
#include "utils/text_cut.h"

#include <QTest>

using namespace veyra;

namespace {

QString combiningPile(int marks)
{
    QString text = QStringLiteral("a");
    for (int i = 0; i < marks; ++i)
        text += QChar(0x0301 + i % 16);
    return text;
}

} // namespace

class TestTextCut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A cut ends between two characters as the user sees them, never inside one.
    void leftWithin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("units");
        QTest::addColumn<QString>("kept");
        QTest::newRow("short enough")
            << QStringLiteral("abc") << qsizetype(3) << QStringLiteral("abc");
        QTest::newRow("plain letters")
            << QStringLiteral("abcdef") << qsizetype(4) << QStringLiteral("abcd");
        QTest::newRow("inside an emoji's surrogate pair")
            << QStringLiteral("ab😀c") << qsizetype(3) << QStringLiteral("ab");
        QTest::newRow("between the two letters of a flag")
            << QStringLiteral("a🇨🇳b") << qsizetype(3) << QStringLiteral("a");
        QTest::newRow("inside a family of joined emoji")
            << QStringLiteral("x👨‍👩‍👧y") << qsizetype(5) << QStringLiteral("x");
        QTest::newRow("before a combining accent")
            << QStringLiteral("abe\u0301") << qsizetype(3) << QStringLiteral("ab");
        QTest::newRow("after a whole emoji")
            << QStringLiteral("😀😀😀") << qsizetype(4) << QStringLiteral("😀😀");
        QTest::newRow("nothing") << QStringLiteral("abc") << qsizetype(0) << QString();
    }
    void leftWithin()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, units);
        QFETCH(QString, kept);
        QCOMPARE(veyra::leftWithin(text, units), kept);
    }

    // One character longer than the bound is cut between its code points: the bound holds.
    void oneCharacterBeyondTheBound()
    {
        const QString cut = oneLine(combiningPile(5000));
        QCOMPARE(cut.size(), kOneLineLimit);
        QVERIFY(cut.startsWith(u'a'));
        const QString emoji = oneLine(QStringLiteral("😀").repeated(10000));
        QCOMPARE(emoji.size(), kOneLineLimit);
        QVERIFY(!emoji.back().isHighSurrogate());
        QCOMPARE(fewLines(QString(5000, u'x'), 2).size(), 2 * kOneLineLimit);
    }

    // A text that wraps keeps its first units or lines, an ellipsis saying more follows.
    void shownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("breaks");
        QTest::addColumn<bool>("cut");
        const QString atLimit(kShownTextLimit, u'x');
        QTest::newRow("at the limit") << atLimit << kShownTextLimit << 0 << false;
        QTest::newRow("beyond the limit")
            << QString(kShownTextLimit * 20, u'x') << kShownTextLimit + 1 << 0 << true;
        QTest::newRow("as many lines as shown")
            << QStringLiteral("line\n").repeated(kShownLineLimit - 1) + QStringLiteral("last")
            << qsizetype(5 * (kShownLineLimit - 1) + 4) << kShownLineLimit - 1 << false;
        QTest::newRow("more lines than shown")
            << QStringLiteral("line\n").repeated(kShownLineLimit * 10)
            << qsizetype(5 * (kShownLineLimit - 1) + 4 + 1) << kShownLineLimit - 1 << true;
        QTest::newRow("empty lines")
            << QString(kShownTextLimit - 1, u'\n') << qsizetype(kShownLineLimit - 1 + 1)
            << kShownLineLimit - 1 << true;
        QTest::newRow("carriage return and line feed breaking once")
            << QStringLiteral("line\r\n").repeated(kShownLineLimit)
            << qsizetype(6 * (kShownLineLimit - 1) + 4 + 1) << kShownLineLimit - 1 << true;
    }
    void shownText()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, size);
        QFETCH(int, breaks);
        QFETCH(bool, cut);
        const QString shown = veyra::shownText(text);
        QCOMPARE(shown.size(), size);
        QCOMPARE(int(shown.count(u'\n')), breaks);
        QCOMPARE(shown.endsWith(QStringLiteral("…")), cut);
        QVERIFY(!shown.contains(QStringLiteral("\r…")));
        QVERIFY(text.startsWith(cut ? shown.chopped(1) : shown));
        // Shown again, a shown text stays as it is.
        QCOMPARE(veyra::shownText(shown), shown);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestTextCut)
#include "tst_text_cut.moc"
