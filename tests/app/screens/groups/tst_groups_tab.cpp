/*
 * Widget tests drive GroupsTab in a signed-in run against the in-process dev server seeded by
 * smallState, where Dora belongs only to "Team". init signs Dora in, turns on request recording
 * and waits for the single group row. Each case then clicks through the tab and checks both the
 * widgets and the recorded requests through countOf and firstRequest, and cleanup stops the run.
 * prepareRun is called by startSignedIn before the run starts, and it can make the
 * conversation-list load fail so the failure view can be shown.
 */
#include "pane_run.h"
#include "screens/groups/groups_tab.h"
#include "screens/groups/join_group_dialog.h"
#include "screens/qr/qr_scan_screen.h"
#include "support/suite.h"
#include "widgets/empty_state.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// Dora is in Eli's "Team" and in a private chat; "Book club" and "Chess" are Eli's alone.
devserver::DevState smallState()
{
    // The private chat with a message gives the tab a non-group conversation that it must leave
    // out of its list.
    return doraAndEli()
        .message(QStringLiteral("u1:u2"), QStringLiteral("u2"), QStringLiteral("hi"))
        .group(QStringLiteral("g1"), QStringLiteral("Team"),
            { QStringLiteral("u2"), QStringLiteral("u1") })
        .group(QStringLiteral("g2"), QStringLiteral("Book club"), { QStringLiteral("u2") })
        .group(QStringLiteral("g3"), QStringLiteral("Chess"), { QStringLiteral("u2") })
        .build();
}

} // namespace

class GroupsTabTest : public PaneTestBase
{
    Q_OBJECT

    // Every load of the conversation list is answered 500 when set.
    void prepareRun(ShellRun &) override
    {
        // The flag has to be set before startSignedIn, because this hook runs before the run
        // starts and its first list load.
        if (m_listRefused)
            server().answerNext(100, 500, "{}", "application/json", kListPath);
    }

private Q_SLOTS:
    void init()
    {
        // The flag lives on the test object across cases; only the failure case sets it, and that
        // case restarts the run itself.
        m_listRefused = false;
        QVERIFY(startSignedIn(smallState(), kDora));
        server().recordRequests(true);
        m_tab = showPane<GroupsTab>();
        // Only "Team" should appear; the private chat and Eli's other groups are not rows.
        QVERIFY(waitUntil([this] { return groupTitles().size() == 1; }));
    }
    void cleanup() { stopRun(); }

