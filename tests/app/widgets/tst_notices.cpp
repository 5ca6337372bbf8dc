/*
 * Tests the notice host that stacks short messages at a window's bottom edge, and the field bounds
 * that raise a notice when a paste is cut. A FakeClock drives virtual time, so notice expiry and
 * Debouncer delays are checked to the millisecond without real waiting. The data-driven stacking
 * test replays RaisedNotice entries and compares NoticesSeen snapshots, while CutWindow supplies a
 * themed 800×600 window with a NoticeHost, a LineField and a VeyPlainTextEdit for the cut tests.
 * Colours are read from grabbed pixels and checked against contrast thresholds in the light and
 * dark themes.
 */
#include "l10n.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/long_text.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "theme/readable_color.h"
#include "theme/theme.h"
#include "utils/text_cut.h"
#include "widgets/character_limit.h"
#include "widgets/debouncer.h"
#include "widgets/line_field.h"
#include "widgets/multi_line_field.h"
#include "widgets/notice_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;
using namespace veyra;
using namespace veyra::test;

namespace {

// A notice raised at a moment of virtual time, for its own duration.
struct RaisedNotice
{
    // Virtual milliseconds since the test began at which showNotice is called; rows list these in
    // rising order, since the clock is only moved by differences.
    int atMs;
    QString text;
    // 4000 matches the default expiry that the first test expects.
    int durationMs = 4000;
};

// The notices on show at a moment, from the top.
struct NoticesSeen
{
    // Moment to look, rising through a row; every notice raised at or before it is shown first.
    int atMs;
    // Texts from top to bottom, so the last is the newest; an empty list means no notice is
    // showing.
    QStringList texts;
};

// Where the field a cut was made in stands in its window.
enum class FieldPlace
{
    Bottom, // the chat's composer
    Top,
    Middle, // a dialog's
    // Covers the whole window, so no placement can keep clear of it.
    Whole,
};

// A themed window with its notices and one field of each kind, as tall as the window allows.
struct CutWindow
{
    // The window is 800×600 to match the rectangles from placeOfField.
    explicit CutWindow(bool dark = false)
    {
        VeyTheme::apply(&window,
            dark ? VeyTheme::_buildDarkTheme(QString(), 1.5)
                 : VeyTheme::_buildLightTheme(QString(), 1.5),
            1.0);
        window.resize(800, 600);
        // The host is created before the fields, so the fields are later children; the host is
        // still expected to stay above them.
        host = new NoticeHost(&window, clock);
        // The line field is bounded by kWrittenTextLimit, which the cut notice in
        // aCutNoticeKeepsClearOfItsField expects to read as 5000.
        line = new LineField(kWrittenTextLimit, &window);
        text = new VeyPlainTextEdit(&window);
        window.show();
    }

    // Declared before window, so it is destroyed after the window and the host inside it.
    FakeClock clock;
    QWidget window;
    NoticeHost *host;
    LineField *line;
    VeyPlainTextEdit *text;
};

// Rectangles inside the 800×600 window. For example, Middle with height 120 gives (100, 240, 600,
// 120), centred on y = 300, and Bottom with height 40 gives (0, 560, 800, 40).
QRect placeOfField(FieldPlace place, int height)
{
    switch (place) {
    case FieldPlace::Bottom:
        return QRect(0, 600 - height, 800, height);
    case FieldPlace::Top:
        return QRect(0, 0, 800, height);
    case FieldPlace::Middle:
        return QRect(100, 300 - height / 2, 600, height);
    case FieldPlace::Whole:
        return QRect(0, 0, 800, 600);
    }
    // Reached only for a value outside the enum.
    return {};
}

// Pastes through the clipboard and Ctrl+V, so the text enters by the field's own insertion path,
// where the bounds cut it.
void pasteInto(QWidget *field, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

// Registered so these types can be QTest columns.
Q_DECLARE_METATYPE(FieldPlace)
Q_DECLARE_METATYPE(QList<RaisedNotice>)
Q_DECLARE_METATYPE(QList<NoticesSeen>)

class TestNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }

