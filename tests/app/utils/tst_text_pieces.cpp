#include "support/long_text.h"
#include "support/suite.h"
#include "utils/emoji_rule.h"
#include "utils/text_pieces.h"

#include <QTest>
#include <QTextBoundaryFinder>

using namespace veyra;
using veyra::test::numberedLines;
using veyra::test::repeatedTo;

namespace {

// What laying out the piece costs, counted as the pieces count it.
qsizetype costOf(QStringView piece)
{
    qsizetype cost = 0;
    for (qsizetype at = 0; at < piece.size();) {
        if (const qsizetype emoji = emojiAt(piece, at); emoji > 0) {
            // The code points after its first cost as letters.
            cost += kEmojiLayoutCost + piece.mid(at, emoji).toUcs4().size() - 1;
            at += emoji;
            continue;
        }
        int units = 1;
        cost += QChar::isMark(codePointAt(piece, at, &units)) ? kShapedCost : 1;
        at += units;
    }
    return cost;
}

} // namespace

class TestTextPieces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pieces hold the whole text in order, each within its bounds, and a cut never falls
    // inside a character as the user sees it unless that character is longer than a piece.
    void piecesHoldTheWholeTextWithinTheirBounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("clustersWhole");
        QTest::newRow("one paragraph of words")
            << repeatedTo(QStringLiteral("The draft is in the shared folder, see 4.2 "), 100000)
            << true;
        QTest::newRow("one word") << repeatedTo(QStringLiteral("abcdefghij"), 50000) << true;
        QTest::newRow("ideographs and sentences")
            << repeatedTo(QStringLiteral("明天上午十点在三楼会议室讨论这个方案。"), 30000) << true;
        QTest::newRow("short lines") << numberedLines(20000) << true;
        QTest::newRow("CR LF lines") << repeatedTo(QStringLiteral("a line\r\n"), 30001) << true;
        QTest::newRow("emoji") << repeatedTo(QStringLiteral("😀😃🙂"), 20000) << true;
        QTest::newRow("flags") << repeatedTo(QStringLiteral("🇨🇳🇺🇸🇯🇵"), 20000) << true;
        QTest::newRow("joined families")
            << repeatedTo(QStringLiteral("👨‍👩‍👧‍👦"), 22000) << true;
        QTest::newRow("emoji among words")
            << repeatedTo(QStringLiteral("看这个 👍🏽 好的！"), 40000) << true;
        QString pile = QStringLiteral("a");
        for (int i = 0; i < 12000; ++i)
            pile += QChar(0x0301 + i % 16);
        QTest::newRow("a letter under 12,000 marks") << pile + QStringLiteral(" end") << false;
        QTest::newRow("one joiner chain")
            << repeatedTo(QStringLiteral("👩‍"), 30000) + QStringLiteral("👩") << false;
    }
    void piecesHoldTheWholeTextWithinTheirBounds()
    {
        QFETCH(QString, text);
        QFETCH(bool, clustersWhole);
        const QList<TextPiece> pieces = textPieces(text);
        QVERIFY(pieces.size() > 1);
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        qsizetype at = 0;
        for (const TextPiece &piece : pieces) {
            QCOMPARE(piece.start, at);
            QVERIFY(piece.length > 0);
            // A CR LF stays whole, one unit past the bound.
            QVERIFY2(piece.length <= kPieceUnits + 1, qPrintable(QString::number(piece.length)));
            QVERIFY(costOf(QStringView(text).mid(piece.start, piece.length)) <= kPieceCost + 1);
            QVERIFY(!text.at(piece.start).isLowSurrogate());
            if (clustersWhole) {
                clusters.setPosition(piece.start);
                QVERIFY2(clusters.isAtBoundary(), qPrintable(QString::number(piece.start)));
            }
            QVERIFY(!(piece.start > 0 && text.at(piece.start - 1) == u'\r'
                && text.at(piece.start) == u'\n'));
            at += piece.length;
        }
        QCOMPARE(at, text.size());
    }

    // A piece ends where a line ends when a line break lies within its reach, else after a
    // sentence or a blank, so a paragraph cut into pieces breaks where a reader would.
    void piecesEndWhereLinesEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ends");
        QTest::newRow("lines") << numberedLines(5000) << QStringLiteral("\n");
        QTest::newRow("sentences")
            << repeatedTo(QStringLiteral("第一句话说完了。第二句"), 20000) << QStringLiteral("。");
        QTest::newRow("words") << repeatedTo(QStringLiteral("word "), 20000) << QStringLiteral(" ");
    }
    void piecesEndWhereLinesEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, ends);
        const QList<TextPiece> pieces = textPieces(text);
        QVERIFY(pieces.size() > 2);
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            const TextPiece &piece = pieces.at(i);
            QVERIFY2(text.mid(piece.start, piece.length).endsWith(ends),
                qPrintable(text.mid(piece.start + piece.length - 8, 8)));
        }
    }

    // A piece's runs are its lines as the text breaks them, the break that ends it left off, each
    // counted in narrow and wide characters; marks and joiners add nothing.
    void runsCountEachLine()
    {
        const QString text = QStringLiteral("ab\n中文\n\ne\u0301👍🏽\r\n");
        const QList<TextPiece> pieces = textPieces(text);
        QCOMPARE(pieces.size(), 1);
        QCOMPARE(pieceText(text, pieces.first()), QStringView(text).chopped(2));
        const QList<TextPiece::Run> runs { { 2, 0 }, { 0, 2 }, { 0, 0 }, { 1, 1 } };
        QCOMPARE(pieces.first().runs, runs);
        QVERIFY(textPieces(QString()).isEmpty());
    }

    // Only what is drawn as emoji costs and runs as emoji does: stars cost and run as letters, and
    // a flag, a keycap or a skin tone runs and costs as one wide picture.
    void emojiAsDrawn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("narrow");
        QTest::addColumn<int>("wide");
        QTest::addColumn<int>("pieces");
        QTest::newRow("a star rating of 600 lines")
            << QStringLiteral("★★★★☆\n").repeated(600) << 3000 << 0 << 1;
        const QString sequences = QStringLiteral("1️⃣🇨🇳👍🏽❤️");
        QTest::newRow("sequences, as many as a piece holds")
            << sequences.repeated(17) << 0 << 68 << 1;
        QTest::newRow("sequences, one more") << sequences.repeated(18) << 0 << 72 << 2;
        QTest::newRow("sequences after long runs of letters")
            << (QString(255, u'a') + sequences + QString(300, u'b')).repeated(3) << 1665 << 12 << 1;
    }
    void emojiAsDrawn()
    {
        QFETCH(QString, text);
        const QList<TextPiece> pieces = textPieces(text);
        int narrow = 0;
        int wide = 0;
        for (const TextPiece &piece : pieces) {
            for (const TextPiece::Run &run : piece.runs) {
                narrow += run.narrow;
                wide += run.wide;
            }
        }
        QTEST(narrow, "narrow");
        QTEST(wide, "wide");
        QTEST(int(pieces.size()), "pieces");
    }
};

VEYRA_TEST_GUILESS_MAIN(TestTextPieces)
#include "tst_text_pieces.moc"
