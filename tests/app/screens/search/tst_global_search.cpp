/*
 * Checks the global search screen with a fake clock, so the debounce pause is driven by hand. The
 * slots cover queries too short to send, one search after the pause, Enter searching at once with
 * the later query's answer kept, failure texts in the hint, and user hits that open a profile.
 * init signs Dora in, records requests, builds the screen on a context whose clock is m_clock,
 * attaches a model tester, pushes the screen and waits for the field to take focus. Each search
 * sends a message request and a user request, counted from the request log.
 */
#include "../groups/pane_run.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/search/global_search_screen.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/search_field.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// Log lines carry the method and path without the query string, so these count every search of
// that kind.
const QString kMessageSearch = QStringLiteral("GET /api/chat/search");
const QString kUserSearch = QStringLiteral("GET /api/users/search");
// Shown while nothing searchable is typed. After " he" has been typed and before the pause ends,
// only the first line shows.
const QString kFullHint = QStringLiteral("输入至少 2 个字开始搜索\n可以搜聊天记录、联系人");

// All three messages contain "hello", one of them in the group Team, and no user name does, so a
// "hello" search finds messages only.
devserver::DevState smallState()
{
    return doraAndEli()
        .message(QStringLiteral("u1:u2"), QStringLiteral("u2"), QStringLiteral("hello there"))
        .message(QStringLiteral("u1:u2"), QStringLiteral("u1"), QStringLiteral("hello back"))
        .group(QStringLiteral("g1"), QStringLiteral("Team"),
            { QStringLiteral("u2"), QStringLiteral("u1") })
        .message(QStringLiteral("g1"), QStringLiteral("u2"), QStringLiteral("hello team"))
        .build();
}

} // namespace

class GlobalSearchTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startSignedIn(smallState(), kDora));
        server().recordRequests(true);
        // The screen is built on this changed context, so its debounce reads m_clock instead of
        // real time.
        TestContext &searching = changedContext();
        searching.program.clock = &m_clock;
        m_screen = new GlobalSearchScreen(searching.context());
        QVERIFY(list() && list()->model());
        // Parented to the screen, so it checks the results model for the whole slot and reports
        // breaches as QtTest failures.
        new QAbstractItemModelTester(
            list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_screen);
        // The task is not awaited; the screen stays pushed until cleanup.
        const QCoro::Task<QVariant> unawaited = navigator()->push(m_screen);
        m_field = m_screen->findChild<SearchField *>(QStringLiteral("searchField"));
        QVERIFY(m_field);
        QVERIFY(waitUntil([this] { return m_screen->focusWidget() == m_field->editor(); }));
        QCOMPARE(hint(), kFullHint);
    }
    void cleanup() { stopRun(); }

    void tooShortQueriesSendNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("one character") << "h";
        QTest::newRow("blanks") << "    ";
        QTest::newRow("one character among blanks") << "  h  ";
    }
    // Enter and a full pause both pass, yet nothing is sent. Blanks do not count, so "  h  " is
    // one character.
    void tooShortQueriesSendNothing()
    {
        QFETCH(QString, typed);
        QTest::keyClicks(m_field->editor(), typed);
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        m_clock.advance(GlobalSearchScreen::kDebounce);
        QVERIFY(settle());
        QCOMPARE(countOf(kMessageSearch) + countOf(kUserSearch), 0);
        QCOMPARE(hint(), kFullHint);
    }

    void typingSearchesOnceAfterThePause()
    {
        // The field ends up holding " hello ", and the request's q is "hello" with the blanks
        // trimmed. One millisecond short of the pause sends nothing, and the last millisecond
        // sends both searches.
        QTest::keyClicks(m_field->editor(), QStringLiteral(" he"));
        QCOMPARE(hint(), QStringLiteral("输入至少 2 个字开始搜索"));
        QTest::keyClicks(m_field->editor(), QStringLiteral("llo "));
        m_clock.advance(GlobalSearchScreen::kDebounce - std::chrono::milliseconds(1));
        QVERIFY(settle());
        QCOMPARE(countOf(kMessageSearch), 0);
        m_clock.advance(std::chrono::milliseconds(1));
        QVERIFY(waitUntil([this] { return !rows().isEmpty(); }));
        QCOMPARE(countOf(kMessageSearch), 1);
        QCOMPARE(countOf(kUserSearch), 1);
        const auto messages = firstRequest(kMessageSearch);
        QCOMPARE(messages->queryValue(QStringLiteral("q")), QStringLiteral("hello"));
        QCOMPARE(messages->queryValue(QStringLiteral("limit")), QStringLiteral("30"));
        QCOMPARE(
            firstRequest(kUserSearch)->queryValue(QStringLiteral("limit")), QStringLiteral("20"));
        // Three messages and no user: the message section alone.
        const QStringList shown = rows();
        // One section header and the three messages.
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.first(), QStringLiteral("聊天记录（3）"));
        QVERIFY(shown.contains(QStringLiteral("hello team")));
        savePictures(QStringLiteral("global-search-messages"));
    }

    void enterSearchesAtOnceAndTheLaterAnswerWins()
    {
        // The first search's messages answer late, after the second search has answered.
        server().holdNext(1, QStringLiteral("/veyra/api/chat/search"));
        m_field->setText(QStringLiteral("hello"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return server().heldAnswers() == 1; }));
        m_field->setText(QStringLiteral("Eli"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return rows().contains(QStringLiteral("联系人（1）")); }));
        server().releaseHeld();
        // Settling the fixture and then the app lets the released old answer be handled before the
        // rows are checked; the rows still show the "Eli" result.
        QVERIFY(m_fixture->settle());
        QVERIFY(settle());
        QCOMPARE(countOf(kMessageSearch), 2);
        QCOMPARE(rows(), (QStringList { QStringLiteral("联系人（1）"), QStringLiteral("Eli") }));
    }

    void failuresShowTheirText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << 500 << QByteArray(R"({"detail":"搜索暂不可用"})")
                                 << "搜索暂不可用";
        // A 200 answer whose body is not JSON counts as a network failure, and only the start of
        // the hint is compared.
        QTest::newRow("no answer") << 200 << QByteArray("<html>") << "网络错误：";
    }
    void failuresShowTheirText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        server().answerNext(
            1, status, body, "application/json", QStringLiteral("/veyra/api/chat/search"));
        m_field->setText(QStringLiteral("zzz"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return hint().startsWith(shown); }));
        // The stacked body shows the hint page, not the results.
        auto *body_ = m_screen->findChild<QStackedWidget *>();
        QVERIFY(body_->currentWidget()->objectName() == QStringLiteral("searchHint"));
    }

    void userHitsOpenTheirProfileWhenTheyHaveAnId()
    {
        // The second hit has neither id nor name. The header counts two users, and the nameless
        // one shows "未知", which follows the language setting.
        server().answerNext(1, 200,
            R"([{"id":"u9","nickname":"Fay","login_id":"fay"},{"avatar_url":""}])",
            "application/json", QStringLiteral("/veyra/api/users/search"));
        m_field->setText(QStringLiteral("fay"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return rows().size() == 3; }));
        QCOMPARE(rows(), (QStringList { "联系人（2）", "Fay", "未知" }));
        savePictures(QStringLiteral("global-search-users"));
        // A nameless user follows a change of language, and back.
        context().store->display->setLang(AppLang::en);
        QTRY_COMPARE(rows().last(), QStringLiteral("Unknown"));
        context().store->display->setLang(AppLang::zh);
        QTRY_COMPARE(rows().last(), QStringLiteral("未知"));
        // Clicking the nameless row must add no page; row 0 is the header, so Fay is row 1.
        const int pages = int(navigator()->pages().size());
        clickRow(2);
        QVERIFY(settle());
        QCOMPARE(int(navigator()->pages().size()), pages);
        clickRow(1);
        QVERIFY(waitUntil(
            [&] { return qobject_cast<UserProfileScreen *>(navigator()->currentPage()); }));
    }

private:
    // Empty when the label is missing or hidden, so comparisons also test that it is visible.
    QString hint() const
    {
        auto *label = m_screen->findChild<QLabel *>(QStringLiteral("searchHint"));
        return label && label->isVisible() ? label->text() : QString();
    }
    PaintedListView *list() const
    {
        return m_screen->findChild<PaintedListView *>(QStringLiteral("searchResults"));
    }
    // Returns nothing while the list is hidden. Section headers are included, taken from the
    // display data of column 0.
    QStringList rows() const
    {
        QStringList titles;
        PaintedListView *view = list();
        if (!view || !view->isVisible())
            return titles;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            titles << view->model()->index(row, 0).data().toString();
        return titles;
    }
    // Clicks the center of the row's rectangle, in viewport coordinates.
    void clickRow(int row)
    {
        PaintedListView *view = list();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            view->visualRect(view->model()->index(row, 0)).center());
    }

    // Injected clock; advancing it is the only way the debounce timer fires.
    FakeClock m_clock;
    GlobalSearchScreen *m_screen = nullptr;
    SearchField *m_field = nullptr;
};

VEYRA_TEST_MAIN(GlobalSearchTest)
#include "tst_global_search.moc"