    // A notice with no duration lasts 4000 ms; one given a duration, 10000 here, lasts exactly
    // that.
    void noticeExpiresAfterFourSecondsOrItsOwnDuration_data()
    {
        QTest::addColumn<std::optional<int>>("durationMs");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("default") << std::optional<int>() << 4000;
        QTest::newRow("tray hint") << std::optional<int>(10000) << 10000;
    }
    void noticeExpiresAfterFourSecondsOrItsOwnDuration()
    {
        QFETCH(std::optional<int>, durationMs);
        QFETCH(int, expectedMs);
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto *host = new NoticeHost(&window, clock);
        window.show();

        NoticeOptions options;
        if (durationMs)
            options.duration = std::chrono::milliseconds(*durationMs);
        host->showNotice(QStringLiteral("已复制"), options);
        QVERIFY(host->isVisible());
        QCOMPARE(host->noticeText(), QStringLiteral("已复制"));
        // At the window's bottom, inside it.
        QVERIFY(host->geometry().bottom() < window.height());
        QVERIFY(host->geometry().top() > window.height() / 2);

        // One millisecond before expiry the notice still shows; the last millisecond removes it
        // and clears noticeText.
        clock.advance(std::chrono::milliseconds(expectedMs - 1));
        QVERIFY(host->isShowingNotice());
        clock.advance(1ms);
        QVERIFY(!host->isShowingNotice());
        QCOMPARE(host->noticeText(), QString());
    }

