/*
 * Tests the page helpers that run a server request for a page and the frame that lays a page out.
 * The serverStep family awaits a request or store command task, sorts its end into success,
 * refusal or unreached server, and posts the matching text on the page's notice host, doing
 * nothing once the page is gone. PageFrame stacks loading, failed, empty and content states under
 * an app bar, with head and foot strips around them. PlacedPage builds the window, notice host,
 * navigator and pushed page each test needs, and small coroutines stand in for answered, failed or
 * unreachable requests.
 */
#include "../widgets/kit_window.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "services/api_exception.h"
#include "services/message_outbox.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "widgets/app_bar.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// A page pushed over the first page of a window with a notice host, as the shell places one.
struct PlacedPage
{
    // Members are built in declaration order: the clock and window first, then the host over them,
    // the window's navigator, and the page pushed onto it.
    PlacedPage()
        : notices(new NoticeHost(&window, clock))
        , navigator(window.navigator)
        , page(new QWidget)
        , closed(navigator->push(page))
    { }

    QString notice() const { return notices->noticeText(); }

    FakeClock clock;
    KitWindow window;
    NoticeHost *notices;
    Navigator *navigator;
    QWidget *page;
    // Completes with the value the page closes with; the frame test awaits it.
    QCoro::Task<QVariant> closed;
};

// Finishes at once with the given response, as a server that answered.
QCoro::Task<ApiResponse> answered(ApiResponse response)
{
    co_return response;
}

// The co_return makes this a coroutine, so the transport exception comes out of the awaited task
// rather than from the call.
QCoro::Task<ApiResponse> unreachable()
{
    throw ApiException(ApiException::Kind::Transport, QStringLiteral("连接被拒绝"));
    co_return ApiResponse {};
}

// Store command result: no value for success, a text for failure.
QCoro::Task<std::optional<QString>> commandEnding(std::optional<QString> failure)
{
    co_return failure;
}

QCoro::Task<std::optional<QString>> commandUnreached()
{
    throw ApiException(ApiException::Kind::Transport, QStringLiteral("连接被拒绝"));
    co_return std::nullopt;
}

QCoro::Task<SendOutcome> sendEnding(SendOutcome outcome)
{
    co_return outcome;
}

} // namespace

class TestPageParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }
    // The pages a closed window left resume their waiters from the event loop.
    void cleanup() { QVERIFY(settle()); }

    void serverStepTellsHowTheRequestEnded_data()
    {
        // Status 200 succeeds; otherwise the server's text is preferred, then the failure text,
        // with %1 replaced by the status, as 502 shows.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serverError");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("notice");
        QTest::newRow("success") << 200 << QString() << QStringLiteral("保存失败") << true
                                 << QStringLiteral("已保存");
        QTest::newRow("refusal with the server's text")
            << 403 << QStringLiteral("无权操作") << QStringLiteral("保存失败") << false
            << QStringLiteral("无权操作");
        QTest::newRow("refusal without a text") << 500 << QString() << QStringLiteral("保存失败")
                                                << false << QStringLiteral("保存失败");
        QTest::newRow("status in the failure")
            << 502 << QString() << QStringLiteral("归档失败（HTTP %1）") << false
            << QStringLiteral("归档失败（HTTP 502）");
    }
    void serverStepTellsHowTheRequestEnded()
    {
        QFETCH(int, status);
        QFETCH(QString, serverError);
        QFETCH(QString, failure);
        QFETCH(bool, succeeds);
        QFETCH(QString, notice);
        PlacedPage placed;
        ApiResponse response { .statusCode = status };
        // The error is set only when a row gives one, so the other rows leave it unset.
        if (!serverError.isEmpty())
            response.error = serverError;

        const std::optional<ApiResponse> answer = await(serverStep(placed.page, answered(response),
            { .place = QStringLiteral("test"),
                .failure = failure,
                .success = QStringLiteral("已保存") }));

        // An answer comes back only on success.
        QCOMPARE(answer.has_value(), succeeds);
        QCOMPARE(placed.notice(), notice);
    }

    // An unreached server shows the network prefix followed by the exception text; serverOutcome,
    // given no page, hands back that text instead of posting it.
    void serverStepTellsAnUnreachedServer()
    {
        PlacedPage placed;
        const std::optional<ApiResponse> answer = await(serverStep(placed.page, unreachable(),
            { .place = QStringLiteral("test"), .failure = QStringLiteral("保存失败") }));
        QVERIFY(!answer);
        QVERIFY(placed.notice().startsWith(QStringLiteral("网络错误：")));

        const ServerOutcome outcome
            = await(serverOutcome(unreachable(), { .place = QStringLiteral("test") }));
        QVERIFY(!outcome.answer);
        QVERIFY(outcome.failure.startsWith(QStringLiteral("网络错误：")));
    }

    // Once the page is popped, every helper returns nothing and posts no notice, even for a 200.
    void serverStepOfAGonePageTellsNothing()
    {
        PlacedPage placed;
        placed.navigator->pop();
        const std::optional<ApiResponse> answer
            = await(serverStep(placed.page, answered(ApiResponse { .statusCode = 200 }),
                { .place = QStringLiteral("test"), .success = QStringLiteral("已保存") }));
        QVERIFY(!answer);
        QVERIFY(!await(askServer(
            placed.page, answered(ApiResponse { .statusCode = 200 }), QStringLiteral("test"))));
        QVERIFY(!await(askServer(placed.page, unreachable(), QStringLiteral("test"))));
        QCOMPARE(placed.notice(), QString());
    }

    // A refusal comes back as the answer with no notice; only an unreached server is told.
    void askServerAnswersARefusalAndTellsOnlyAnUnreachedServer()
    {
        PlacedPage placed;
        const std::optional<ApiResponse> refusal = await(askServer(
            placed.page, answered(ApiResponse { .statusCode = 403 }), QStringLiteral("test")));
        QCOMPARE(refusal->statusCode, 403);
        QCOMPARE(placed.notice(), QString());
        QVERIFY(!await(askServer(placed.page, unreachable(), QStringLiteral("test"))));
        QVERIFY(placed.notice().startsWith(QStringLiteral("网络错误：")));
    }

    // With no page, nothing is ever posted: a 404 passes through and an unreached server gives no
    // value.
    void answerIfReachedPassesOverAnUnreachedServer()
    {
        PlacedPage placed;
        QCOMPARE(
            await(answerIfReached(answered(ApiResponse { .statusCode = 404 })))->statusCode, 404);
        QVERIFY(!await(answerIfReached(unreachable())));
        QCOMPARE(placed.notice(), QString());
    }

    // For a store command the failure text itself becomes the notice; no failure gives the success
    // notice.
    void storeCommandStepTellsItsFailureOrSuccess()
    {
        PlacedPage placed;
        QVERIFY(!await(serverStep(placed.page, commandEnding(QStringLiteral("设备已离线")),
            { .success = QStringLiteral("已锁定") })));
        QCOMPARE(placed.notice(), QStringLiteral("设备已离线"));
        QVERIFY(await(serverStep(
            placed.page, commandEnding(std::nullopt), { .success = QStringLiteral("已锁定") })));
        QCOMPARE(placed.notice(), QStringLiteral("已锁定"));
    }

    // With empty options the notice is the network prefix and the exception's text.
    void commandThatReachedNoServerIsToldAsOne()
    {
        PlacedPage placed;
        QVERIFY(!await(serverStep(placed.page, commandUnreached(), {})));
        QCOMPARE(placed.notice(), QStringLiteral("网络错误：连接被拒绝"));
    }

    // The guard is read when the step ends: false drops even a 200 and posts nothing, true lets
    // the next step succeed.
    void stepHeldByAGuardOfItsOwn()
    {
        PlacedPage placed;
        bool wanted = false;
        const auto guard = [&wanted] { return wanted; };
        QVERIFY(!await(serverStep(placed.page, guard, answered(ApiResponse { .statusCode = 200 }),
            { .success = QStringLiteral("已保存") })));
        QCOMPARE(placed.notice(), QString());
        wanted = true;
        QVERIFY(await(serverStep(placed.page, guard, answered(ApiResponse { .statusCode = 200 }),
            { .success = QStringLiteral("已保存") })));
        QCOMPARE(placed.notice(), QStringLiteral("已保存"));
    }

    // A page that goes on differently after a refusal than after an unreached server learns
    // which it was; the step's own debug line and a fallback by status go with either.
    void stepOutcomeTellsARefusalFromAnUnreachedServer()
    {
        // failureOf gives the refusal text by status, and log receives the refusal, or nothing
        // when unreached, with the text shown.
        PlacedPage placed;
        QStringList logged;
        ServerStep step;
        step.failureOf = [](int status) {
            return status == 403 ? QStringLiteral("无权操作") : QStringLiteral("操作失败");
        };
        step.log = [&logged](const std::optional<ApiResponse> &refusal, const QString &text) {
            logged << (refusal ? QString::number(refusal->statusCode) : QStringLiteral("-"))
                    + QStringLiteral(" ") + text;
        };

        std::optional<ServerOutcome> outcome = await(serverStepOutcome(placed.page,
            StillShown(placed.page), answered(ApiResponse { .statusCode = 403 }), step));
        // A refusal yields an outcome with no answer and unreached unset.
        QVERIFY(outcome && !outcome->answer && !outcome->unreached);
        QCOMPARE(placed.notice(), QStringLiteral("无权操作"));

        outcome
            = await(serverStepOutcome(placed.page, StillShown(placed.page), unreachable(), step));
        QVERIFY(outcome && outcome->unreached);
        QCOMPARE(placed.notice(), QStringLiteral("网络错误：连接被拒绝"));
        QCOMPARE(logged, QStringList({ "403 无权操作", "- 连接被拒绝" }));
    }

    void sentMessageStep_data()
    {
        // Accepted counts as success even with an unreadable answer; a refusal gives the failure
        // text, and a fault without a refusal gives the unreached text.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("refusedWith");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("notice");
        QTest::newRow("taken") << true << 0 << QString() << true << QStringLiteral("已发送");
        QTest::newRow("taken, its answer unreadable")
            << true << 0 << QStringLiteral("bad json") << true << QStringLiteral("已发送");
        QTest::newRow("refused") << false << 500 << QString() << false
                                 << QStringLiteral("发送失败");
        QTest::newRow("no server")
            << false << 0 << QStringLiteral("连接被拒绝") << false << QStringLiteral("请检查网络");
    }
    void sentMessageStep()
    {
        QFETCH(bool, accepted);
        QFETCH(int, refusedWith);
        QFETCH(QString, fault);
        QFETCH(bool, succeeds);
        QFETCH(QString, notice);
        PlacedPage placed;
        SendOutcome outcome;
        outcome.accepted = accepted;
        // The refusal is set only for a nonzero status, the fault only for a non-empty text.
        if (refusedWith)
            outcome.refusal = ApiResponse { .statusCode = refusedWith };
        if (!fault.isEmpty())
            outcome.fault = fault;
        QCOMPARE(await(serverStep(placed.page, StillShown(placed.page), sendEnding(outcome),
                     { .failure = QStringLiteral("发送失败"),
                         .success = QStringLiteral("已发送"),
                         .unreached = QStringLiteral("请检查网络") })),
            succeeds);
        QCOMPARE(placed.notice(), notice);
    }

    // The loading state shows first; showFailed sets its text, the retry button calls the callback
    // once, showColumn places a widget in the scroll area, and back closes the page with the
    // result set beforehand.
    void frameShowsOneStateAndItsBackClosesThePage()
    {
        PlacedPage placed;
        auto *frame = new PageFrame(placed.page, QStringLiteral("标题"));
        frame->setBackResult(QStringLiteral("closed"));
        frame->addLoading(QStringLiteral("testSpinner"));
        int retries = 0;
        frame->addFailed({ .name = QStringLiteral("testFailed"),
                             .textName = QStringLiteral("testFailedText"),
                             .retryName = QStringLiteral("testRetry"),
                             .retryText = QStringLiteral("重试") },
            [&retries] { ++retries; });
        frame->addEmpty(KitIcon::People, QStringLiteral("暂无"), QStringLiteral("testEmpty"));
        QScrollArea *scroll = frame->columnScrollArea(QStringLiteral("testScroll"));
        frame->addContent(scroll);

        QVERIFY(frame->currentWidget()->findChild<QWidget *>(QStringLiteral("testSpinner")));
        frame->showFailed(QStringLiteral("加载失败"));
        QCOMPARE(frame->currentWidget()->objectName(), QStringLiteral("testFailed"));
        QCOMPARE(placed.page->findChild<QLabel *>(QStringLiteral("testFailedText"))->text(),
            QStringLiteral("加载失败"));
        placed.page->findChild<QPushButton *>(QStringLiteral("testRetry"))->click();
        QCOMPARE(retries, 1);
        frame->showEmpty();
        QCOMPARE(frame->currentWidget()->objectName(), QStringLiteral("testEmpty"));

        auto *first = new QWidget;
        frame->showColumn(first);
        QCOMPARE(frame->currentWidget(), scroll);
        QCOMPARE(scroll->widget(), first);
        // QPointer clears itself when the old column is deleted.
        const QPointer<QWidget> old(first);
        frame->showColumn(new QWidget);
        // The old column goes once the event that replaced it has ended.
        QVERIFY(old && old->isHidden());
        // QTRY_VERIFY spins the event loop until the deferred deletion runs.
        QTRY_VERIFY(!old);

        Q_EMIT frame->bar()->backRequested();
        QCOMPARE(await(std::move(placed.closed)), QVariant(QStringLiteral("closed")));
    }

    // Strips take their places around the body whatever order they are added in: bar, head, body,
    // foot; a page's own empty view is what showEmpty shows, even after content was shown.
    void frameKeepsItsStripsAroundTheBodyAndAPageMadeEmptyView()
    {
        PlacedPage placed;
        auto *frame = new PageFrame(placed.page);
        auto *foot = new QWidget;
        auto *head = new QWidget;
        frame->addFoot(foot);
        frame->addHead(head);
        QLayout *layout = placed.page->layout();
        QCOMPARE(layout->indexOf(frame->bar()), 0);
        QCOMPARE(layout->indexOf(head), 1);
        QCOMPARE(layout->indexOf(frame), 2);
        QCOMPARE(layout->indexOf(foot), 3);

        auto *empty = new QWidget;
        frame->addEmptyView(empty);
        frame->addContent(new QWidget);
        frame->showContent();
        frame->showEmpty();
        QCOMPARE(frame->currentWidget(), empty);
    }
};

VEYRA_TEST_MAIN(TestPageParts)
#include "tst_page_parts.moc"