    void listsOnlyGroupsAndOpensThem()
    {
        QCOMPARE(groupTitles(), QStringList { QStringLiteral("Team") });
        savePictures(QStringLiteral("groups-tab"));
        VEYRA_CHILD(list, PaintedListView, m_tab, QStringLiteral("groupList"));
        // Opening a row pushes exactly one page, which the wait below counts.
        const int pagesBefore = int(navigator()->pages().size());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(0, 0)).center());
        QVERIFY(waitUntil([&] { return navigator()->pages().size() == pagesBefore + 1; }));
    }

    void creatingKeepsTheDialogOnABlankNameAndAddsTheGroup()
    {
        VEYRA_CHILD(create, QPushButton, m_tab, QStringLiteral("createGroupButton"));
        QTest::mouseClick(create, Qt::LeftButton);
        auto *dialog = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
        QVERIFY(dialog);
        VEYRA_CHILD(field, QLineEdit, dialog, QStringLiteral("promptField0"));
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QCOMPARE(field->placeholderText(), QStringLiteral("群聊名称"));
        // Spaces alone count as blank, so the dialog stays open and no create request goes out.
        QTest::keyClicks(field, QStringLiteral("   "));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(settle());
        QVERIFY(navigator()->findChild<PromptDialog *>());
        QCOMPARE(countOf(QStringLiteral("POST /api/chat/create-group")), 0);

        // The surrounding spaces are trimmed before sending, as the body's "Hiking" shows.
        field->setText(QStringLiteral("  Hiking  "));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return groupTitles().contains(QStringLiteral("Hiking")); }));
        const auto request = firstRequest(QStringLiteral("POST /api/chat/create-group"));
        QVERIFY(request);
        const Json body = Json::parse(request->body.toStdString());
        QCOMPARE(body.value("name", ""), "Hiking");
        // A group made from the tab is created with no other members.
        QVERIFY(body["member_ids"] == Json::array());
        // Creating opens nothing.
        QVERIFY(!navigator()->findChild<PromptDialog *>());
    }

    void joiningByNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("opensChat");
        QTest::newRow("new group") << "g2"
                                   << "已加入群聊: Book club" << true;
        QTest::newRow("already a member") << "g1"
                                          << "你已在该群中: Team" << true;
        QTest::newRow("unknown number") << "ZZZ99999"
                                        << "群不存在" << false;
    }
    void joiningByNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QFETCH(bool, opensChat);
        // Rows that name a chat id ("g1", "g2") are looked up in the server's state for their
        // group number; any other text is typed as it stands.
        const QString number = typed.startsWith(QLatin1Char('g')) ? groupNo(typed) : typed;
        const int pagesBefore = int(navigator()->pages().size());
        JoinGroupDialog *dialog = openJoinDialog();
        QVERIFY(dialog);
        VEYRA_CHILD(field, QLineEdit, dialog, QStringLiteral("groupNoField"));
        if (opensChat)
            savePictures(QStringLiteral("groups-join-dialog"));
        // The number is padded with spaces, and the sent group_no must still equal the bare
        // number, which proves the input is trimmed.
        QTest::keyClicks(field, QStringLiteral(" ") + number + QStringLiteral(" "));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return noticeText() == notice; }));
        const auto request = firstRequest(QStringLiteral("POST /api/chat/join-group"));
        QVERIFY(request);
        QCOMPARE(
            Json::parse(request->body.toStdString()).value("group_no", ""), number.toStdString());
        if (opensChat) {
            QVERIFY(waitUntil([&] { return navigator()->pages().size() == pagesBefore + 1; }));
            // The part after ": " in the notice is the group's name, e.g. "Book club" for the
            // first row, and it must now be listed.
            QVERIFY(groupTitles().contains(notice.section(QStringLiteral(": "), 1)));
            // Closing the chat reloads the list once more.
            const int loads = countOf(QStringLiteral("GET /api/chat/conversations"));
            // Popping the chat should trigger exactly one more conversation-list load.
            navigator()->pop();
            QVERIFY(waitUntil([&] {
                return countOf(QStringLiteral("GET /api/chat/conversations")) == loads + 1;
            }));
        } else {
            QVERIFY(settle());
            // An unknown number shows its notice but pushes no page.
            QCOMPARE(int(navigator()->pages().size()), pagesBefore);
        }
    }

    void blankNumberSendsNothingAndTheScannerReplacesTheNumber()
    {
        JoinGroupDialog *dialog = openJoinDialog();
        QVERIFY(dialog);
        VEYRA_CHILD(join, QPushButton, dialog, QStringLiteral("joinButton"));
        // Pressing Join on an empty field sends no join request.
        QTest::mouseClick(join, Qt::LeftButton);
        QVERIFY(settle());
        QCOMPARE(countOf(QStringLiteral("POST /api/chat/join-group")), 0);

        // A typed "@scan" is the scanner button's answer too.
        dialog = openJoinDialog();
        QVERIFY(dialog);
        VEYRA_CHILD(field, QLineEdit, dialog, QStringLiteral("groupNoField"));
        // Typing "@scan" opens QrScanScreen just as the scanner button does, and no join request
        // is sent.
        QTest::keyClicks(field, QStringLiteral("@scan"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(
            waitUntil([&] { return qobject_cast<QrScanScreen *>(navigator()->currentPage()); }));
        QCOMPARE(countOf(QStringLiteral("POST /api/chat/join-group")), 0);
    }

    void withoutGroupsTheEmptyStateShows()
    {
        VEYRA_CHILD(empty, EmptyState, m_tab, QStringLiteral("groupsEmpty"));
        QVERIFY(!empty->isVisible());
        // Eli dissolves the only group; the push event empties the list.
        ApiService eli;
        const ApiResponse signIn = await(eli.login(QString::fromUtf8(kEli.loginId),
            QString::fromUtf8(kEli.password), false, Json::object()));
        QVERIFY(signIn.data);
        // The access token from Eli's login response authorizes the dissolve call.
        eli.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        const ApiResponse dissolved = await(eli.dissolveGroup(QStringLiteral("g1")));
        QVERIFY2(dissolved.isSuccess(), qPrintable(dissolved.errorOr(QString())));
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
        QCOMPARE(empty->text(), QStringLiteral("暂无群聊\n点击右下角 + 创建群聊"));
        savePictures(QStringLiteral("groups-tab-empty"));
    }

    // A list that could not be loaded is no list without groups: the tab says why where the
    // groups would be and asks again on "重试", as the chats tab does.
    void aListThatCouldNotBeLoadedShowsItsFailureWithARetry()
    {
        // init already started a run whose list loaded fine, so the run is restarted with the
        // refusal flag set for prepareRun to read.
        stopRun();
        m_listRefused = true;
        QVERIFY(startSignedIn(smallState(), kDora));
        m_tab = showPane<GroupsTab>();
        QVERIFY(settle());
        VEYRA_CHILD(empty, EmptyState, m_tab, QStringLiteral("groupsEmpty"));
        // A failed load must show the failure text and not the empty-groups state.
        QVERIFY(!empty->isVisible());
        VEYRA_CHILD(text, QLabel, m_tab, QStringLiteral("groupsFailureText"));
        QVERIFY(text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("会话列表加载失败，服务器拒绝了请求（500）"));
        savePictures(QStringLiteral("groups-tab-failed"));

        // The refusal is lifted first, so the retry's request can succeed.
        server().answerNormally(kListPath);
        VEYRA_CHILD(retry, QPushButton, m_tab, QStringLiteral("groupsRetry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(
            waitUntil([this] { return groupTitles() == QStringList { QStringLiteral("Team") }; }));
        // Once the retry brings back the list, the failure text is hidden again.
        QVERIFY(!text->isVisible());
    }

private:
    static inline const QString kListPath = QStringLiteral("/veyra/api/chat/conversations");

    // Titles are read from the rows' display data; the result is empty while the list view does
    // not exist yet.
    QStringList groupTitles() const
    {
        QStringList titles;
        auto *list = m_tab->findChild<PaintedListView *>(QStringLiteral("groupList"));
        for (int row = 0; list && row < list->model()->rowCount(); ++row)
            titles << list->model()->index(row, 0).data().toString();
        return titles;
    }
    // Returns an empty string when no chat has that id.
    QString groupNo(const QString &chatId)
    {
        for (const auto &chat : server().state().chats().chats()) {
            if (chat.id == chatId)
                return chat.groupNo;
        }
        return {};
    }
    // Returns null when the entry row is missing or the dialog never appears, so callers QVERIFY
    // the result.
    JoinGroupDialog *openJoinDialog()
    {
        auto *entry = m_tab->findChild<SettingsRow *>(QStringLiteral("joinGroupEntry"));
        if (!entry)
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        return waitForOverlay<JoinGroupDialog>(QStringLiteral("joinGroupDialog"));
    }

    GroupsTab *m_tab = nullptr;
    bool m_listRefused = false;
};

VEYRA_TEST_MAIN(GroupsTabTest)
#include "tst_groups_tab.moc"