    void noticesThatComeTogetherAreEachSeenForTheirOwnTime_data()
    {
        QTest::addColumn<QList<RaisedNotice>>("raised");
        QTest::addColumn<QList<NoticesSeen>>("seen");
        const QString disk = QStringLiteral("磁盘空间不足");
        const QString hint = QStringLiteral("已最小化到托盘");
        // The disk notice shows from 0 to 10000 and the hint from 400 to 10400, each for its own
        // full duration.
        QTest::newRow("the tray hint after a full disk")
            << QList<RaisedNotice> { { 0, disk, 10000 }, { 400, hint, 10000 } }
            << QList<NoticesSeen> { { 400, { disk, hint } }, { 9999, { disk, hint } },
                   { 10000, { hint } }, { 10399, { hint } }, { 10400, {} } };
        // A lasts 10000 ms; B takes the default 4000 ms from 3000, so it leaves at 7000 while A
        // stays.
        QTest::newRow("a short notice under a long one")
            << QList<RaisedNotice> { { 0, "A", 10000 }, { 3000, "B" } }
            << QList<NoticesSeen> { { 6999, { "A", "B" } }, { 7000, { "A" } }, { 9999, { "A" } },
                   { 10000, {} } };
        // At most three show at once: A, B and C expire at 4000, and only then does D show, until
        // 8000.
        QTest::newRow("a fourth waits its turn and then has its whole time")
            << QList<RaisedNotice> { { 0, "A" }, { 0, "B" }, { 0, "C" }, { 0, "D" } }
            << QList<NoticesSeen> { { 0, { "A", "B", "C" } }, { 3999, { "A", "B", "C" } },
                   { 4000, { "D" } }, { 7999, { "D" } }, { 8000, {} } };
        // A to G come at once and H with a repeated G at 500; after the first three leave at 4000,
        // F, G and H show together, and G appears once.
        QTest::newRow("a burst is told in two turns, the newest waiting")
            << QList<RaisedNotice> { { 0, "A" }, { 0, "B" }, { 0, "C" }, { 0, "D" }, { 0, "E" },
                   { 0, "F" }, { 0, "G" }, { 500, "H" }, { 500, "G" } }
            << QList<NoticesSeen> { { 500, { "A", "B", "C" } }, { 4000, { "F", "G", "H" } },
                   { 8000, {} } };
        // Raising A again at 3000 drops its first showing and puts it last with a fresh 4000 ms,
        // to 7000; B still leaves at 5000.
        QTest::newRow("a text shown again starts its time again as the newest")
            << QList<RaisedNotice> { { 0, "A" }, { 1000, "B" }, { 3000, "A" } }
            << QList<NoticesSeen> { { 3000, { "B", "A" } }, { 5000, { "A" } }, { 6999, { "A" } },
                   { 7000, {} } };
        // D is waiting when raised again at 1000, so it keeps its turn and still shows from 4000
        // to 8000.
        QTest::newRow("a text raised again while it waits keeps its turn")
            << QList<RaisedNotice> { { 0, "A" }, { 0, "B" }, { 0, "C" }, { 0, "D" }, { 1000, "D" } }
            << QList<NoticesSeen> { { 1000, { "A", "B", "C" } }, { 4000, { "D" } }, { 8000, {} } };
    }
    void noticesThatComeTogetherAreEachSeenForTheirOwnTime()
    {
        QFETCH(QList<RaisedNotice>, raised);
        QFETCH(QList<NoticesSeen>, seen);
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto *host = new NoticeHost(&window, clock);
        window.show();

        // now tracks virtual time, so advanceTo moves the clock by the difference.
        int now = 0;
        const auto advanceTo = [&](int atMs) {
            clock.advance(std::chrono::milliseconds(atMs - now));
            now = atMs;
        };
        qsizetype next = 0;
        for (const NoticesSeen &look : seen) {
            // Notices raised at the same moment as a look are raised before it is checked, so a
            // look at 0 sees them.
            for (; next < raised.size() && raised.at(next).atMs <= look.atMs; ++next) {
                advanceTo(raised.at(next).atMs);
                host->showNotice(raised.at(next).text,
                    { .duration = std::chrono::milliseconds(raised.at(next).durationMs) });
            }
            advanceTo(look.atMs);
            QCOMPARE(host->noticeTexts(), look.texts);
            QCOMPARE(host->isShowingNotice(), !look.texts.isEmpty());
            if (look.texts.isEmpty())
                continue;
            QCOMPARE(host->noticeText(), look.texts.constLast());
            // One above the other inside the window's bottom edge, the newest lowest.
            QVERIFY(host->geometry().bottom() < window.height());
            int below = -1;
            // Each label must start below where the previous one ended, so no notices overlap.
            for (const QLabel *notice : host->findChildren<QLabel *>()) {
                QVERIFY(notice->geometry().top() > below);
                below = notice->geometry().bottom();
            }
        }
        // Once the last look finds nothing showing, no timer may remain pending on the fake clock.
        QCOMPARE(clock.activeTimers(), 0);
    }

    // A widget added after the host covers the whole window, yet the host stays the window's last
    // child, and NoticeHost::of finds it from the new widget.
    void noticeStaysAboveWidgetsAddedLater()
    {
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto *host = new NoticeHost(&window, clock);
        window.show();
        host->showNotice(QStringLiteral("提示"));
        auto *later = new QWidget(&window);
        later->setGeometry(window.rect());
        later->show();
        QCOMPARE(window.children().constLast(), host);
        QCOMPARE(NoticeHost::of(later), host);
    }

