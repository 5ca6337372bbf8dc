/*
 * Tests a keyed list model and the painted view that draws it. setRows turns a new row list into
 * precise insert, remove and move signals rather than a reset, and per-key view state follows its
 * row. The tests also cover clicks on row parts, loading in both flows, which rows get measured,
 * the scroll bar and avatar pictures. Each view test builds a ListFixture, which holds a window, a
 * ListRowModel watched by QAbstractItemModelTester, a CountingDelegate and a PaintedListView.
 * Changes tallies the model's signals, and rowsTileTheList checks the laid-out rectangles against
 * the delegate's geometry.
 */
#include "kit_window.h"
#include "support/suite.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_image_services.h"
#include "widgets/media_picture_loader.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// The avatar name and subtitle come from the key, and an empty title becomes "row " plus the key,
// so rows with the same key always carry the same content and setRows reports no dataChanged for
// them.
ListRow rowOf(const QString &key, const QString &title = {})
{
    ListRow row;
    row.key = key;
    row.avatarName = key;
    row.title = title.isEmpty() ? QStringLiteral("row ") + key : title;
    row.subtitle = QStringLiteral("subtitle of ") + key;
    return row;
}

// Makes one row per character, so "abc" gives keys a, b and c; the data rows below write whole
// list orders this way.
QList<ListRow> rowsOf(const QString &keys)
{
    QList<ListRow> rows;
    for (const QChar key : keys)
        rows.append(rowOf(QString(key)));
    return rows;
}

// Keys are decimal numbers from `from` up to from + count - 1, e.g. numbered(100, 100) gives 100
// to 199; a page of older rows is then numbered below the first key already shown.
QList<ListRow> numbered(int from, int count)
{
    QList<ListRow> rows;
    for (int i = from; i < from + count; ++i)
        rows.append(rowOf(QString::number(i)));
    return rows;
}

// inserted and removed count rows, so one rowsInserted for rows 2 to 4 adds 3; moved, changed and
// resets count signals, not rows.
struct Changes
{
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int changed = 0;
    int resets = 0;

    // The model is each connection's context object, so the lambdas are dropped with the model;
    // build this after the setup's setRows so that only the change under test is tallied.
    explicit Changes(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
            [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
            [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, model, [this] { ++moved; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model, [this] { ++changed; });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { ++resets; });
    }
};

// Counts the rows it lays out, that is the rows a view measures afresh. Given an estimate, it
// tells it for every row out of sight: far off the true height, so that a row placed by it shows.
class CountingDelegate : public ListRowDelegate
{
public:
    // Hands the base delegate the loader from MediaPictureLoader::process(), the same object
    // rowAvatarIsPaintedOnceLoaded listens on.
    CountingDelegate()
        : ListRowDelegate(MediaPictureLoader::process())
    { }

    // Mutable because layOut is const; tests reset it to 0 just before a step and then compare it,
    // so layouts done while the fixture was built are not counted.
    mutable int laidOut = 0;
    // Left empty, no estimate is offered and every row is measured by layOut.
    std::optional<int> estimate;

protected:
    // Counts the call and returns the base geometry unchanged, so counting never alters what is
    // painted.
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override
    {
        ++laidOut;
        return ListRowDelegate::layOut(index, width, place);
    }
    // Gives the same estimate for every row and width, so a row that is still estimated shows a
    // height of exactly that value.
    std::optional<int> estimatedHeight(const QModelIndex &, int, const QWidget *) const override
    {
        return estimate;
    }
};

// Every row's rectangle starts where the one above ends and is as tall as its own geometry.
bool rowsTileTheList(const PaintedListView *view, const RowDelegate &delegate)
{
    // Uses the viewport width, since that is the width the view lays rows out at; an empty model
    // passes.
    const QAbstractItemModel *model = view->model();
    const int width = view->viewport()->width();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect rect = view->visualRect(model->index(row, 0));
        if (rect.height() != delegate.geometry(model->index(row, 0), width, view).height)
            return false;
        // QRect::bottom() is top + height - 1, so a row at top 0 with height 20 ends at 19, and
        // the next row must start at 20 with no gap or overlap.
        if (row > 0 && view->visualRect(model->index(row - 1, 0)).bottom() + 1 != rect.top())
            return false;
    }
    return true;
}

