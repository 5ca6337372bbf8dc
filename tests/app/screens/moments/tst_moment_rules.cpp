/*
 * Checks the pure rules behind the moments screens with data-driven QTest cases: relative and
 * absolute time labels, visibility labels, the image grid for a card 340 px wide, the draft built
 * for publishing, upload percent labels, the like toggle and the row a card holds. Each *_data
 * slot adds columns and rows, and its partner slot runs once per row, fetching that row's values
 * and comparing the rule's result. No widget is shown, so the suite runs under the GUI-less main.
 */
#include "screens/moments/moment_card.h"
#include "screens/moments/moment_rules.h"
#include "support/suite.h"
#include "utils/text_cut.h"

#include <QTest>

using namespace veyra;

class MomentRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on each boundary of the relative label: 59 s against 60 s, 59 against 60
    // minutes, just under and at one day, and just under and at seven days, where the label turns
    // absolute. A negative age, a post ahead of the clock, gets the same label as a post under a
    // minute old.
    void timeLabel_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("label");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("刚刚");
        QTest::newRow("60 s") << qint64(60) << QStringLiteral("1分钟前");
        QTest::newRow("59 min") << qint64(59 * 60) << QStringLiteral("59分钟前");
        QTest::newRow("60 min") << qint64(3600) << QStringLiteral("1小时前");
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << QStringLiteral("23小时前");
        QTest::newRow("24 h") << qint64(86400) << QStringLiteral("1天前");
        QTest::newRow("6 d 23 h") << qint64(6 * 86400 + 23 * 3600) << QStringLiteral("6天前");
        // At seven days the label is the post's own month/day and hour:minute, with month, day and
        // hour unpadded and minutes two digits.
        QTest::newRow("7 d") << qint64(7 * 86400) << QStringLiteral("3/5 9:07");
        QTest::newRow("5 min ahead") << qint64(-300) << QStringLiteral("刚刚");
    }
    void timeLabel()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, label);
        // The post is at 9:07 local on 5 March; "now" moves.
        const QDateTime posted(QDate(2024, 3, 5), QTime(9, 7));
        // now = posted + secondsAgo; for example, 3600 puts "now" at 10:07, one hour after the
        // post.
        const QDateTime now = posted.addSecs(secondsAgo);
        QCOMPARE(momentTimeLabel(posted.toString(Qt::ISODate), now), label);
    }

    // With no time the label is empty, and a text that does not parse as a time comes back as it
    // was, not as an empty label.
    void timeLabelOfNothingOrGarbage()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(momentTimeLabel(std::nullopt, now), QString());
        QCOMPARE(momentTimeLabel(QString(), now), QString());
        QCOMPARE(momentTimeLabel(QStringLiteral("yesterday"), now), QStringLiteral("yesterday"));
    }

    // Comment labels are always absolute, whatever their age: 9:07 keeps an unpadded hour, 23:00
    // stays on a 24-hour clock, and a missing time and an empty one both give an empty label.
    void commentTime_data()
    {
        QTest::addColumn<std::optional<QString>>("createdAt");
        QTest::addColumn<QString>("label");
        QTest::newRow("morning") << std::optional(QStringLiteral("2024-03-05T09:07:00"))
                                 << QStringLiteral("3/5 9:07");
        QTest::newRow("evening") << std::optional(QStringLiteral("2024-12-25T23:00:00"))
                                 << QStringLiteral("12/25 23:00");
        QTest::newRow("none") << std::optional<QString>() << QString();
        QTest::newRow("empty") << std::optional(QString()) << QString();
    }
    void commentTime()
    {
        QFETCH(std::optional<QString>, createdAt);
        QFETCH(QString, label);
        QCOMPARE(commentTimeLabel(createdAt), label);
    }

    // Each of the four known values has its own label, and any other value, such as "friends", is
    // labelled as public.
    void visibilityLabel_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("private") << QStringLiteral("private") << QStringLiteral("私密");
        QTest::newRow("partial") << QStringLiteral("partial") << QStringLiteral("部分可见");
        QTest::newRow("exclude") << QStringLiteral("exclude") << QStringLiteral("不给谁看");
        QTest::newRow("public") << QStringLiteral("public") << QStringLiteral("公开");
        QTest::newRow("unknown") << QStringLiteral("friends") << QStringLiteral("公开");
    }
    void visibilityLabel()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        QCOMPARE(momentVisibilityLabel(value), label);
    }

    // For a width of 340, one picture gets no columns, two and four pictures get two columns, and
    // three, five, seven and nine get three.
    void imageGrid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("height");
        QTest::newRow("1") << 1 << 0 << 200.0;
        QTest::newRow("2") << 2 << 2 << 120.0;
        QTest::newRow("3") << 3 << 3 << 120.0;
        QTest::newRow("4") << 4 << 2 << 240.0;
        QTest::newRow("5") << 5 << 3 << 240.0;
        QTest::newRow("7") << 7 << 3 << 360.0;
        QTest::newRow("9") << 9 << 3 << 360.0;
    }
    void imageGrid()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(double, height);
        const MomentImageGrid grid = momentImageGrid(count, 340);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.height, height);
        QCOMPARE(grid.cells.size(), count);
        // A single picture is not put in the grid: its one cell is a fixed 200×200 box at the
        // origin, whatever the width.
        if (count == 1) {
            QCOMPARE(grid.cells.first(), QRectF(0, 0, 200, 200));
            return;
        }
        // Square cells 4 px apart, side by side in the first row.
        const double side = (340 - (columns - 1) * 4.0) / columns;
        // For three columns, side = (340 − 2·4) / 3 ≈ 110.67, so the second cell starts at about
        // 114.67.
        QCOMPARE(grid.cells.at(0).width(), side);
        QCOMPARE(grid.cells.at(1).left(), side + 4);
        for (const QRectF &cell : grid.cells)
            QVERIFY(cell.bottom() <= height);
    }

    // Text is trimmed and blank text becomes no content at all. Images are present only when some
    // are given. Chosen friends reach the draft only for partial visibility, so public visibility
    // drops them even when friends are passed.
    void draftBody_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<QStringList>("friends");
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<bool>("hasImages");
        QTest::addColumn<std::optional<QStringList>>("visibleUserIds");
        const QStringList two { QStringLiteral("u2"), QStringLiteral("u3") };
        QTest::newRow("text only")
            << QStringLiteral("  你好 ") << QStringList() << QStringLiteral("public")
            << QStringList() << std::optional(QStringLiteral("你好")) << false
            << std::optional<QStringList>();
        QTest::newRow("partial with ids")
            << QString() << QStringList { QStringLiteral("/m/a.jpg") } << QStringLiteral("partial")
            << two << std::optional<QString>() << true << std::optional(two);
        QTest::newRow("public clears ids")
            << QStringLiteral("x") << QStringList() << QStringLiteral("public") << two
            << std::optional(QStringLiteral("x")) << false << std::optional<QStringList>();
        QTest::newRow("blank text")
            << QStringLiteral("   ") << QStringList { QStringLiteral("/m/a.jpg") }
            << QStringLiteral("private") << QStringList() << std::optional<QString>() << true
            << std::optional<QStringList>();
    }
    void draftBody()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, images);
        QFETCH(QString, visibility);
        QFETCH(QStringList, friends);
        QFETCH(std::optional<QString>, content);
        QFETCH(bool, hasImages);
        QFETCH(std::optional<QStringList>, visibleUserIds);
        // No video is passed, so every row expects the draft to have no video address.
        const MomentDraft draft = momentDraft(text, images, std::nullopt, visibility, friends);
        QCOMPARE(draft.content, content);
        QCOMPARE(draft.images.has_value(), hasImages);
        QVERIFY(!draft.videoUrl);
        QCOMPARE(draft.visibility, visibility);
        QCOMPARE(draft.visibleUserIds, visibleUserIds);
    }

    // The fraction is held to the range 0 to 1 and rounded to a whole percent: 0.25 gives 25%,
    // 0.666 gives 67%, 1.2 gives 100% and −0.1 gives 0%.
    void uploadPercent_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("label");
        QTest::newRow("50 of 200") << 50.0 / 200 << QStringLiteral("25%");
        QTest::newRow("rounds") << 0.666 << QStringLiteral("67%");
        QTest::newRow("above") << 1.2 << QStringLiteral("100%");
        QTest::newRow("below") << -0.1 << QStringLiteral("0%");
    }
    void uploadPercent()
    {
        QFETCH(double, fraction);
        QFETCH(QString, label);
        QCOMPARE(uploadPercentLabel(fraction), label);
    }

    // A default model starts unliked with no likes. One toggle marks it liked, adds one and leaves
    // other fields such as content alone, and a second toggle gives a model equal to the first.
    void likeToggle()
    {
        MomentModel post;
        post.content = QStringLiteral("kept");
        const MomentModel liked = withLikeToggled(post);
        QVERIFY(liked.liked);
        QCOMPARE(liked.likeCount, 1);
        QCOMPARE(liked.content, post.content);
        QCOMPARE(withLikeToggled(liked), post);
    }

    // A card shows the author's name on one line and as much of the text as a card shows; the
    // post keeps both whole.
    void rowKeepsWhatTheCardShows()
    {
        // Both the nickname and the content are far beyond any card bound, so both cuts are
        // reached.
        MomentModel post;
        // An ideograph beyond the basic plane, no emoji: only the bound in units holds.
        post.user.nickname = QStringLiteral("名𠀀").repeated(50000);
        post.content = QStringLiteral("今天去了山里。\n").repeated(50000);
        const MomentRow row = momentRowOf(post);
        QCOMPARE(row.name, oneLine(*post.user.nickname));
        // With the marker of its cut.
        QVERIFY(row.name.size() <= kOneLineLimit + 1 && row.name.size() > kOneLineLimit - 3);
        QCOMPARE(row.content, shownText(*post.content));
        // The cut keeps kShownLineLimit lines of the repeated line, so one line break fewer than
        // that remains.
        QCOMPARE(row.content.count(u'\n'), kShownLineLimit - 1);
        // The row carries the whole post, uncut, beside its cut texts.
        QCOMPARE(row.post, post);

        // With no nickname the row names the author by loginId, and short content passes
        // unchanged.
        post.user.nickname.reset();
        post.user.loginId = QStringLiteral("ann");
        post.content = QStringLiteral("hi");
        const MomentRow plain = momentRowOf(post);
        QCOMPARE(plain.name, QStringLiteral("ann"));
        QCOMPARE(plain.content, QStringLiteral("hi"));
    }
};

// The rules need no widgets, so no GUI application is made.
VEYRA_TEST_GUILESS_MAIN(MomentRulesTest)
#include "tst_moment_rules.moc"