    void anErrorNoticeReadsOnItsRed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The error notice's background is sampled from the middle of its top row and must equal
    // kErrorBackground; its text must reach 4.5:1 against it in both themes.
    void anErrorNoticeReadsOnItsRed()
    {
        QFETCH(bool, dark);
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        VeyTheme::apply(&window,
            dark ? VeyTheme::_buildDarkTheme(QString(), 1.5)
                 : VeyTheme::_buildLightTheme(QString(), 1.5),
            1.0);
        new NoticeHost(&window, clock);
        window.show();
        // The last argument asks for the error styling that the check below expects.
        showPageNotice(&window, QStringLiteral("发送失败"), true);
        auto *notice = window.findChild<QLabel *>(QStringLiteral("notice"));
        QVERIFY(notice);
        notice->ensurePolished();
        const QImage shot = notice->grab().toImage();
        const QColor ground = shot.pixelColor(shot.width() / 2, 1);
        QCOMPARE(ground.rgb(), QColor::fromRgba(NoticeHost::kErrorBackground).rgb());
        const double ratio = contrastRatio(notice->palette().color(QPalette::WindowText), ground);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }

    // The notice of a cut hides neither the field the user is writing in nor its caret: where
    // the notices stand at the bottom of the window, over a composer, it stands at the top.
    void aCutNoticeKeepsClearOfItsField_data()
    {
        QTest::addColumn<FieldPlace>("place");
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<bool>("atTop");
        QTest::newRow("composer at the bottom") << FieldPlace::Bottom << true << true;
        QTest::newRow("line at the bottom") << FieldPlace::Bottom << false << true;
        QTest::newRow("field at the top") << FieldPlace::Top << true << false;
        QTest::newRow("field in a dialog") << FieldPlace::Middle << true << false;
        // Nowhere is clear: where the notices always stand.
        QTest::newRow("field filling the window") << FieldPlace::Whole << true << false;
    }
    // A bottom field sends the notices into the top half (top below 300); any other place keeps
    // them low. For example, a 120-pixel bottom composer spans y 480 to 600, where notices at the
    // bottom would cover it.
    void aCutNoticeKeepsClearOfItsField()
    {
        QFETCH(FieldPlace, place);
        QFETCH(bool, multiLine);
        QFETCH(bool, atTop);
        CutWindow w;
        QWidget *field = multiLine ? static_cast<QWidget *>(w.text) : w.line;
        (multiLine ? static_cast<QWidget *>(w.line) : w.text)->hide();
        field->setGeometry(placeOfField(place, multiLine ? 120 : 40));
        field->setFocus();
        w.host->showNotice(QStringLiteral("已复制"));
        // Pasting 10 units over the limit makes the field cut them and raise a second notice,
        // after the earlier one.
        pasteInto(field, QString(kWrittenTextLimit + 10, u'x'));
        QCOMPARE(w.host->noticeTexts(),
            QStringList({ QStringLiteral("已复制"),
                QStringLiteral("内容超过 5000 字的上限，已略去 10 字") }));
        const QRect notices = w.host->geometry();
        QVERIFY(w.window.rect().contains(notices));
        // 300 is the window's middle, so a top above it means the notices moved to the top.
        QCOMPARE(notices.top() < 300, atTop);
        if (place != FieldPlace::Whole)
            QVERIFY(!notices.intersects(field->geometry()));

        // A field that grows under the notice (a composer taking lines) sends it away.
        if (place == FieldPlace::Top) {
            // The top field grows to the bottom 400 pixels, y 200 to 600, and the notices must
            // move off it.
            field->setGeometry(placeOfField(FieldPlace::Bottom, 400));
            QVERIFY(!w.host->geometry().intersects(field->geometry()));
        }
        // Once the cut's notice has gone, the others stand where notices stand.
        w.clock.advance(4000ms);
        // Both earlier notices expired at 4000 ms, so this new one returns to the lower half.
        w.host->showNotice(QStringLiteral("已保存"));
        QVERIFY(w.host->geometry().top() > 300);
    }

