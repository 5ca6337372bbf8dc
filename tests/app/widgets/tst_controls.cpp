/*
 * Drives each kit control through mouse and key events or direct calls, then checks the state,
 * signals and answers that result. Tests whose control opens a dialog or menu build a KitWindow so
 * the overlay has a navigator to sit on, then await the coroutine the control returns to read its
 * answer. The image services are process-wide: one test replaces their cached-file lookup, and
 * cleanup resets them after every test. The two helpers find a named child with a warning when it
 * is missing, and perform a press, one move and a release as a drag.
 */
#include "kit_window.h"
#include "support/await.h"
#include "support/suite.h"
#include "theme/kit_metrics.h"
#include "widgets/app_bar.h"
#include "widgets/chip_row.h"
#include "widgets/controls/checkbox_row.h"
#include "widgets/controls/chip_scroller.h"
#include "widgets/controls/date_range_picker.h"
#include "widgets/controls/picture_pager.h"
#include "widgets/controls/popup_menu.h"
#include "widgets/controls/segmented_control.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/controls/value_slider.h"
#include "widgets/kit_icons.h"
#include "widgets/media_image_services.h"
#include "widgets/overlay_layer.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;

namespace {

// A missing child gives null with a warning naming it, so the failing lookup shows in the test
// log.
template<typename T> T *child(QWidget *parent, const QString &name)
{
    auto *found = parent->findChild<T *>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// Only one move event is sent, built by hand with the left button held, so the control sees a
// press, a single jump to the end point and a release.
void drag(QWidget *target, QPoint from, QPoint to)
{
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    // The global position is mapped from the target, so a receiver that reads global coordinates
    // sees the same point.
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }
    void cleanup()
    {
        // Reset to a default-built value so a lookup replaced in one test does not reach the next.
        MediaImageServices::process() = MediaImageServices {};
        // A navigator that goes resumes its waiting coroutines from the event loop.
        QTest::qWait(0);
    }

    // Each icon is painted black into a transparent 32×32 image and must ink more than 20 pixels;
    // the failure message names the icon's number.
    void everyIconIsDrawn()
    {
        QSet<QByteArray> drawings;
        for (KitIcon icon : allKitIcons()) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintKitIcon(painter, icon, QRectF(0, 0, 32, 32), Qt::black);
            painter.end();
            int inked = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    inked += qAlpha(image.pixel(x, y)) > 0;
            QVERIFY2(inked > 20, qPrintable(QString::number(int(icon))));
            // The raw pixel bytes go into a set, so two icons drawn alike collapse into one entry
            // and make the size check below fail.
            drawings.insert(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        // No two icons look the same.
        QCOMPARE(drawings.size(), allKitIcons().size());
    }

    // An action given an explicit colour keeps it when the theme switches to dark, while an action
    // without one follows the theme.
    void appBarKeepsAnExplicitActionColourAcrossThemes()
    {
        KitWindow window;
        auto *bar = new AppBar(QStringLiteral("标题"), AppBar::Leading::None, window.firstPage);
        const QColor amber(0xFFF59E0B);
        QToolButton *muted = bar->addAction(
            KitIcon::BellOff, QStringLiteral("muted"), QStringLiteral("muted"), amber);
        QToolButton *plain
            = bar->addAction(KitIcon::Search, QStringLiteral("search"), QStringLiteral("search"));
        QToolButton *text = bar->addTextAction(QStringLiteral("删除"), QStringLiteral("delete"));
        bar->show();
        // Despite its name, it returns the colour of the first fully opaque pixel in row order,
        // and an invalid colour when there is none.
        const auto centreColour = [](QToolButton *button) {
            const QImage image = button->icon().pixmap(QSize(24, 24), 1.0).toImage();
            QColor inked;
            for (int y = 0; y < image.height() && !inked.isValid(); ++y)
                for (int x = 0; x < image.width() && !inked.isValid(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        inked = image.pixelColor(x, y);
            return inked;
        };
        QCOMPARE(centreColour(muted), amber);
        const QColor lightPlain = centreColour(plain);
        VeyTheme::apply(&window, VeyTheme::_buildDarkTheme(QString(), 1.5), 1.0);
        QCOMPARE(centreColour(muted), amber);
        QVERIFY(centreColour(plain) != lightPlain);
        QCOMPARE(text->text(), QStringLiteral("删除"));
        // A text action takes the theme's primary colour as its button text.
        QCOMPARE(text->palette().color(QPalette::ButtonText), VeyTheme::of(bar)->palette.primary);
    }

    void tabsSwitchByPressAndBySwipe()
    {
        KitWindow window;
        auto *tabs = new TabPages(window.firstPage);
        for (int i = 0; i < 3; ++i)
            tabs->addPage(new QLabel(QString::number(i)), QStringLiteral("tab %1").arg(i));
        tabs->resize(600, 400);
        tabs->show();
        // The badge is set before switching, and the check below shows it stays on tab 2 after
        // that tab becomes current.
        tabs->tabBar()->setBadge(2, 5);
        QSignalSpy changed(tabs, &TabPages::currentChanged);
        QCOMPARE(tabs->currentIndex(), 0);
        QTest::mouseClick(child<TabButton>(tabs, QStringLiteral("tab2")), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(tabs->tabBar()->tab(2)->badge(), 5);
        QWidget *page = tabs->page(2);
        // A right-to-left drag of 400 pixels on the last page asks for the next page, and there is
        // none, so the index stays 2.
        drag(page, QPoint(500, 200), QPoint(100, 210));
        QCOMPARE(tabs->currentIndex(), 2); // nothing after the last
        // The opposite swipe goes back one page, to 1.
        drag(page, QPoint(100, 200), QPoint(500, 210));
        QCOMPARE(tabs->currentIndex(), 1);
        // A short or mostly upright drag is no swipe.
        drag(tabs->page(1), QPoint(300, 100), QPoint(250, 300));
        QCOMPARE(tabs->currentIndex(), 1);
        // Two changes in all: the press to tab 2 and the swipe back to 1.
        QCOMPARE(changed.size(), 2);
    }

    void segmentPressIsReportedAlsoWhenCurrent()
    {
        SegmentedControl control({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
        control.show();
        QSignalSpy pressed(&control, &SegmentedControl::segmentPressed);
        // Segment 0 is already current, yet its press is still reported, which gives two signals
        // in all.
        QTest::mouseClick(control.segment(0), Qt::LeftButton);
        QTest::mouseClick(control.segment(2), Qt::LeftButton);
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(pressed[1][0].toInt(), 2);
        // The owner decides what is highlighted.
        QCOMPARE(control.currentIndex(), 0);
        control.setCurrentIndex(2);
        QCOMPARE(control.currentIndex(), 2);
    }

    // In single choice, pressing the checked chip again keeps it checked, yet it still reports the
    // press.
    void chipScrollerChoosesTogglesAndRemoves()
    {
        ChipScroller single(ChipScroller::Mode::SingleChoice);
        single.setChips({ QStringLiteral("全部"), QStringLiteral("文件"), QStringLiteral("链接") });
        single.show();
        QSignalSpy pressed(&single, &ChipScroller::chipPressed);
        QTest::mouseClick(single.chip(1), Qt::LeftButton);
        QTest::mouseClick(single.chip(1), Qt::LeftButton);
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(single.checkedIndexes(), QList<int> { 1 });
        QTest::mouseClick(single.chip(2), Qt::LeftButton);
        QCOMPARE(single.checkedIndexes(), QList<int> { 2 });

        ChipScroller tags(ChipScroller::Mode::MultipleChoice);
        tags.setRemovable(true);
        tags.setChips({ QStringLiteral("家人"), QStringLiteral("同事"), QStringLiteral("同学") });
        tags.show();
        QSignalSpy removed(&tags, &ChipScroller::removeRequested);
        // Each press lands 8 pixels in at mid-height, away from the close mark, so it toggles
        // instead of removing.
        QTest::mouseClick(tags.chip(0), Qt::LeftButton, {}, QPoint(8, tags.chip(0)->height() / 2));
        QTest::mouseClick(tags.chip(2), Qt::LeftButton, {}, QPoint(8, tags.chip(2)->height() / 2));
        QCOMPARE(tags.checkedIndexes(), QList<int>({ 0, 2 }));
        QTest::mouseClick(tags.chip(0), Qt::LeftButton, {}, QPoint(8, tags.chip(0)->height() / 2));
        QCOMPARE(tags.checkedIndexes(), QList<int> { 2 });
        // A press on the close mark only asks for removal of index 1; the chip is not removed and
        // the checked set stays {2}.
        QTest::mouseClick(tags.chip(1), Qt::LeftButton, {}, tags.chip(1)->closeRect().center());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][0].toInt(), 1);
        QCOMPARE(tags.checkedIndexes(), QList<int> { 2 });
    }

    void sliderMapsItsStepsToRealValues()
    {
        // The range 0 to 1 is cut into 100 steps, so 0.42 maps to step 42 and one step is 0.01.
        ValueSlider slider(0.0, 1.0, 100);
        QSignalSpy moved(&slider, &ValueSlider::realValueChanged);
        slider.setRealValue(0.42);
        QCOMPARE(slider.value(), 42);
        QCOMPARE(moved.size(), 1);
        QVERIFY(qFuzzyCompare(moved[0][0].toDouble(), 0.42));
        // 7 lies outside the range and is clamped to 1.0, step 100.
        slider.setRealValue(7);
        QCOMPARE(slider.realValue(), 1.0);
        slider.setFocus();
        // One Left key moves down one step from 100 to 99, that is 0.99.
        QTest::keyClick(&slider, Qt::Key_Left);
        QVERIFY(qFuzzyCompare(slider.realValue(), 0.99));
    }

    void checkboxRowTogglesOnAClickAnywhere()
    {
        CheckboxRow row(QStringLiteral("全选"));
        row.resize(300, 56);
        row.show();
        QSignalSpy toggled(&row, &CheckboxRow::toggled);
        // Clicks on the row's empty area, its title and its box each toggle, giving three toggles;
        // after disabling, a click leaves it checked.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(250, 28));
        QVERIFY(row.isChecked());
        QTest::mouseClick(child<QLabel>(&row, QStringLiteral("checkboxRowTitle")), Qt::LeftButton);
        QVERIFY(!row.isChecked());
        QTest::mouseClick(row.checkBox(), Qt::LeftButton);
        QVERIFY(row.isChecked());
        QCOMPARE(toggled.size(), 3);
        row.setEnabled(false);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(250, 28));
        QVERIFY(row.isChecked());
    }

    void dateRangeIsPickedInEitherOrderWithinBounds()
    {
        const QDate first(2026, 1, 1);
        const QDate last(2026, 3, 31);
        DateRangePicker picker(first, last);
        QVERIFY(!picker.range());
        // The later day pressed first still gives a range ordered 5 to 9.
        picker.pressDay(QDate(2026, 3, 9));
        QVERIFY(!picker.range());
        picker.pressDay(QDate(2026, 3, 5));
        QCOMPARE(picker.range(), (DateRange { QDate(2026, 3, 5), QDate(2026, 3, 9) }));
        picker.pressDay(QDate(2026, 4, 2)); // outside: ignored
        QCOMPARE(picker.range(), (DateRange { QDate(2026, 3, 5), QDate(2026, 3, 9) }));
        picker.pressDay(QDate(2026, 2, 1)); // a third press starts over
        QVERIFY(!picker.range());

        KitWindow window;
        // Even with an initial range passed in, the first press in the dialog starts a new range
        // and leaves confirm disabled until a second day completes it.
        QCoro::Task<std::optional<DateRange>> answer = DateRangePicker::pick(
            window.firstPage, first, last, DateRange { QDate(2026, 2, 2), QDate(2026, 2, 3) });
        QWidget *dialog = window.navigator->overlay()->topOverlay();
        QVERIFY(dialog);
        auto *shown = dialog->findChild<DateRangePicker *>();
        shown->pressDay(QDate(2026, 1, 10));
        auto *confirm = child<QPushButton>(dialog, QStringLiteral("confirmButton"));
        QVERIFY(!confirm->isEnabled());
        shown->pressDay(QDate(2026, 1, 12));
        QVERIFY(confirm->isEnabled());
        QTest::mouseClick(confirm, Qt::LeftButton);
        QCOMPARE(await(std::move(answer)), (DateRange { QDate(2026, 1, 10), QDate(2026, 1, 12) }));
    }

    void picturePagerZoomsWithinBoundsAndTurnsPages()
    {
        QTemporaryDir folder;
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder.filePath(QStringLiteral("wide.png"));
        image.save(path);
        // The cached-file lookup is replaced so every URL resolves to the one 400×200 image on
        // disk.
        MediaImageServices::process().cachedFile
            = [path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
        PicturePager pager(MediaPictureLoader::process());
        pager.resize(400, 400);
        pager.setUrls({ QStringLiteral("a.png"), QStringLiteral("b.png") });
        pager.show();
        QTRY_VERIFY(pager.hasPicture());
        // A zoom factor of 100 is clamped to the kit's maximum zoom.
        pager.zoomAbout(100, QPointF(200, 200));
        QCOMPARE(pager.zoom(), VeyKitMetrics::standard().pagerMaxZoom);
        // Zoomed, a drag pans and never turns the page; the picture keeps covering its edges.
        drag(&pager, QPoint(200, 200), QPoint(-2000, 200));
        QCOMPARE(pager.currentIndex(), 0);
        QCOMPARE(pager.pan().x(), -(400 * pager.zoom() - 400) / 2);
        // A tiny factor clamps the zoom back to 1.0 and the pan back to zero, after which a
        // 300-pixel swipe turns the page.
        pager.zoomAbout(0.01, QPointF(0, 0));
        QCOMPARE(pager.zoom(), 1.0);
        QCOMPARE(pager.pan(), QPointF());
        drag(&pager, QPoint(350, 200), QPoint(50, 200));
        QCOMPARE(pager.currentIndex(), 1);
        QTest::keyClick(&pager, Qt::Key_Left);
        QCOMPARE(pager.currentIndex(), 0);
    }

    void popupMenuAnswersTheChosenItem()
    {
        KitWindow window;
        QCoro::Task<std::optional<QVariant>> answer
            = PopupMenu::choose(window.firstPage, QPoint(10, 10),
                { PopupMenuItem { .value = QStringLiteral("copy"), .text = QStringLiteral("复制") },
                    PopupMenuItem { .value = QStringLiteral("delete"),
                        .text = QStringLiteral("删除"),
                        .icon = KitIcon::Delete,
                        .danger = true } });
        QMenu *menu = window.firstPage->findChild<QMenu *>(QStringLiteral("popupMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // menuItem1 is the second item, the danger one whose value is "delete".
        QAction *remove = menu->findChild<QAction *>(QStringLiteral("menuItem1"));
        QVERIFY(remove);
        remove->trigger();
        // The answer comes once the menu hides after the trigger; the menu object is deleted
        // later, which the QPointer check waits for.
        menu->hide();
        QCOMPARE(await(std::move(answer)), std::optional<QVariant>(QStringLiteral("delete")));
        // The menu goes once it closed.
        const QPointer<QMenu> gone(menu);
        QTRY_VERIFY(!gone);

        QCoro::Task<std::optional<QVariant>> closed = PopupMenu::choose(window.firstPage,
            QPoint(10, 10), { PopupMenuItem { .value = 1, .text = QStringLiteral("一") } });
        const QPointer<QMenu> second
            = window.firstPage->findChild<QMenu *>(QStringLiteral("popupMenu"));
        QTRY_VERIFY(second && second->isVisible());
        // Hiding the menu without choosing answers nullopt.
        second->hide();
        QCOMPARE(await(std::move(closed)), std::nullopt);
    }
};

VEYRA_TEST_MAIN(TestControls)
#include "tst_controls.moc"
