/*
 * Exercises a window's navigator: pushing a page returns a coroutine task that resolves with the
 * value the page is popped with, or with an empty QVariant when the page leaves the stack any
 * other way. ParentPage plays a screen that awaits its child and uses StillShown to learn, on
 * resuming, whether it is still on the stack. Further tests check how pages share the navigator
 * with ConfirmDialog overlays: a page's dialogs leave with it, dialogs opened on the navigator
 * itself stay on top, and every wait is answered with no value once the window goes.
 */
#include "kit_window.h"
#include "support/await.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/app_navigator.h"
#include "utils/err.h"
#include "widgets/confirm_dialog.h"
#include "widgets/overlay_layer.h"
#include "widgets/still_shown.h"

#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

// A screen that opens a child page and keeps what it answers, checking after the await that it
// is still shown, as every screen's coroutine must.
class ParentPage : public QWidget
{
public:
    // The trace is shared with the test, so the test can still read the outcome after the page has
    // been deleted.
    explicit ParentPage(std::shared_ptr<QString> trace)
        : m_trace(std::move(trace))
    { }

    // Pushes child onto the navigator found from this page and awaits its answer. The result is
    // kept only while shown still reports the page as shown; otherwise "gone" is written through
    // the local copy and no member is touched.
    QCoro::Task<> openChild(QWidget *child)
    {
        // Taken before the await, so on resuming it tells whether this page is still alive and on
        // the stack.
        const StillShown shown(this);
        // The coroutine's own copy: the page's member may be gone when it resumes.
        const std::shared_ptr<QString> trace = m_trace;
        const QVariant result = co_await Navigator::of(this)->push(child);
        if (!shown) {
            *trace = QStringLiteral("gone");
            co_return;
        }
        // Reached only when the page is alive and shown, so writing members is sound here.
        m_result = result;
        *m_trace = QStringLiteral("resumed");
    }

    // Public so the test can compare the delivered value; it stays invalid unless a resume finds
    // the page shown.
    QVariant m_result;

private:
    std::shared_ptr<QString> m_trace;
};

using StackChange = std::function<void(Navigator *, QWidget *pushed)>;

} // namespace

// Registered as a metatype so that a lambda can be a QTest data column.
Q_DECLARE_METATYPE(StackChange)

class TestNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test builds a KitWindow.
    void initTestCase() { VeyTheme::prepareApplication(); }
    // A navigator that goes resumes its waiting coroutines from the event loop.
    void cleanup() { QVERIFY(test::settle()); }

    // Each row is a way the pushed page can leave, the value its awaiting coroutine should get,
    // and the pages left afterwards. Of these rows, only pop(true) and pushReplacement hand a
    // value over; the rest resolve to an empty QVariant. The stack starts with window.firstPage,
    // so after one push a pop leaves 1 page and a replacement leaves 2.
    void resultReachesTheAwaitingCoroutine_data()
    {
        QTest::addColumn<StackChange>("change");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<int>("pagesLeft");

        QTest::newRow("pop with a result")
            << StackChange([](Navigator *n, QWidget *) { n->pop(true); }) << QVariant(true) << 1;
        QTest::newRow("pop without a result")
            << StackChange([](Navigator *n, QWidget *) { n->pop(); }) << QVariant() << 1;
        QTest::newRow("replaced with a result") << StackChange([](Navigator *n, QWidget *) {
            n->pushReplacement(new QWidget, QStringLiteral("handed over"));
        }) << QVariant(QStringLiteral("handed over"))
                                                << 2;
        QTest::newRow("every page removed")
            << StackChange([](Navigator *n, QWidget *) { n->pushAndRemoveAll(new QWidget); })
            << QVariant() << 1;
        // A second page is pushed so that popUntilFirst removes two pages, leaving firstPage
        // alone; its own task is held but never awaited.
        QTest::newRow("back to the first page") << StackChange([](Navigator *n, QWidget *) {
            const QCoro::Task<QVariant> unawaited = n->push(new QWidget);
            n->popUntilFirst();
        }) << QVariant() << 1;
        // replace swaps the awaited page in its slot, so two pages stay, and the replaced page's
        // wait ends with no value.
        QTest::newRow("replaced in place")
            << StackChange([](Navigator *n, QWidget *pushed) { n->replace(pushed, new QWidget); })
            << QVariant() << 2;
        // Deleting the page outside the navigator still ends its wait, with no value, and drops it
        // from the stack.
        QTest::newRow("page deleted by its owner")
            << StackChange([](Navigator *, QWidget *pushed) { delete pushed; }) << QVariant() << 1;
    }
    void resultReachesTheAwaitingCoroutine()
    {
        QFETCH(StackChange, change);
        QFETCH(QVariant, expected);
        QFETCH(int, pagesLeft);
        KitWindow window;
        Navigator *navigator = window.navigator;
        auto *page = new QWidget;

        // Before the change the pushed page must be current and visible, firstPage hidden, and
        // canPop true with two pages.
        QCoro::Task<QVariant> result = navigator->push(page);
        QCOMPARE(navigator->currentPage(), page);
        QVERIFY(page->isVisible());
        QVERIFY(!window.firstPage->isVisible());
        QVERIFY(navigator->canPop());

        // The pushed page is handed to the lambda so that rows can replace or delete it while
        // result is still pending.
        change(navigator, page);
        QCOMPARE(await(std::move(result)), expected);
        QCOMPARE(navigator->pages().size(), pagesLeft);
        // Whichever page the change left on top must be visible.
        QVERIFY(navigator->currentPage()->isVisible());
    }

    // With firstPage as the only page, pop refuses even when given a value and returns false, and
    // firstPage stays current.
    void lastPageIsNeverPopped()
    {
        KitWindow window;
        QVERIFY(!window.navigator->canPop());
        QVERIFY(!window.navigator->pop(true));
        QCOMPARE(window.navigator->currentPage(), window.firstPage);
    }

    // The page that waits is deleted before its child answers: its coroutine resumes, finds the
    // page gone and touches nothing of it (AddressSanitizer would report the freed member).
    void deletedPageDoesNotResumeIntoFreedMemory()
    {
        KitWindow window;
        auto trace = std::make_shared<QString>();
        auto *parent = new ParentPage(trace);
        // The parent is pushed first so that Navigator::of(parent) inside openChild finds this
        // window's navigator.
        const QCoro::Task<QVariant> unawaited = window.navigator->push(parent);
        auto *child = new QWidget;
        // The coroutine runs detached, so the test observes it only through trace.
        startDetached(parent->openChild(child), QStringLiteral("ParentPage.openChild"));
        QCOMPARE(window.navigator->currentPage(), child);

        // Deleting the parent leaves the child on top; popping the child then resumes openChild
        // after its page has been freed.
        delete parent;
        window.navigator->pop(QStringLiteral("late answer"));
        QTRY_COMPARE(*trace, QStringLiteral("gone"));
    }

    void livingPageGetsItsChildsResult()
    {
        KitWindow window;
        auto trace = std::make_shared<QString>();
        auto *parent = new ParentPage(trace);
        const QCoro::Task<QVariant> unawaited = window.navigator->push(parent);
        startDetached(parent->openChild(new QWidget), QStringLiteral("ParentPage.openChild"));
        // The child is popped with 7, which must reach m_result once the coroutine resumes.
        window.navigator->pop(7);
        // Delivered on the next turn of the event loop, not inside pop().
        QVERIFY(trace->isEmpty());
        QTRY_COMPARE(*trace, QStringLiteral("resumed"));
        QCOMPARE(parent->m_result, QVariant(7));
    }

    // Sign-out replaces the whole stack while a page waits for its child: the waiting page is
    // out of the stack when it resumes, even though it is not yet deleted.
    void pageRemovedWithTheStackIsNoLongerShown()
    {
        KitWindow window;
        auto trace = std::make_shared<QString>();
        auto *parent = new ParentPage(trace);
        const QCoro::Task<QVariant> unawaited = window.navigator->push(parent);
        startDetached(parent->openChild(new QWidget), QStringLiteral("ParentPage.openChild"));
        // The parent leaves the stack along with its child, so StillShown must turn false even
        // though the parent widget has not been deleted.
        window.navigator->pushAndRemoveAll(new QWidget);
        QTRY_COMPARE(*trace, QStringLiteral("gone"));
    }

    // A StillShown on a widget nested in a page follows the page's place on the stack; one on a
    // dialog follows the dialog's place among the overlays.
    void stillShownFollowsTheStackAndTheOverlays()
    {
        KitWindow window;
        auto *page = new QWidget;
        auto *inner = new QWidget(page);
        const QCoro::Task<QVariant> unawaited = window.navigator->push(page);
        const StillShown onPage(inner);
        QVERIFY(onPage);
        auto *dialog = new ConfirmDialog(ConfirmOptions {});
        // Opened on the page, so the dialog belongs to that page.
        QCoro::Task<std::optional<QVariant>> answer = dialog->open(page);
        const StillShown inDialog(dialog);
        QVERIFY(inDialog);
        dialog->dismiss();
        QVERIFY(!inDialog);
        window.navigator->pop();
        QVERIFY(!onPage);
        // The dismissed dialog answers with no value.
        QCOMPARE(await(std::move(answer)), std::nullopt);
    }

    // The start page is replaced while a dialog that belongs to no page lies above it (the lock
    // gate's): the new page takes its place beneath, and the dialog stays on top and answers.
    void replaceInPlaceUnderAnOpenDialog()
    {
        KitWindow window;
        Navigator *navigator = window.navigator;
        QWidget *splash = window.firstPage;
        // Opened on the navigator itself, so the dialog belongs to no page; while it lies above,
        // splash is not topmost.
        QCoro::Task<std::optional<bool>> answer = ConfirmDialog::ask(
            navigator, ConfirmOptions { .title = QStringLiteral("Signed out") });
        QVERIFY(!navigator->isTopmost(splash));

        auto *main = new QWidget;
        // replace returns true and leaves main as the only page, while the dialog keeps its place
        // above it.
        QVERIFY(navigator->replace(splash, main));
        QCOMPARE(navigator->pages(), QList<QWidget *> { main });
        QVERIFY(main->isVisible());
        QCOMPARE(navigator->overlay()->overlays().size(), 1);
        QVERIFY(navigator->overlay()->isVisible());
        // Qt stacks later siblings above earlier ones, so being the navigator's last child puts
        // the overlay layer over every page.
        QCOMPARE(navigator->children().constLast(), navigator->overlay());

        auto *dialog = navigator->overlay()->topOverlay();
        // The confirm button answers true; once no overlay is left, main becomes topmost and the
        // layer hides.
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QCOMPARE(await(std::move(answer)), std::optional<bool>(true));
        QVERIFY(navigator->isTopmost(main));
        QVERIFY(!navigator->overlay()->isVisible());
    }

    // A page pushed after a dialog opened must not cover it: the overlay layer stays the last
    // child, and the widget hit at the window's corner is the dialog itself.
    void pagesPushedLaterStayBeneathTheOverlays()
    {
        KitWindow window;
        Navigator *navigator = window.navigator;
        QCoro::Task<std::optional<bool>> answer = ConfirmDialog::ask(navigator, ConfirmOptions {});
        const QCoro::Task<QVariant> unawaited = navigator->push(new QWidget);
        QCOMPARE(navigator->children().constLast(), navigator->overlay());
        QWidget *dialog = navigator->overlay()->topOverlay();
        QCOMPARE(QApplication::widgetAt(window.mapToGlobal(QPoint(1, 1))), dialog);
        // Closing a dialog without a choice answers std::nullopt.
        dialog->close();
        QCOMPARE(await(std::move(answer)), std::nullopt);
    }

    // A dialog a page opened goes with the page; one the gate opened stays.
    void dialogsOfARemovedPageAreDismissed()
    {
        KitWindow window;
        Navigator *navigator = window.navigator;
        auto *page = new QWidget;
        const QCoro::Task<QVariant> unawaited = navigator->push(page);
        QCoro::Task<std::optional<bool>> pageDialog = ConfirmDialog::ask(page, ConfirmOptions {});
        QCoro::Task<std::optional<bool>> gateDialog
            = ConfirmDialog::ask(navigator, ConfirmOptions {});
        // Both dialogs share the navigator's single overlay layer.
        QCOMPARE(navigator->overlay()->overlays().size(), 2);

        // Removing every page dismisses the page's dialog with no value, leaving the navigator's
        // dialog as the only overlay.
        navigator->pushAndRemoveAll(new QWidget);
        QCOMPARE(await(std::move(pageDialog)), std::nullopt);
        QCOMPARE(navigator->overlay()->overlays().size(), 1);
        navigator->overlay()->topOverlay()->close();
        QCOMPARE(await(std::move(gateDialog)), std::nullopt);
    }

    // The lock gate's overlay belongs to no page; a dialog a screen opens later stays beneath it.
    void overlaysOfNoPageStayAboveThoseOfPages()
    {
        KitWindow window;
        Navigator *navigator = window.navigator;
        QCoro::Task<std::optional<bool>> gate = ConfirmDialog::ask(navigator, ConfirmOptions {});
        QWidget *gateOverlay = navigator->overlay()->topOverlay();
        QCoro::Task<std::optional<bool>> screen
            = ConfirmDialog::ask(window.firstPage, ConfirmOptions {});
        // The screen's dialog opened later, yet topOverlay, the layer's last child and the widget
        // hit at the corner all remain the gate's.
        QCOMPARE(navigator->overlay()->topOverlay(), gateOverlay);
        QCOMPARE(navigator->overlay()->children().constLast(), gateOverlay);
        QCOMPARE(QApplication::widgetAt(window.mapToGlobal(QPoint(1, 1))), gateOverlay);

        gateOverlay->close();
        QCOMPARE(await(std::move(gate)), std::nullopt);
        navigator->overlay()->topOverlay()->close();
        QCOMPARE(await(std::move(screen)), std::nullopt);
    }

    // Destroying the window ends both pending waits: the dialog answers std::nullopt and the
    // pushed page's task an empty QVariant.
    void dialogOutlivingItsNavigatorIsDismissed()
    {
        auto window = std::make_unique<KitWindow>();
        QCoro::Task<std::optional<bool>> answer
            = ConfirmDialog::ask(window->navigator, ConfirmOptions {});
        QCoro::Task<QVariant> page = window->navigator->push(new QWidget);
        window.reset();
        QCOMPARE(await(std::move(answer)), std::nullopt);
        QCOMPARE(await(std::move(page)), QVariant());
    }

    // Once attached to appNavigatorKey, the navigator is found from a widget outside its window
    // and from its own first page; destroying the window clears the key to nullptr.
    void rootNavigatorIsFoundThroughTheKey()
    {
        auto window = std::make_unique<KitWindow>();
        appNavigatorKey().attach(window->navigator);
        QWidget outside;
        QCOMPARE(Navigator::of(&outside), window->navigator);
        QCOMPARE(Navigator::of(window->firstPage), window->navigator);
        window.reset();
        QCOMPARE(appNavigatorKey().currentState(), nullptr);
    }

    // With a shared RequestGeneration, a newer StillShown on the same widget makes the older one
    // false, so only the latest request acts on its answer. A plain StillShown turns false once
    // its widget is destroyed.
    void stillShownTellsANewerRequestApart()
    {
        auto screen = std::make_unique<QWidget>();
        RequestGeneration loads;
        const StillShown first(screen.get(), loads);
        QVERIFY(first);
        const StillShown second(screen.get(), loads);
        QVERIFY(!first);
        QVERIFY(second);
        const StillShown plain(screen.get());
        screen.reset();
        QVERIFY(!plain);
    }
};

VEYRA_TEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