    // A notice stands out from what it stands over (a field, a card: the surface) by its edge,
    // and its text reads on it, in both themes.
    void aNoticeHasAnEdgeInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The edge is read from the top row of the grab and must reach 3:1 against each of the three
    // backgrounds a notice can stand over; the text inside must reach 4.5:1.
    void aNoticeHasAnEdgeInBothThemes()
    {
        QFETCH(bool, dark);
        CutWindow w(dark);
        w.host->showNotice(QStringLiteral("内容超过"));
        auto *notice = w.window.findChild<QLabel *>(QStringLiteral("notice"));
        QVERIFY(notice);
        notice->ensurePolished();
        const QImage shot = notice->grab().toImage();
        const VeyPalette &palette = VeyTheme::of(&w.window)->palette;
        const QColor edge = shot.pixelColor(shot.width() / 2, 0);
        for (const QColor &ground :
            { palette.surface, palette.pageBackground, palette.inputFill }) {
            const double ratio = contrastRatio(edge, ground);
            QVERIFY2(ratio >= 3, qPrintable(QString::number(ratio)));
        }
        const QColor inside = shot.pixelColor(shot.width() / 2, shot.height() / 2 - 12);
        const double ratio = contrastRatio(notice->palette().color(QPalette::WindowText), inside);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }

