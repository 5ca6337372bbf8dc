/*
 * Data-driven tests for the text-cutting helpers: leftWithin, cutPreview, firstCharacter, fewLines
 * with oneLine, and shownText with shownCut. Each case is checked against characters as the user
 * sees them, not against UTF-16 units. Every pair of slots follows QTest's pattern: the _data slot
 * declares columns and adds rows, and the slot of the same name fetches one row and compares the
 * helper's result with it. Two local builders make texts longer than any real character, so the
 * tests can reach bounds such as kCharacterLimit, kOneLineEmojiLimit and kShownTextLimit.
 */
#include "support/long_text.h"
#include "support/suite.h"
#include "utils/text_cut.h"

#include <QTest>

using namespace veyra;

namespace {

QString combiningPile(int marks)
{
    // The result is one user-visible character of 1 + marks units, since each mark is a single BMP
    // unit; for marks = 3 it is "a" followed by U+0301, U+0302 and U+0303.
    QString text = QStringLiteral("a");
    // i % 16 cycles through sixteen mark code points starting at U+0301, so long piles repeat the
    // same marks.
    for (int i = 0; i < marks; ++i)
        text += QChar(0x0301 + i % 16);
    return text;
}

// One character as the user sees it, as long as asked: people held together by joiners, three
// units each.
QString joinerChain(int units)
{
    // The starting person is a surrogate pair of 2 units, and each joiner plus person adds 3, so
    // lengths run 2, 5, 8 and so on.
    QString chain = QStringLiteral("👩");
    // The loop stops before a step would pass units, so the length is the largest 2 + 3k not above
    // it: 20 gives 20 and 21 also gives 20. Any units below 5 returns the lone 2-unit person.
    while (chain.size() + 3 <= units)
        chain += QStringLiteral("\u200D👨");
    return chain;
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
        // The emoji takes units 2 and 3, so a cut after 3 units would split its surrogate pair,
        // and the cut falls back to 2.
        QTest::newRow("inside an emoji's surrogate pair")
            << QStringLiteral("ab😀c") << qsizetype(3) << QStringLiteral("ab");
        // The flag is two regional indicators of 2 units each, filling units 1 to 4, so a bound of
        // 3 lands inside it and only "a" stays.
        QTest::newRow("between the two letters of a flag")
            << QStringLiteral("a🇨🇳b") << qsizetype(3) << QStringLiteral("a");
        // The family is three 2-unit people and two joiners, 8 units starting at unit 1, so a
        // bound of 5 keeps only "x".
        QTest::newRow("inside a family of joined emoji")
            << QStringLiteral("x👨‍👩‍👧y") << qsizetype(5) << QStringLiteral("x");
        // The e and its accent form one character ending after unit 4, so a bound of 3 cannot keep
        // the e.
        QTest::newRow("before a combining accent")
            << QStringLiteral("abe\u0301") << qsizetype(3) << QStringLiteral("ab");
        // Two emoji fill the 4 units exactly, so the bound falls on a character boundary and
        // nothing is dropped.
        QTest::newRow("after a whole emoji")
            << QStringLiteral("😀😀😀") << qsizetype(4) << QStringLiteral("😀😀");
        QTest::newRow("nothing") << QStringLiteral("abc") << qsizetype(0) << QString();
    }
    void leftWithin()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, units);
        QFETCH(QString, kept);
        // The namespace is written out because the slot has the same name, and an unqualified call
        // would resolve to the slot.
        QCOMPARE(veyra::leftWithin(text, units), kept);
    }

    // The previews that show a text's first characters and then a marker all cut the same way:
    // whole up to the bound, else within it between two characters, then the marker.
    void cutPreview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("units");
        QTest::addColumn<QString>("preview");
        const QString fifty(50, u'a');
        QTest::newRow("as long as the bound") << fifty << qsizetype(50) << fifty;
        // 51 units against a bound of 50: the first 50 stay and the marker follows, giving 53
        // units.
        QTest::newRow("one more") << fifty + u'b' << qsizetype(50) << fifty + QStringLiteral("...");
        // 11 letters plus a 2-unit emoji make 13 units; the emoji spans units 12 and 13, so it is
        // dropped whole.
        QTest::newRow("an emoji across the bound")
            << QStringLiteral("abcdefghijk😀") << qsizetype(12) << QStringLiteral("abcdefghijk...");
        // 9 letters plus a 4-unit flag make 13 units; the flag spans units 10 to 13, past the
        // bound of 12.
        QTest::newRow("a flag across the bound")
            << QStringLiteral("abcdefghi🇨🇳") << qsizetype(12) << QStringLiteral("abcdefghi...");
        // A family of four takes 4 × 2 + 3 = 11 units, so "ab" plus the family is 13 units, beyond
        // 8.
        QTest::newRow("a joined family across the bound") << QStringLiteral(
            "ab👨‍👩‍👧‍👦") << qsizetype(8) << QStringLiteral("ab...");
        // The keycap is a digit, a variation selector and the enclosing keycap, 3 units spanning
        // units 8 to 10.
        QTest::newRow("a keycap across the bound")
            << QStringLiteral("abcdefg1️⃣") << qsizetype(8) << QStringLiteral("abcdefg...");
        // The thumb and its skin tone are two surrogate pairs, 4 units spanning units 8 to 11.
        QTest::newRow("a skin tone across the bound")
            << QStringLiteral("abcdefg👍🏽") << qsizetype(8) << QStringLiteral("abcdefg...");
        QTest::newRow("an accent across the bound")
            << QStringLiteral("abcdefge\u0301") << qsizetype(8) << QStringLiteral("abcdefg...");
        // The family alone is 11 units against a bound of 8; keeping it whole avoids a preview
        // that is only the marker.
        QTest::newRow("a first character longer than the bound stays whole")
            << QStringLiteral("👨‍👩‍👧‍👦abc") << qsizetype(8)
            << QStringLiteral("👨‍👩‍👧‍👦...");
        // Three emoji are 6 units, exactly the bound, so no marker is added.
        QTest::newRow("whole emoji within the bound")
            << QStringLiteral("😀😀😀") << qsizetype(6) << QStringLiteral("😀😀😀");
        // A chain longer than any character keeps the people before a joiner within its bound.
        QTest::newRow("a joiner chain")
            << joinerChain(5000) << qsizetype(20) << joinerChain(20) + QStringLiteral("...");
        // An empty text gives an empty preview, with no marker.
        QTest::newRow("empty") << QString() << qsizetype(8) << QString();
    }
    void cutPreview()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, units);
        QFETCH(QString, preview);
        // The marker is passed in, so this is the only place "..." comes from in these rows.
        QCOMPARE(veyra::cutPreview(text, units, QStringLiteral("...")), preview);
    }

    // The letter of an avatar: the first character whole.
    void firstCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("letter") << QStringLiteral("ann") << QStringLiteral("a");
        QTest::newRow("ideograph") << QStringLiteral("张三") << QStringLiteral("张");
        QTest::newRow("emoji") << QStringLiteral("😀x") << QStringLiteral("😀");
        // Two regional indicators, 4 units, make one character, so the flag is returned whole
        // rather than its first indicator.
        QTest::newRow("flag") << QStringLiteral("🇨🇳中国") << QStringLiteral("🇨🇳");
        QTest::newRow("joined family")
            << QStringLiteral("👨‍👩‍👧家") << QStringLiteral("👨‍👩‍👧");
        // The accent combines with the e, so both units come back together.
        QTest::newRow("accented") << QStringLiteral("e\u0301x") << QStringLiteral("e\u0301");
        // An empty text has no first character, and the result is empty.
        QTest::newRow("none") << QString() << QString();
    }
    void firstCharacter()
    {
        QFETCH(QString, text);
        // QTEST fetches the "first" column itself and compares it with the result.
        QTEST(veyra::firstCharacter(text), "first");
    }

    // A character longer than any a person writes is cut inside, and the marker says so; every
    // cut keeps within its bound, in units and in emoji, and reads only the start of the text.
    void longCharactersAndEmoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("kept");
        const QString notice = QStringLiteral("⚠️ 系统通知 Z");
        QString marks;
        // Code points U+0300 to U+036F repeat every 0x70 marks, and all of them pile onto the
        // notice's final Z as one character.
        for (int i = 0; i < 100000; ++i)
            marks += QChar(0x0300 + i % 0x70);
        // The kept text is the notice with its Z followed by kCharacterLimit - 1 marks, so the
        // over-long character is cut to kCharacterLimit units.
        QTest::newRow("a letter under 100,000 marks at the end of a line")
            << notice + marks << 1 << notice + marks.left(kCharacterLimit - 1);
        // 'a' plus kCharacterLimit - 1 marks is kCharacterLimit units, the same cut as the row
        // above but with no text before it.
        QTest::newRow("a letter under 5,000 marks alone")
            << combiningPile(5000) << 1 << combiningPile(kCharacterLimit - 1);
        // joinerChain(kCharacterLimit) is the longest chain within the limit, so the cut keeps
        // whole people and stops before a joiner.
        QTest::newRow("a joiner chain, before a joiner")
            << joinerChain(5000) << 1 << joinerChain(kCharacterLimit);
        QTest::newRow("a joiner chain after a name") << QStringLiteral("名 ")
                + joinerChain(5000) << 1 << QStringLiteral("名 ") + joinerChain(kCharacterLimit);
        QTest::newRow("emoji, as many as a line shows") << QStringLiteral("😀").repeated(
            10000) << 1 << QStringLiteral("😀").repeated(kOneLineEmojiLimit);
        // Each flag is one emoji, so two lines allow twice the one-line emoji count.
        QTest::newRow("flags, in two lines") << QStringLiteral("🇨🇳").repeated(
            10000) << 2 << QStringLiteral("🇨🇳").repeated(2 * kOneLineEmojiLimit);
        // Two lines of plain letters keep twice kOneLineLimit units.
        QTest::newRow("letters, in two lines")
            << QString(5000, u'x') << 2 << QString(2 * kOneLineLimit, u'x');
    }
    void longCharactersAndEmoji()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, kept);
        // fewLines and oneLine end with the single ellipsis character, not cutPreview's three
        // dots.
        QCOMPARE(fewLines(text, lines), kept + QStringLiteral("…"));
        // oneLine takes no line count, so it is checked only on the one-line rows.
        if (lines == 1)
            QCOMPARE(oneLine(text), kept + QStringLiteral("…"));
    }

    // A text that wraps keeps its first units, lines or emoji, an ellipsis saying more follows.
    void shownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("breaks");
        QTest::addColumn<bool>("cut");
        const QString atLimit(kShownTextLimit, u'x');
        // Exactly kShownTextLimit units come back unchanged, with no ellipsis.
        QTest::newRow("at the limit") << atLimit << kShownTextLimit << 0 << false;
        // Twenty times the limit is cut to kShownTextLimit units plus the 1-unit ellipsis.
        QTest::newRow("beyond the limit")
            << QString(kShownTextLimit * 20, u'x') << kShownTextLimit + 1 << 0 << true;
        // kShownLineLimit lines, the last without a break: 5 units for each of the first
        // kShownLineLimit - 1 lines plus 4 for the last, all shown.
        QTest::newRow("as many lines as shown")
            << QStringLiteral("line\n").repeated(kShownLineLimit - 1) + QStringLiteral("last")
            << qsizetype(5 * (kShownLineLimit - 1) + 4) << kShownLineLimit - 1 << false;
        // A break that ends the text opens no further line, so kShownLineLimit trailing breaks are
        // still shown whole.
        QTest::newRow("as many lines as shown, the last ending in a break")
            << QStringLiteral("line\n").repeated(kShownLineLimit) << qsizetype(5 * kShownLineLimit)
            << kShownLineLimit << false;
        // Of ten times as many lines, kShownLineLimit are kept; the break after the last kept
        // "line" gives way to the ellipsis, hence the + 4 + 1.
        QTest::newRow("more lines than shown")
            << QStringLiteral("line\n").repeated(kShownLineLimit * 10)
            << qsizetype(5 * (kShownLineLimit - 1) + 4 + 1) << kShownLineLimit - 1 << true;
        // The blank lines keep kShownLineLimit - 1 breaks and then the ellipsis, so the size is
        // kShownLineLimit.
        QTest::newRow("empty lines")
            << QString(kShownTextLimit - 1, u'\n') << qsizetype(kShownLineLimit - 1 + 1)
            << kShownLineLimit - 1 << true;
        QTest::newRow("carriage return and line feed breaking once")
            << QStringLiteral("line\r\n").repeated(kShownLineLimit + 1)
            << qsizetype(6 * (kShownLineLimit - 1) + 4 + 1) << kShownLineLimit - 1 << true;
        // A joiner chain as long as kShownTextLimit is cut inside to kCharacterLimit units plus
        // the ellipsis.
        QTest::newRow("a joiner chain as long as the server takes")
            << joinerChain(kShownTextLimit) << kCharacterLimit + 1 << 0 << true;
        // Each emoji is 2 units, so kShownEmojiLimit of them take 2 × kShownEmojiLimit units
        // before the ellipsis.
        QTest::newRow("separate emoji")
            << QStringLiteral("😀").repeated(2500) << 2 * kShownEmojiLimit + 1 << 0 << true;
        // Flags are 4 units each, so the kept part is 4 × kShownEmojiLimit units.
        QTest::newRow("flags") << QStringLiteral("🇨🇳").repeated(1250) << 4 * kShownEmojiLimit + 1
                               << 0 << true;
        // Once the emoji bound is reached, the following joiner chain is dropped entirely rather
        // than cut inside.
        QTest::newRow("emoji, as many as shown, then a joiner chain")
            << QStringLiteral("😀").repeated(kShownEmojiLimit) + joinerChain(5000)
            << 2 * kShownEmojiLimit + 1 << 0 << true;
        // Each "ab😀" is 4 units holding one emoji, so exactly kShownEmojiLimit emoji pass uncut.
        QTest::newRow("emoji among letters, as many as shown")
            << (QStringLiteral("ab😀")).repeated(kShownEmojiLimit) << 4 * kShownEmojiLimit << 0
            << false;
    }
    void shownText()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, size);
        QFETCH(int, breaks);
        QFETCH(bool, cut);
        const QString shown = veyra::shownText(text);
        QCOMPARE(shown.size(), size);
        // shownCut reports how many emoji the shown part holds, and that count stays within the
        // bound.
        QVERIFY(shownCut(text).emoji <= kShownEmojiLimit);
        QCOMPARE(int(shown.count(u'\n')), breaks);
        QCOMPARE(shown.endsWith(QStringLiteral("…")), cut);
        // A CR left right before the ellipsis would mean a CR LF was split.
        QVERIFY(!shown.contains(QStringLiteral("\r…")));
        // Without its ellipsis, the shown text is a prefix of the input: cutting only drops text
        // from the end.
        QVERIFY(text.startsWith(cut ? shown.chopped(1) : shown));
        // Shown again, a shown text stays as it is.
        QCOMPARE(veyra::shownText(shown), shown);
    }

    // The bound on emoji is in emoji as the user sees them, whatever code points each takes: as
    // many as it allows are shown whole, one more and the text ends in the ellipsis.
    void emojiCountOnceAsSeen_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<int>("counts"); // as how many emoji it counts
        QTest::newRow("a heart with the presentation selector") << QStringLiteral("❤️") << 1;
        QTest::newRow("a skin tone") << QStringLiteral("👍🏻") << 1;
        QTest::newRow("a keycap") << QStringLiteral("1️⃣") << 1;
        QTest::newRow("a keycap without the selector") << QStringLiteral("#\u20E3") << 1;
        QTest::newRow("a flag") << QStringLiteral("🇨🇳") << 1;
        // The flag and the invisible characters that follow it are many code points, and they are
        // counted as a single emoji.
        QTest::newRow("a subdivision's flag")
            << QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿") << 1;
        QTest::newRow("a family") << QStringLiteral("👨‍👩‍👧‍👦") << 1;
        QTest::newRow("a profession with a skin tone") << QStringLiteral("👩🏽‍💻") << 1;
        // Two thumbs joined by a joiner form no listed sequence, so they count as two emoji.
        QTest::newRow("a chain Unicode does not list") << QStringLiteral("👍‍👍") << 2;
    }
    void emojiCountOnceAsSeen()
    {
        QFETCH(QString, emoji);
        QFETCH(int, counts);
        // Dividing by counts makes allowed hold exactly kShownEmojiLimit emoji when the limit
        // divides evenly; for the two-thumb row that is half as many copies.
        const QString allowed = emoji.repeated(kShownEmojiLimit / counts);
        QCOMPARE(veyra::shownText(allowed), allowed);
        // One emoji past the bound drops everything after allowed, including the trailing letters.
        QCOMPARE(veyra::shownText(allowed + emoji + QStringLiteral("ab")),
            allowed + QStringLiteral("…"));
        QCOMPARE(shownCut(allowed).emoji, kShownEmojiLimit);
        // oneLine is checked only when allowed fits in one line's units, since otherwise the unit
        // bound would cut it first.
        if (allowed.size() <= kOneLineLimit) {
            QCOMPARE(oneLine(allowed), allowed);
            QCOMPARE(oneLine(allowed + emoji), allowed + QStringLiteral("…"));
        }
    }

    // Symbols the text's own fonts draw are letters to a cut, however many a text holds: only
    // emoji have a bound of their own.
    void everydaySymbolsShownWhole_data()
    {
        QTest::addColumn<QString>("text");
        // The row names from everydaySymbolTexts become the row tags through the %s format.
        for (const auto &[name, text] : test::everydaySymbolTexts())
            QTest::addRow("%s", qPrintable(name)) << text;
    }
    void everydaySymbolsShownWhole()
    {
        QFETCH(QString, text);
        // Each symbol text is under every bound, so shownText returns it unchanged.
        QCOMPARE(veyra::shownText(text), text);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestTextCut)
#include "tst_text_cut.moc"
