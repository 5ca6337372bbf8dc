/*
 * Checks the widget kit's small pieces one slot at a time: count badges, avatars, swipe rows, long
 * press, pull to refresh, busy buttons, settings rows, chips, the search field and how themes
 * restyle a page. Each slot builds its own widgets, drives them with synthetic mouse, key and
 * wheel events, and reads the outcome from QSignalSpy counts, geometry and palette colours.
 * Timing-dependent widgets take a fake clock, so thresholds are hit exactly. The swipe slots share
 * a helper that builds a two-action row and a helper that drags it. The application is prepared
 * once in initTestCase before any widget exists.
 */
#include "support/await.h"
#include "support/child.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "widgets/avatar.h"
#include "widgets/chip_row.h"
#include "widgets/count_badge.h"
#include "widgets/long_press.h"
#include "widgets/media_picture_loader.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/search_field.h"
#include "widgets/section_header.h"
#include "widgets/settings_row.h"
#include "widgets/spinner_button.h"
#include "widgets/swipe_action_row.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace veyra;
using namespace std::chrono_literals;

// Registers CountBadge::Form with the meta-type system so it can be a QTest data column and be
// read back with QFETCH in badgeTexts.
Q_DECLARE_METATYPE(veyra::CountBadge::Form)

namespace {

// Builds the full theme data for one brightness so piecesFollowThemeAndTextScale can apply light
// and then dark to the same page.
VeyThemeData themeOf(Brightness brightness)
{
    // Both themes get the line height of the default font size level, so between the two calls
    // only colours differ; the text scale is passed to VeyTheme::apply on its own.
    const double lineHeight = VeyTheme::lineHeightOf(VeyTheme::kDefaultFontSizeLevel);
    return brightness == Brightness::Dark ? VeyTheme::_buildDarkTheme(QString(), lineHeight)
                                          : VeyTheme::_buildLightTheme(QString(), lineHeight);
}

// A row of the width of a list, holding a label as its content, with the two actions of a
// conversation row.
std::unique_ptr<SwipeActionRow> conversationRow()
{
    auto row = std::make_unique<SwipeActionRow>(new QLabel(QStringLiteral("Alice")));
    // Action order matters: "hide" is added second, so swipeTaps expects index 1 in
    // actionTriggered. The object names let the tests find each action's widget with findChild.
    row->addAction(
        QStringLiteral("标为已读"), KitIcon::Check, QColor(0xFF9E9E9E), QStringLiteral("read"));
    row->addAction(
        QStringLiteral("不显示"), KitIcon::Close, QColor(0xFFD4756B), QStringLiteral("hide"));
    // A width of 400 puts dragRow's press at x = 300 well inside the content, and a height of 64
    // gives it y = 32.
    row->resize(400, 64);
    row->show();
    return row;
}

// Presses at x = 300, moves left by `by` in steps, releases there.
void dragRow(QWidget *row, int by)
{
    const int y = row->height() / 2;
    QPoint at(300, y);
    QTest::mousePress(row, Qt::LeftButton, {}, at);
    // The step's sign follows the drag's direction, so each move brings `moved` closer to `by` and
    // the loop ends exactly there.
    const int step = by < 0 ? -10 : 10;
    for (int moved = 0; moved != by;) {
        // The last step shrinks to the remainder. For by = -75 there are seven steps of -10, then
        // one of -5, ending at -75. For by = 0 the pointer never moves.
        const int next = qAbs(by - moved) < qAbs(step) ? by - moved : step;
        moved += next;
        at.rx() += next;
        QTest::mouseMove(row, at);
    }
    // The release happens at the last moved point, so the row snaps on the whole displacement, not
    // on any single step.
    QTest::mouseRelease(row, Qt::LeftButton, {}, at);
}

} // namespace

class TestWidgetKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any slot, so every widget built later gets the kit's application setup.
    void initTestCase() { VeyTheme::prepareApplication(); }

    void badgeTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<CountBadge::Form>("form");
        QTest::addColumn<QString>("text"); // empty: no text
        QTest::addColumn<bool>("shown");
        using Form = CountBadge::Form;
        // Zero and negative counts hide the badge. The Dot form shows without text for 7, but
        // still hides at 0.
        QTest::newRow("0") << 0 << Form::Capped << QString() << false;
        QTest::newRow("negative") << -3 << Form::Uncapped << QString() << false;
        QTest::newRow("1") << 1 << Form::Capped << "1" << true;
        QTest::newRow("99") << 99 << Form::Capped << "99" << true;
        // Capped turns 100 into "99+", while Uncapped keeps 150 as written.
        QTest::newRow("100 capped") << 100 << Form::Capped << "99+" << true;
        QTest::newRow("150 uncapped") << 150 << Form::Uncapped << "150" << true;
        QTest::newRow("dot") << 7 << Form::Dot << QString() << true;
        QTest::newRow("dot at 0") << 0 << Form::Dot << QString() << false;
    }
    void badgeTexts()
    {
        QFETCH(int, count);
        QFETCH(CountBadge::Form, form);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QWidget parent;
        auto *badge = new CountBadge(&parent);
        badge->setForm(form);
        badge->setCount(count);
        parent.show();
        // text() is optional; value_or maps "no text" onto the empty string the data rows use for
        // it.
        QCOMPARE(badge->text().value_or(QString()), text);
        // Read after the parent is shown, so a hidden badge must stay hidden by its own state, not
        // merely because its parent was hidden.
        QCOMPARE(badge->isVisible(), shown);
        if (shown) {
            // A pill is never narrower than it is high, and "99+" needs more room than "1".
            QVERIFY(badge->width() >= badge->height());
        }
    }

    void capWidensThePill()
    {
        CountBadge one;
        one.setCount(1);
        CountBadge many;
        many.setCount(100);
        QVERIFY(many.sizeHint().width() > one.sizeHint().width());
        // Only the width grows with the text; the pill's height does not depend on the count.
        QCOMPARE(many.sizeHint().height(), one.sizeHint().height());
    }

    void avatarLetters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        // Empty and all-blank names both fall back to "?".
        QTest::newRow("empty") << QString() << "?";
        QTest::newRow("blank") << QStringLiteral("   ") << "?";
        QTest::newRow("lower case") << QStringLiteral("bob") << "B";
        QTest::newRow("emoji first keeps both halves") << QStringLiteral("😀 party") << "😀";
        QTest::newRow("Chinese") << QStringLiteral("用户") << "用";
        QTest::newRow("leading blanks") << QStringLiteral("  éva") << "É";
        QTest::newRow("a flag whole") << QStringLiteral("🇨🇳 中国") << "🇨🇳";
        QTest::newRow("a joined family whole")
            << QStringLiteral("👨‍👩‍👧 家") << QStringLiteral("👨‍👩‍👧");
        QTest::newRow("an accent decomposed") << QStringLiteral("e\u0301va") << "E\u0301";
    }
    void avatarLetters()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        // Each avatar is built on the process-wide picture loader.
        Avatar avatar(MediaPictureLoader::process());
        avatar.setName(name);
        QCOMPARE(avatar.letter(), letter);
    }

    void avatarSizeAndBusy()
    {
        Avatar avatar(MediaPictureLoader::process());
        avatar.setDiameter(48);
        QCOMPARE(avatar.sizeHint(), QSize(48, 48));
        auto *badge = new CountBadge;
        badge->setCount(3);
        // Setting a corner badge reparents it to the avatar and places it entirely inside the
        // avatar's rect.
        avatar.setCornerBadge(badge);
        QCOMPARE(badge->parentWidget(), &avatar);
        QVERIFY(avatar.rect().contains(badge->geometry()));
        avatar.setBusy(true, QStringLiteral("上传中"));
        QVERIFY(avatar.isBusy());
        // The busy state is checked through a child widget named "spinner" that must be visible
        // within the avatar.
        VEYRA_CHILD(spinner, QWidget, &avatar, QStringLiteral("spinner"));
        QVERIFY(spinner->isVisibleTo(&avatar));
    }

    void swipeSnapping_data()
    {
        QTest::addColumn<int>("by");
        QTest::addColumn<double>("offset");
        // With both actions open the offset is -150, so half is 75. A drag of exactly 75 still
        // closes, and 76 opens fully. A drag to the right stays at 0.
        QTest::newRow("short drag closes") << -60 << 0.0;
        QTest::newRow("exactly half closes") << -75 << 0.0;
        QTest::newRow("past half opens") << -76 << -150.0;
        QTest::newRow("far drag opens") << -260 << -150.0;
        QTest::newRow("drag right stays closed") << 80 << 0.0;
    }
    void swipeSnapping()
    {
        QFETCH(int, by);
        QFETCH(double, offset);
        auto row = conversationRow();
        QSignalSpy clicked(row.get(), &SwipeActionRow::clicked);
        dragRow(row.get(), by);
        QCOMPARE(row->dragOffset(), offset);
        // The content widget is moved to the rounded offset, so its x follows dragOffset.
        QCOMPARE(row->content()->x(), qRound(offset));
        // No drag in these rows counts as a click.
        QCOMPARE(clicked.size(), 0);
    }

    void swipeOffsetStaysInRangeWhileDragging()
    {
        auto row = conversationRow();
        QList<double> offsets;
        // Every offset emitted during the drag is recorded. A drag of -300, twice the open width,
        // must still report only values in [-150, 0].
        connect(row.get(), &SwipeActionRow::dragOffsetChanged, this,
            [&](double offset) { offsets.append(offset); });
        dragRow(row.get(), -300);
        QVERIFY(!offsets.isEmpty());
        for (double offset : std::as_const(offsets))
            QVERIFY2(offset >= -150 && offset <= 0, qPrintable(QString::number(offset)));
    }

    void swipeTaps()
    {
        auto row = conversationRow();
        QSignalSpy clicked(row.get(), &SwipeActionRow::clicked);
        // A tap at x = 100 on the closed row is an ordinary click.
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(clicked.size(), 1);

        dragRow(row.get(), -100);
        QCOMPARE(row->dragOffset(), -150.0);
        // A tap on the open row only closes it.
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(row->dragOffset(), 0.0);
        QCOMPARE(clicked.size(), 1);

        // The row is reopened, then the "hide" action's own widget is tapped. That emits index 1
        // and closes the row again.
        dragRow(row.get(), -100);
        QSignalSpy triggered(row.get(), &SwipeActionRow::actionTriggered);
        auto *hide = row->findChild<QWidget *>(QStringLiteral("hide"));
        QVERIFY(hide->isVisible());
        QTest::mouseClick(hide, Qt::LeftButton);
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(triggered.first().first().toInt(), 1);
        QCOMPARE(row->dragOffset(), 0.0);
    }

    void longPressByHoldAndRightClick()
    {
        // The fake clock makes the hold threshold exact: nothing fires at 499 ms, and one signal
        // fires at 500 ms.
        test::FakeClock clock;
        QPushButton target(QStringLiteral("row"));
        target.resize(200, 40);
        target.show();
        LongPress press(&target, &clock);
        QSignalSpy triggered(&press, &LongPress::triggered);
        QSignalSpy clicked(&target, &QPushButton::clicked);

        QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(20, 10));
        clock.advance(499ms);
        QCOMPARE(triggered.size(), 0);
        clock.advance(1ms);
        QCOMPARE(triggered.size(), 1);
        // The signal carries the point where the press began.
        QCOMPARE(triggered.first().first().toPoint(), QPoint(20, 10));
        QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(clicked.size(), 0); // the release of a long press is no click

        // A short press is a click, not a long press.
        QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(20, 10));
        clock.advance(200ms);
        QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(20, 10));
        // The clock is advanced past the threshold after the release to show that no late long
        // press fires.
        clock.advance(1s);
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(clicked.size(), 1);

        // Moving away while holding is a drag, not a long press.
        QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(20, 10));
        // Moving 40 px while holding cancels the pending long press, even after holding for 1 s.
        QTest::mouseMove(&target, QPoint(60, 10));
        clock.advance(1s);
        QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(60, 10));
        QCOMPARE(triggered.size(), 1);

        // A right click triggers at once, without the clock, at its own point.
        QTest::mouseClick(&target, Qt::RightButton, {}, QPoint(50, 20));
        QCOMPARE(triggered.size(), 2);
        QCOMPARE(triggered.last().first().toPoint(), QPoint(50, 20));
    }

    void pullToRefresh()
    {
        // Fifty rows make the list scrollable, so the wheel test can start away from the top.
        auto *list = new QListWidget;
        for (int i = 0; i < 50; ++i)
            list->addItem(QStringLiteral("row %1").arg(i));
        PullToRefresh pull(list);
        pull.resize(300, 400);
        pull.show();
        int calls = 0;
        bool release = false;
        // The refresher counts its calls and polls `release` every 5 ms on the real clock. The
        // refresh stays in progress until the test flips the flag.
        pull.setRefresher([&]() -> QCoro::Task<> {
            ++calls;
            while (!release)
                co_await Clock::system().sleep(5ms);
        });
        QSignalSpy finished(&pull, &PullToRefresh::refreshFinished);

        pull.refresh();
        QVERIFY(pull.isRefreshing());
        VEYRA_CHILD(spinner, QWidget, &pull, QStringLiteral("spinner"));
        QVERIFY(spinner->isVisible());
        pull.refresh(); // one at a time
        QCOMPARE(calls, 1);
        release = true;
        // waitUntil keeps events running, letting the coroutine see `release` and finish.
        QVERIFY(test::waitUntil([&] { return finished.size() == 1; }));
        QVERIFY(!pull.isRefreshing());
        QVERIFY(!spinner->isVisible());

        // Turning the wheel up at the top pulls; below the top it only scrolls.
        list->verticalScrollBar()->setValue(10);
        QWheelEvent away(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), {},
            QPoint(0, 360), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &away);
        QCOMPARE(calls, 1);
        list->verticalScrollBar()->setValue(0);
        release = false;
        // At the top, three upward notches of 120 are enough to start the second refresh.
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent up(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), {},
                QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &up);
        }
        QCOMPARE(calls, 2);
        release = true;
        QVERIFY(test::waitUntil([&] { return finished.size() == 2; }));
    }

    void busyButtonTakesNoPress()
    {
        SpinnerButton button(QStringLiteral("保存"));
        button.show();
        QSignalSpy clicked(&button, &QPushButton::clicked);
        // Busy disables the button, so the click is dropped. Clearing busy enables it again.
        button.setBusy(true);
        QVERIFY(!button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 0);
        button.setBusy(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    void settingsRowTogglesItsSwitch()
    {
        SettingsRow row(QStringLiteral("深色模式"), SettingsRow::Trailing::Switch);
        row.resize(360, 60);
        row.show();
        QSignalSpy toggled(&row, &SettingsRow::toggled);
        // A click on the row's body at (40, 30), not on the switch itself, toggles it.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(40, 30));
        QVERIFY(row.isChecked());
        QCOMPARE(toggled.size(), 1);
        // A disabled row keeps its checked state and emits nothing.
        row.setEnabled(false);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(40, 30));
        QVERIFY(row.isChecked());
        QCOMPARE(toggled.size(), 1);
    }

    void chipSelection()
    {
        ChipRow single(ChipRow::Mode::SingleChoice);
        single.setChips({ QStringLiteral("全部"), QStringLiteral("未读"), QStringLiteral("群聊") });
        QSignalSpy changed(&single, &ChipRow::selectionChanged);
        // In single choice, clicking index 2 after 1 leaves only 2 checked, and each click emits
        // one selectionChanged.
        single.chip(1)->click();
        single.chip(2)->click();
        QCOMPARE(single.checkedIndexes(), QList<int> { 2 });
        QCOMPARE(changed.size(), 2);

        ChipRow tags(ChipRow::Mode::Tags);
        tags.setChips({ QStringLiteral("产品"), QStringLiteral("设计") });
        // In Tags mode a click does not check the chip.
        tags.chip(0)->click();
        QVERIFY(tags.checkedIndexes().isEmpty());
        // Tags wrap: a narrow row needs more height than a wide one.
        QVERIFY(tags.heightForWidth(30) > tags.heightForWidth(1000));
    }

    void searchFieldSubmitsOnEnter()
    {
        SearchField field(QStringLiteral("搜索"));
        field.show();
        QSignalSpy submitted(&field, &SearchField::submitted);
        // Keys go to the inner editor. Return then emits submitted with the typed text.
        QTest::keyClicks(field.editor(), QStringLiteral("alice"));
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.first().first().toString(), QStringLiteral("alice"));
        field.setTrailingButton(QStringLiteral("取消"));
        QVERIFY(field.trailingButton()->isVisible());
        // The busy state hides the trailing button.
        field.setBusy(true);
        QVERIFY(!field.trailingButton()->isVisible());
    }

    void piecesFollowThemeAndTextScale()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *header = new SectionHeader(QStringLiteral("通知设置"));
        auto *row = new SettingsRow(QStringLiteral("消息通知"), SettingsRow::Trailing::Switch);
        auto *badge = new CountBadge;
        badge->setCount(100);
        layout->addWidget(header);
        layout->addWidget(row);
        layout->addWidget(badge);
        // The light theme at scale 1.0 is the baseline. Title size and badge height are recorded
        // so the dark theme at 1.3 can be compared against them.
        VeyTheme::apply(&page, themeOf(Brightness::Light), 1.0);
        page.show();
        // The title label is found by its object name inside the row.
        auto *title = row->findChild<QLabel *>(QStringLiteral("settingsRowTitle"));
        const double lightTitleSize = title->font().pointSizeF();
        const int lightBadgeHeight = badge->height();
        QCOMPARE(
            header->palette().color(QPalette::WindowText), VeyTheme::lightPalette().secondaryText);

        // Reapplying on the same page must recolour the header and title from the dark palette and
        // enlarge both the text and the badge.
        VeyTheme::apply(&page, themeOf(Brightness::Dark), 1.3);
        QCOMPARE(
            header->palette().color(QPalette::WindowText), VeyTheme::darkPalette().secondaryText);
        QCOMPARE(title->palette().color(QPalette::WindowText), VeyTheme::darkPalette().text);
        QVERIFY(title->font().pointSizeF() > lightTitleSize);
        QVERIFY(badge->height() > lightBadgeHeight);
    }
};

VEYRA_TEST_MAIN(TestWidgetKit)
#include "tst_widget_kit.moc"