    // What a cut left out is told in the measure of the bound that cut, the bound beside it: in
    // units, saying that an emoji counts two or more where the field holds one or one was left
    // out; in characters as the user sees them for a bound in those. In both kinds of field and
    // in the user's language.
    void aCutIsToldInTheMeasureOfItsBound_data()
    {
        // units bounds both fields in UTF-16 code units; characters, when not zero, adds a bound
        // in visible characters to the line field alone. For example, the family emoji is 8 units:
        // ten letters fill 10 units, so the family is cut and 8 are reported. Four 🎉 take 8 units,
        // so two letters fit and 8 are left out.
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("notice");
        const QString family = QStringLiteral("👨‍👩‍👧");
        const QString ten = QStringLiteral("abcdefghij");
        QTest::newRow("letters") << true << 10 << 0 << ten + ten << "zh"
                                 << "内容超过 10 字的上限，已略去 10 字";
        QTest::newRow("a family after the bound")
            << true << 10 << 0 << ten + family << "zh"
            << "内容超过 10 字的上限（一个表情计 2 字或以上），已略去 8 字";
        QTest::newRow("a family in a line")
            << false << 10 << 0 << ten + family << "zh"
            << "内容超过 10 字的上限（一个表情计 2 字或以上），已略去 8 字";
        QTest::newRow("emoji kept, letters left out")
            << true << 10 << 0 << QStringLiteral("🎉🎉🎉🎉") + ten << "zh"
            << "内容超过 10 字的上限（一个表情计 2 字或以上），已略去 8 字";
        // "ab" takes 2 units, each flag 4 and the keycap 3, for 13 in all; with a bound of 2, 11
        // are left out.
        QTest::newRow("flags and keycaps")
            << true << 2 << 0 << QStringLiteral("ab🇨🇳🇯🇵1️⃣") << "zh"
            << "内容超过 2 字的上限（一个表情计 2 字或以上），已略去 11 字";
        // Nine families take 99 of the 100 units: the units cut before the 16 characters, and
        // the notice names the bound that cut.
        QTest::newRow("two bounds, the units cut")
            << false << 100 << 16 << QStringLiteral("👨‍👩‍👧‍👦").repeated(9) + ten
            << "zh"
            << "内容超过 100 字的上限（一个表情计 2 字或以上），已略去 9 字";
        // Twenty letters fit within 100 units, but the 16-character bound cuts 4 of them.
        QTest::newRow("two bounds, the characters cut") << false << 100 << 16 << ten + ten << "zh"
                                                        << "内容超过 16 字的上限，已略去 4 字";
        // Read a share a turn: shares end inside pairs of surrogates, flags, families and
        // accented letters, and a run of flags pairs its halves across them.
        const QString megabytes = ten
            + repeatedTo(QStringLiteral("🇨🇳") + family + QStringLiteral("e\u0301 "), 400'000)
            + QStringLiteral("🇯🇵").repeated(70'000);
        // The unit bound, 1 << 24, is far above the text, so only the 10-character bound cuts, and
        // the reported count is the characters after the first ten.
        QTest::newRow("megabytes counted in characters")
            << false << (1 << 24) << 10 << megabytes << "zh"
            << QStringLiteral("内容超过 10 字的上限，已略去 %1 字")
                   .arg(characterCount(QStringView(megabytes).sliced(10)));
        const QString accents = repeatedTo(QStringLiteral("e\u0301 "), 1'000'000);
        // The count equals accents.size(), because this bound is measured in units.
        QTest::newRow("megabytes of letters")
            << true << 10 << 0 << ten + accents << "zh"
            << QStringLiteral("内容超过 10 字的上限，已略去 %1 字").arg(accents.size());
        // The extra 2 is the emoji's two units, and cutting an emoji brings in the emoji remark.
        QTest::newRow("megabytes of letters and a last emoji")
            << true << 10 << 0 << ten + accents + QStringLiteral("😀") << "zh"
            << QStringLiteral("内容超过 10 字的上限（一个表情计 2 字或以上），已略去 %1 字")
                   .arg(accents.size() + 2);
        QTest::newRow("in English") << true << 10 << 0 << ten + family << "en"
                                    << "Over the 10-character limit (an emoji counts as 2 or "
                                       "more); characters left out: 8";
        QTest::newRow("in German") << false << 10 << 0 << ten + ten << "de"
                                   << "Grenze von 10 Zeichen überschritten, 10 Zeichen weggelassen";
    }
    // Only the line field takes a character bound. The language is switched just for the paste and
    // reset to zh before any check, so a failing check cannot leave later tests in another
    // language.
    void aCutIsToldInTheMeasureOfItsBound()
    {
        QFETCH(bool, multiLine);
        QFETCH(int, units);
        QFETCH(int, characters);
        QFETCH(QString, pasted);
        QFETCH(QString, lang);
        QFETCH(QString, notice);
        CutWindow w;
        w.line->setBound(units);
        w.line->setCharacterBound(characters);
        w.text->setBound(units);
        QWidget *field = multiLine ? static_cast<QWidget *>(w.text) : w.line;
        field->setFocus();
        L10n::setCurrentLang(AppLangExt::fromCode(lang));
        pasteInto(field, pasted);
        // The test waits for the notice rather than checking at once, since large pastes are read
        // over several turns.
        const bool told = waitUntil([&w] { return w.host->isShowingNotice(); });
        const QString text = w.host->noticeText();
        L10n::setCurrentLang(AppLang::zh);
        QVERIFY(told);
        QCOMPARE(text, notice);
    }

    // Each call replaces the pending action and restarts the 400 ms wait: "a" at 0 is dropped when
    // "b" comes at 300, and "b" runs at 700. flush runs the pending action at once, and destroying
    // the debouncer drops a pending one.
    void debouncerRunsTheNewestActionOnceCallsPause()
    {
        FakeClock clock;
        QStringList ran;
        auto debouncer = std::make_unique<Debouncer>(clock, 400ms);
        debouncer->call([&] { ran << QStringLiteral("a"); });
        clock.advance(300ms);
        debouncer->call([&] { ran << QStringLiteral("b"); });
        clock.advance(399ms);
        QVERIFY(ran.isEmpty());
        clock.advance(1ms);
        QCOMPARE(ran, QStringList { QStringLiteral("b") });

        debouncer->call([&] { ran << QStringLiteral("flushed"); });
        debouncer->flush();
        QCOMPARE(ran.constLast(), QStringLiteral("flushed"));
        QVERIFY(!debouncer->isPending());

        debouncer->call([&] { ran << QStringLiteral("dropped"); });
        debouncer.reset();
        clock.advance(1s);
        QCOMPARE(ran.constLast(), QStringLiteral("flushed"));
    }
};

VEYRA_TEST_MAIN(TestNotices)
#include "tst_notices.moc"