// A list window with a painted list of generic rows.
struct ListFixture
{
    // Estimate, rows and delegate are all set before setModel, so the view's first layout already
    // sees every row and the estimate.
    explicit ListFixture(PaintedListView::Flow flow, const QList<ListRow> &rows,
        std::optional<int> estimate = std::nullopt)
    {
        delegate.estimate = estimate;
        model.setRows(rows);
        view = new PaintedListView(window.firstPage);
        auto *layout = new QVBoxLayout(window.firstPage);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setFlow(flow);
        view->setDelegate(&delegate);
        view->setModel(&model);
        // The resize gives the viewport a real size, and qWait(0) lets the pending layout and show
        // events run before a test reads any geometry.
        window.resize(400, 600);
        QTest::qWait(0);
    }

    // The view is created with window.firstPage as its parent, so the window owns it and the
    // fixture keeps only a pointer.
    KitWindow window;
    ListRowModel model;
    // Checks the model's consistency on each change for as long as the fixture lives, failing the
    // running test through QtTest.
    QAbstractItemModelTester tester { &model,
        QAbstractItemModelTester::FailureReportingMode::QtTest };
    CountingDelegate delegate;
    PaintedListView *view = nullptr;
};

} // namespace

// QtTest runs each private slot as a test, and cleanup after each one.
class TestLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any widget is made.
    void initTestCase() { VeyTheme::prepareApplication(); }
    // A navigator that goes resumes its waiting coroutines from the event loop.
    void cleanup() { QTest::qWait(0); }

    // before and after are key orders; the counts are what Changes should tally for the change
    // between them. In "all at once", abcdef becomes xfbya: x and y are new (2 inserted), c, d and
    // e go (3 removed), and the remaining a, b, f must become f, b, a, expected as 2 move signals.
    void keyedModelReportsPreciseChanges_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");

        QTest::newRow("fill an empty list") << ""
                                            << "abcd" << 4 << 0 << 0;
        QTest::newRow("append") << "abc"
                                << "abcde" << 2 << 0 << 0;
        QTest::newRow("prepend older rows") << "cde"
                                            << "abcde" << 2 << 0 << 0;
        QTest::newRow("insert in the middle") << "ae"
                                              << "abcde" << 3 << 0 << 0;
        QTest::newRow("remove scattered rows") << "abcdef"
                                               << "bdf" << 0 << 3 << 0;
        QTest::newRow("move one to the top") << "abcd"
                                             << "dabc" << 0 << 0 << 1;
        QTest::newRow("reverse") << "abcd"
                                 << "dcba" << 0 << 0 << 3;
        QTest::newRow("all at once") << "abcdef"
                                     << "xfbya" << 2 << 3 << 2;
        QTest::newRow("clear") << "abc"
                               << "" << 0 << 3 << 0;
    }
    // Besides the tallies, checks that keys(), rowOf and RowRole agree on the new order, and that
    // there is neither a reset nor a dataChanged.
    void keyedModelReportsPreciseChanges()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        ListRowModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(before));
        Changes changes(&model);
        model.setRows(rowsOf(after));
        QStringList keys;
        for (const QChar key : after)
            keys.append(QString(key));
        QCOMPARE(model.keys(), keys);
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(model.rowOf(keys[i]), i);
            QCOMPARE(model.index(i).data(KeyedListModel::RowRole).value<ListRow>().key, keys[i]);
        }
        QCOMPARE(changes.inserted, inserted);
        QCOMPARE(changes.removed, removed);
        QCOMPARE(changes.moved, moved);
        QCOMPARE(changes.changed, 0);
        QCOMPARE(changes.resets, 0);
    }

    // upsert on a present key changes that row in place with a single dataChanged at row 1, and
    // the display text is the title; on a new key it inserts, here at the end, giving b, c, z
    // after a is removed.
    void changedRowIsReportedInPlace()
    {
        ListRowModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(QStringLiteral("abc")));
        Changes changes(&model);
        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
        model.upsert(rowOf(QStringLiteral("b"), QStringLiteral("renamed")));
        QCOMPARE(dataChanged.size(), 1);
        QCOMPARE(dataChanged[0][0].toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("renamed"));
        model.upsert(rowOf(QStringLiteral("z")));
        model.removeKey(QStringLiteral("a"));
        QCOMPARE(model.keys(), QStringList({ "b", "c", "z" }));
        QCOMPARE(changes.inserted, 1);
        QCOMPARE(changes.removed, 1);
        QCOMPARE(changes.resets, 0);
        // A key no longer present maps to row -1.
        QCOMPARE(model.rowOf(QStringLiteral("a")), -1);
    }

    // State is set by key, not row, so after the reorder to dcab, b (now row 3) keeps its 150
    // offset; a key with no state reads 0.0.
    void viewStateStaysWithItsRowAcrossAReorder()
    {
        ListRowModel model;
        model.setRows(rowsOf(QStringLiteral("abcd")));
        KeyedViewState state;
        state.setModel(&model);
        state.setSwipeOffset(QStringLiteral("b"), 150);
        state.setSelected(QStringLiteral("c"), true);
        state.setPressed(QStringLiteral("d"));

        model.setRows(rowsOf(QStringLiteral("dcab")));
        QCOMPARE(model.rowOf(QStringLiteral("b")), 3);
        QCOMPARE(state.swipeOffset(QStringLiteral("b")), 150.0);
        QCOMPARE(state.swipeOffset(QStringLiteral("a")), 0.0);
        QVERIFY(state.isSelected(QStringLiteral("c")));
        QVERIFY(state.isPressed(QStringLiteral("d")));

        // A row that leaves takes its state along; one that comes back starts at rest.
        model.setRows(rowsOf(QStringLiteral("dca")));
        // b left in the previous setRows, so it returns with no offset.
        model.setRows(rowsOf(QStringLiteral("dcab")));
        QCOMPARE(state.swipeOffset(QStringLiteral("b")), 0.0);
        // Emptying the model drops every selection and the pressed row.
        model.setRows({});
        QVERIFY(state.selected().isEmpty());
        QVERIFY(!state.isPressed(QStringLiteral("d")));
    }

    // target names the spot clicked in row b; expected is the signal that should follow, "part:"
    // for partClicked and "row:" plus the key for rowClicked.
    void rowPartsAreHitWhereTheyArePainted_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("avatar") << "avatar"
                                << "part:avatar";
        QTest::newRow("first action") << "action0"
                                      << "part:action:call";
        QTest::newRow("second action") << "action1"
                                       << "part:action:more";
        QTest::newRow("switch") << "switch"
                                << "part:switch";
        QTest::newRow("title") << "title"
                               << "row:b";
    }
    void rowPartsAreHitWhereTheyArePainted()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QList<ListRow> rows = rowsOf(QStringLiteral("abc"));
        // Two actions, a switch, a time and a badge give row b many parts, so parts lying close
        // together are tried.
        rows[1].actions = { { QStringLiteral("call"), KitIcon::ChatBubble },
            { QStringLiteral("more"), KitIcon::MoreHorizontal } };
        rows[1].trailing = ListRow::Trailing::Switch;
        rows[1].time = QStringLiteral("12:30");
        rows[1].badge = 7;
        ListFixture list(PaintedListView::Flow::TopDown, rows);
        const QModelIndex index = list.model.index(1);
        const QRect row = list.view->visualRect(index);
        QVERIFY(row.isValid());
        const RowGeometry &geometry = list.delegate.geometry(index, row.width(), list.view);
        QPoint point;
        // Returns the rectangle of the nth part of a kind (seen++ == nth skips the earlier ones),
        // or an empty QRect when there is none.
        const auto partRect = [&](RowPart::Kind kind, int nth) {
            int seen = 0;
            for (const RowPart &part : geometry.parts) {
                if (part.kind == kind && seen++ == nth)
                    return part.rect;
            }
            return QRect();
        };
        // Part rectangles are in row coordinates; the title spot is 30 px right of the avatar at
        // the row's vertical middle.
        if (target == QLatin1String("avatar"))
            point = partRect(RowPart::Kind::Avatar, 0).center();
        else if (target == QLatin1String("action0"))
            point = partRect(RowPart::Kind::Action, 0).center();
        else if (target == QLatin1String("action1"))
            point = partRect(RowPart::Kind::Action, 1).center();
        else if (target == QLatin1String("switch"))
            point = partRect(RowPart::Kind::Switch, 0).center();
        else
            point = QPoint(partRect(RowPart::Kind::Avatar, 0).right() + 30, row.height() / 2);
        // A missing part gives the centre of an empty QRect, which is (0, 0), so this check fails
        // the test instead of clicking the row's corner.
        QVERIFY(!point.isNull());
        // The parts do not overlap: each point hits one of them only.
        int hits = 0;
        for (const RowPart &part : geometry.parts)
            hits += part.rect.contains(point);
        QVERIFY(hits <= 1);

        QString heard;
        // heard keeps the last signal; an action reports its id, "call" or "more".
        QObject::connect(list.view, &PaintedListView::partClicked, list.view,
            [&](const QModelIndex &, const RowPart &part) {
                heard = QStringLiteral("part:")
                    + (part.kind == RowPart::Kind::Avatar ? QStringLiteral("avatar")
                            : part.kind == RowPart::Kind::Switch
                            ? QStringLiteral("switch")
                            : QStringLiteral("action:") + part.id);
            });
        QObject::connect(
            list.view, &PaintedListView::rowClicked, list.view, [&](const QModelIndex &clicked) {
                heard = QStringLiteral("row:") + clicked.data(KeyedListModel::KeyRole).toString();
            });
        // row.topLeft() moves the point from row to viewport coordinates.
        QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, row.topLeft() + point);
        QCOMPARE(heard, expected);
    }

    // The history: opened at its end, older rows come when the loader row heading it scrolls
    // into view, once until the load is over, and the rows on screen stay where they are when
    // the older ones are put in above them.
    void reversedListAsksForOlderRowsOnceAndHoldsStill_data()
    {
        QTest::addColumn<int>("estimate"); // none when 0
        QTest::newRow("measured rows") << 0;
        QTest::newRow("estimated rows") << 20;
    }
    // setHasMore(true) puts the loader row above the first row; opening at the bottom leaves it
    // out of sight, so no request is made before scrolling.
    void reversedListAsksForOlderRowsOnceAndHoldsStill()
    {
        QFETCH(int, estimate);
        ListFixture list(PaintedListView::Flow::BottomUp, numbered(100, 100),
            estimate > 0 ? std::optional<int>(estimate) : std::nullopt);
        PaintedListView *view = list.view;
        view->setHasMore(true);
        QSignalSpy asked(view, &PaintedListView::moreRequested);
        QVERIFY(view->isAtBottom());
        QCOMPARE(view->firstVisibleIndex().isValid(), true);
        QTest::qWait(0);
        QCOMPARE(asked.size(), 0);

        view->scrollToTop();
        QTRY_COMPARE(asked.size(), 1);
        QVERIFY(view->isLoading());
        // Scrolling about while the loader stays in view asks nothing more.
        view->verticalScrollBar()->setValue(10);
        view->verticalScrollBar()->setValue(0);
        QTest::qWait(0);
        QCOMPARE(asked.size(), 1);

        // The first visible row's key and top are taken before the prepend, to show the view holds
        // still.
        const QModelIndex first = view->firstVisibleIndex();
        const QString firstKey = first.data(KeyedListModel::KeyRole).toString();
        const int firstTop = view->visualRect(first).top();
        list.model.prepend(numbered(50, 50));
        view->finishLoading();
        // The older rows fill the place of the loader above it.
        const QModelIndex after = list.model.index(list.model.rowOf(firstKey));
        // 50 older rows now stand ahead of it, so the same key moves from row 0 to row 50 while
        // keeping its top on screen.
        QCOMPARE(after.row(), 50);
        QCOMPARE(view->visualRect(after).top(), firstTop);
        QTest::qWait(0);
        QCOMPARE(asked.size(), 1);

        // Back at the top after the load: the loader asks again.
        view->scrollToTop();
        QTRY_COMPARE(asked.size(), 2);
    }

    // A page of older rows costs what the page holds: only the rows that arrive or change are
    // measured, however long the list already is, and the others move to make room.
    void onlyRowsThatArriveOrChangeAreMeasured()
    {
        // 2000 rows, keys 1000 to 2999, so a full relayout would be far above the counts checked.
        ListFixture list(PaintedListView::Flow::BottomUp, numbered(1000, 2000));
        PaintedListView *view = list.view;
        view->setHasMore(true);

        list.delegate.laidOut = 0;
        list.model.prepend(numbered(950, 50));
        // Prepending 50 lays out 50 rows, and appending one more makes 51, because the rows
        // already there are only moved.
        QCOMPARE(list.delegate.laidOut, 50);
        list.model.append(numbered(3000, 1));
        QCOMPARE(list.delegate.laidOut, 51);
        QVERIFY(rowsTileTheList(view, list.delegate));

        list.delegate.laidOut = 0;
        // A removal measures nothing; the rows below close the gap.
        list.model.removeKey(QStringLiteral("1500"));
        QCOMPARE(list.delegate.laidOut, 0);
        QVERIFY(rowsTileTheList(view, list.delegate));

        // A row that loses its picture and its second line shrinks; the rows below move up.
        QList<ListRow> rows = list.model.rows();
        const int before = view->visualRect(list.model.index(10)).height();
        rows[10].leading = ListRow::Leading::None;
        rows[10].subtitle.clear();
        // Same keys with one changed row: only row 10 is laid out again (laidOut goes 0 to 1), and
        // it shrinks.
        list.model.setRows(rows);
        QCOMPARE(list.delegate.laidOut, 1);
        QVERIFY(view->visualRect(list.model.index(10)).height() < before);
        QVERIFY(rowsTileTheList(view, list.delegate));
    }

    // Rows the delegate estimates are measured only within a view's height of the view: a page of
    // them far above costs no layout, nor does a change there. Scrolling through the list moves
    // what is on screen by exactly the scroll, however far off the estimates above it were, and
    // at the top every row stands where its own height puts it.
    void estimatedRowsAreMeasuredAsTheyComeNear()
    {
        // 300 rows, each estimated at 20 px; the view opens at the bottom, so the last row is
        // measured and taller than 20 while row 0, far above, still shows the estimate.
        ListFixture list(PaintedListView::Flow::BottomUp, numbered(1000, 300), 20);
        PaintedListView *view = list.view;
        const int height = view->viewport()->height();
        QVERIFY(view->isAtBottom());
        const QModelIndex last = list.model.index(list.model.rowCount() - 1);
        QCOMPARE(view->visualRect(last).bottom(), height - 1);
        QVERIFY(view->visualRect(last).height() > 20);
        QCOMPARE(view->visualRect(list.model.index(0)).height(), 20);

        list.delegate.laidOut = 0;
        list.model.prepend(numbered(950, 50));
        QList<ListRow> rows = list.model.rows();
        rows[5].title = QStringLiteral("renamed far above");
        list.model.setRows(rows);
        // The 50 prepended rows and the renamed row 5 are all far above the view, so none is laid
        // out and row 5 stays at 20.
        QCOMPARE(list.delegate.laidOut, 0);
        QCOMPARE(view->visualRect(list.model.index(5)).height(), 20);
        rows.last().title = QStringLiteral("renamed on screen");
        list.model.setRows(rows);
        QCOMPARE(list.delegate.laidOut, 1);
        QVERIFY(view->isAtBottom());

        QScrollBar *bar = view->verticalScrollBar();
        for (int steps = 0; bar->value() > 0; ++steps) {
            // Bounds the loop so that a scroll bar that never reaches 0 fails the test instead of
            // hanging it.
            QVERIFY(steps < 2 * list.model.rowCount());
            const QModelIndex shown = view->firstVisibleIndex();
            const int top = view->visualRect(shown).top();
            const int from = bar->value();
            // Steps up a third of the viewport, clamped at 0; e.g. height 300 and value 1000 give
            // 900, so the shown row's top must grow by exactly 100 even when rows above it get
            // measured on the way.
            bar->setValue(std::max(0, from - height / 3));
            QCOMPARE(view->visualRect(shown).top(), top + from - std::max(0, from - height / 3));
        }
        QCOMPARE(view->visualRect(list.model.index(0)).top(), 0);
        QVERIFY(rowsTileTheList(view, list.delegate));
    }

    void reversedListFollowsNewRowsAtItsEnd()
    {
        // 40 rows bottom-up open at the end; the 3 appended rows keep the view at the bottom, so
        // the point 2 px above the viewport's bottom hits row 42.
        ListFixture list(PaintedListView::Flow::BottomUp, numbered(0, 40));
        QVERIFY(list.view->isAtBottom());
        list.model.append(numbered(40, 3));
        QVERIFY(list.view->isAtBottom());
        QCOMPARE(list.view->indexAt(QPoint(5, list.view->viewport()->height() - 2)).row(), 42);

        // A reader further up is not pulled down.
        list.view->verticalScrollBar()->setValue(100);
        const QModelIndex first = list.view->firstVisibleIndex();
        const int top = list.view->visualRect(first).top();
        list.model.append(numbered(43, 3));
        QCOMPARE(list.view->firstVisibleIndex(), first);
        QCOMPARE(list.view->visualRect(first).top(), top);
    }

    // The scroll bar shows only while the rows overflow the view: rows that arrive or go bring
    // it in or take it away.
    void scrollBarShowsWhileRowsOverflow()
    {
        // Visibility changes after the view handles its events, hence QTRY; 2 rows fit, 62
        // overflow.
        ListFixture list(PaintedListView::Flow::TopDown, numbered(0, 2));
        const QScrollBar *bar = list.view->verticalScrollBar();
        QTRY_VERIFY(!bar->isVisible());
        list.model.append(numbered(2, 60));
        QTRY_VERIFY(bar->isVisible());
        list.model.setRows(numbered(0, 2));
        QTRY_VERIFY(!bar->isVisible());
    }

    void shortReversedListSitsAtTheBottom()
    {
        // A bottom-up list shorter than the view is pushed down: its last row ends on the
        // viewport's bottom pixel, not near the top.
        ListFixture list(PaintedListView::Flow::BottomUp, numbered(0, 2));
        const QRect last = list.view->visualRect(list.model.index(1));
        QCOMPARE(last.bottom(), list.view->viewport()->height() - 1);
    }

    // A row's avatar picture comes through the picture loader and is painted once it arrives.
    void rowAvatarIsPaintedOnceLoaded()
    {
        // Writes a solid 96x96 picture and makes cachedFile return its path for any address, so
        // the loader reads this file; the default services are put back at the end.
        QTemporaryDir folder;
        QImage picture(96, 96, QImage::Format_RGB32);
        picture.fill(QColor(0xFF204080));
        const QString path = folder.filePath(QStringLiteral("avatar.png"));
        picture.save(path);
        MediaImageServices::process().cachedFile
            = [path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
        QList<ListRow> rows = rowsOf(QStringLiteral("a"));
        rows[0].avatarUrl = QStringLiteral("files/avatar.png");
        // Listening before the list exists: the list's first paint asks for the picture, and the
        // answer can come while the fixture still turns the event loop.
        QSignalSpy ready(&MediaPictureLoader::process(), &MediaPictureLoader::pictureReady);
        ListFixture list(PaintedListView::Flow::TopDown, rows);
        const QModelIndex index = list.model.index(0);
        const QRect row = list.view->visualRect(index);
        // parts[0] is taken to be the avatar; its centre is where the picture's colour is sampled.
        const QRect avatar = list.delegate.geometry(index, row.width(), list.view).parts[0].rect;
        // The picture is read and decoded on worker threads, which a busy machine starts late.
        QTRY_VERIFY_WITH_TIMEOUT(
            ready.size() >= 1 ||
                [&] {
                    // Repainting on each try gives the delegate a chance to ask for the picture;
                    // the lambda returns false, so only the ready signal ends the wait, or the 30
                    // s timeout.
                    list.view->viewport()->repaint();
                    return false;
                }(),
            30000);
        const QImage shown = list.view->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(row.topLeft() + avatar.center()), QColor(0xFF204080));
        MediaImageServices::process() = MediaImageServices {};
    }

    void feedAsksForMoreAtItsEnd()
    {
        // TopDown puts the loader after the last row, so only scrolling to the bottom brings a
        // request.
        ListFixture list(PaintedListView::Flow::TopDown, numbered(0, 60));
        list.view->setHasMore(true);
        QSignalSpy asked(list.view, &PaintedListView::moreRequested);
        QTest::qWait(0);
        QCOMPARE(asked.size(), 0);
        list.view->scrollToBottom();
        QTRY_COMPARE(asked.size(), 1);
        // After the new page and finishLoading no request follows until the bottom is reached
        // again.
        list.model.append(numbered(60, 60));
        list.view->finishLoading();
        QTest::qWait(0);
        QCOMPARE(asked.size(), 1);
        list.view->scrollToBottom();
        QTRY_COMPARE(asked.size(), 2);
        list.view->finishLoading();
        // With nothing more to load, the child named listLoader is hidden.
        list.view->setHasMore(false);
        QVERIFY(!list.view->findChild<QWidget *>(QStringLiteral("listLoader"))->isVisible());
    }
};

VEYRA_TEST_MAIN(TestLists)
#include "tst_lists.moc"
