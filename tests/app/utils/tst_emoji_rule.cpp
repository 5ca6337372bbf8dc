/*
 * Checks emojiCountIn, which counts the emoji in a text two ways: as the user sees them, and with
 * each joiner chain split into its parts. The rows cover symbols drawn as text, presentation
 * selectors, keycaps, flags, skin tones, tag sequences, joiner chains and broken input. A second
 * case walks every string ICU lists in the RGI_Emoji set and checks emojiAt and both counts
 * against each of them.
 */
#include "support/suite.h"
#include "utils/emoji_rule.h"

#include <QTest>

#include <unicode/uniset.h>
#include <unicode/usetiter.h>

using namespace veyra;

class TestEmojiRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What is drawn as emoji, each emoji counted once as the user sees it, and again with its
    // joiner chains taken apart; a block of symbols is never taken whole.
    void emojiCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("emoji");
        QTest::addColumn<qsizetype>("separate");
        QTest::newRow("arrows, relations, circled numbers, box drawing, shapes, stars, Braille")
            << QStringLiteral("→ ≤ ≥ ≠ ① ━ ├ │ └ ▁ █ ● ■ ▲ ★ ☆ ⣿") << qsizetype(0) << qsizetype(0);
        QTest::newRow("an emoji among letters")
            << QStringLiteral("ok 👌 好") << qsizetype(1) << qsizetype(1);
        QTest::newRow("a symbol shown as emoji unless asked otherwise")
            << QStringLiteral("⌚") << qsizetype(1) << qsizetype(1);
        QTest::newRow("symbols drawn as text unless asked otherwise")
            << QStringLiteral("❤ ☺ © ↔ ✔ ☝") << qsizetype(0) << qsizetype(0);
        QTest::newRow("asked with the presentation selector")
            << QStringLiteral("❤️") << qsizetype(1) << qsizetype(1);
        // A selector counts only after a character that can be an emoji, so alone, after a letter
        // or after a star it adds nothing.
        QTest::newRow("the selector after what is no emoji")
            << QStringLiteral("a\uFE0F ★\uFE0F \uFE0F") << qsizetype(0) << qsizetype(0);
        QTest::newRow("digits") << QStringLiteral("123#*") << qsizetype(0) << qsizetype(0);
        QTest::newRow("a keycap") << QStringLiteral("1️⃣") << qsizetype(1) << qsizetype(1);
        // The keycap mark makes an emoji even with no selector before it.
        QTest::newRow("a keycap without the selector")
            << QStringLiteral("#\u20E3") << qsizetype(1) << qsizetype(1);
        QTest::newRow("a flag") << QStringLiteral("🇨🇳") << qsizetype(1) << qsizetype(1);
        // A single regional indicator counts as one emoji, just as a pair forming a flag does.
        QTest::newRow("a flag's letter alone")
            << QStringLiteral("🇨") << qsizetype(1) << qsizetype(1);
        QTest::newRow("a skin tone") << QStringLiteral("👍🏽") << qsizetype(1) << qsizetype(1);
        QTest::newRow("a skin tone on a symbol drawn as text otherwise")
            << QStringLiteral("☝🏽") << qsizetype(1) << qsizetype(1);
        QTest::newRow("a subdivision's flag")
            << QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿") << qsizetype(1) << qsizetype(1);
        // Two joiners make three parts: one emoji shown, three when the chain is split.
        QTest::newRow("a family") << QStringLiteral("👨‍👩‍👧") << qsizetype(1)
                                  << qsizetype(3);
        // The skin tone stays with the person it follows, so the chain splits into two parts, not
        // three.
        QTest::newRow("a profession with a skin tone")
            << QStringLiteral("👩🏽‍💻") << qsizetype(1) << qsizetype(2);
        // A font takes the longest start of a chain it draws as one picture.
        QTest::newRow("a family, then a dog joined to it")
            << QStringLiteral("👨‍👩‍👧‍🐶") << qsizetype(2) << qsizetype(4);
        // Joined parts outside Unicode's list are drawn apart, so each one counts both as shown
        // and as separate.
        QTest::newRow("a chain Unicode does not list")
            << QStringLiteral("👍‍👍‍👍") << qsizetype(3) << qsizetype(3);
        QTest::newRow("a joiner between letters")
            << QStringLiteral("a\u200Db") << qsizetype(0) << qsizetype(0);
        // A joiner with no emoji after it joins nothing, so the one thumb counts once.
        QTest::newRow("a joiner after an emoji, then letters")
            << QStringLiteral("👍\u200Dab") << qsizetype(1) << qsizetype(1);
        // Half a surrogate pair or an empty text counts nothing.
        QTest::newRow("a lone surrogate") << QString(QChar(0xD83D)) << qsizetype(0) << qsizetype(0);
        QTest::newRow("nothing") << QString() << qsizetype(0) << qsizetype(0);
    }
    void emojiCount()
    {
        QFETCH(QString, text);
        QTEST(emojiCountIn(text).shown, "emoji");
        QTEST(emojiCountIn(text).separate, "separate");
    }

    // Every emoji Unicode recommends fonts to draw is one whole emoji, or whole emoji joined, and
    // counts once.
    void everyRecommendedEmojiIsWhole()
    {
        UErrorCode status = U_ZERO_ERROR;
        // ICU reads the property from the pattern, and a failing status stops the test before the
        // loop.
        const icu::UnicodeSet recommended(icu::UnicodeString(u"[:RGI_Emoji:]"), status);
        QVERIFY(U_SUCCESS(status));
        int seen = 0;
        for (icu::UnicodeSetIterator each(recommended); each.next(); ++seen) {
            const icu::UnicodeString &string = each.getString();
            // An ICU UnicodeString holds UTF-16 code units, so its buffer can be viewed as QChar
            // directly.
            const QString text(
                reinterpret_cast<const QChar *>(string.getBuffer()), string.length());
            const qsizetype joiner = text.indexOf(QChar(0x200D));
            // emojiAt from 0 must span the whole string, or end at the first joiner when there is
            // one. For example, in a family the man is a surrogate pair, so the first emoji ends
            // at index 2, where the joiner stands.
            QVERIFY2(emojiAt(text, 0) == (joiner < 0 ? text.size() : joiner), qPrintable(text));
            const EmojiCount count = emojiCountIn(text);
            QVERIFY2(count.shown == 1, qPrintable(text));
            // A chain with n joiners splits into n + 1 emoji.
            QVERIFY2(count.separate == text.count(QChar(0x200D)) + 1, qPrintable(text));
        }
        // Makes sure the loop ran over a full set, since an empty set would pass every check above
        // without testing anything.
        QVERIFY(seen > 3000);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestEmojiRule)
#include "tst_emoji_rule.moc"
