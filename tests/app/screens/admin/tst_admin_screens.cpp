#include "../shell_harness.h"
#include "devserver/state_builder.h"
#include "screens/admin/admin_chat_messages_screen.h"
#include "screens/admin/admin_chats_screen.h"
#include "screens/admin/admin_screen.h"
#include "screens/admin/console_row.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "support/child.h"
#include "support/suite.h"
#include "widgets/content_dialog.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;
using namespace std::chrono_literals;

namespace {

constexpr SeedAccount kRoot { "u1", "root", "root-pass-1" };
constexpr SeedAccount kAnn { "u2", "ann", "ann-pass-1" };
constexpr int kHistory = 60;

// Three accounts, one private chat of 60 messages in which five share one instant at the
// boundary of the first page, one open report and a configuration with a secret.
devserver::DevState consoleState()
{
    devserver::StateBuilder builder;
    builder.user("u1", "root", "root-pass-1", "Root")
        .user("u2", "ann", "ann-pass-1", "Ann")
        .user("u3", "bob", "bob-pass-1", "Bob")
        .privateChat("p1", "u2", "u3");
    for (int i = 0; i < kHistory; ++i)
        builder.message("p1", i % 2 ? "u2" : "u3", QStringLiteral("line %1").arg(i));
    Json seed = builder.seed();
    seed["users"][0]["role"] = "superadmin";
    const QDateTime start(QDate(2025, 3, 1), QTime(8, 0), QTimeZone::utc());
    Json &messages = seed["chats"][0]["messages"];
    for (int i = 0; i < kHistory; ++i) {
        // Messages 8 to 12 share an instant; the newest page of 50 starts at 10.
        const int minute = i < 8 ? i : i <= 12 ? 8 : i - 4;
        messages[i]["id"] = QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
        messages[i]["created_at"] = start.addSecs(60 * minute).toString(Qt::ISODate).toStdString();
    }
    seed["reports"] = Json::array({ Json { { "id", "report-0001-abcdef" }, { "message_id", "x59" },
        { "reporter_id", "u2" }, { "reason", "spam" }, { "resolved", false } } });
    seed["console"] = Json { { "config",
                                 Json { { "server_name", "local" }, { "smtp_password", "hunter2" },
                                     { "limits", Json { { "a", 1 } } } } },
        { "media_retention_days", 30 } };
    return devserver::DevState::fromSeed(seed);
}

} // namespace

class AdminScreensTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<DevServerFixture>(consoleState());
        m_install = std::make_unique<Install>();
    }
    void cleanup()
    {
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
        stopFixture();
    }

    void anyoneButASuperadminIsRefusedAndNothingIsAsked()
    {
        AdminScreen *page = openConsole(kAnn);
        QVERIFY(page);
        QVERIFY(m_fixture->settle());
        VEYRA_CHILD(refusal, QLabel, page, QStringLiteral("adminRefusal"));
        QVERIFY(refusal->isVisible());
        QCOMPARE(refusal->text(), QStringLiteral("仅超级管理员可访问"));
        VEYRA_CHILD(tabs, TabBar, page, QStringLiteral("adminTabs"));
        QVERIFY(!tabs->isVisible());
        VEYRA_CHILD(refresh, QToolButton, page, QStringLiteral("refreshButton"));
        QVERIFY(!refresh->isVisible());
        for (const QString &line : requestLines())
            QVERIFY2(!line.contains(QLatin1String("/api/admin")), qPrintable(line));
    }

    void aFailedSetKeepsItsDataWhileTheOthersUpdate()
    {
        AdminScreen *page = openConsole(kRoot);
        QVERIFY(page);
        QCOMPARE(statValue(page, "users"), QStringLiteral("3"));
        QCOMPARE(statValue(page, "reports"), QStringLiteral("1"));
        QCOMPARE(rows(page, "usersList"), 3);
        QCOMPARE(rows(page, "messagesList"), kHistory);
        // The configuration shows nested values, and secrets masked.
        VEYRA_CHILD(secret, QLabel, page, QStringLiteral("configValue1"));
        QCOMPARE(secret->text(), QStringLiteral("••••••"));
        VEYRA_CHILD(nested, QLabel, page, QStringLiteral("configValue2"));
        QCOMPARE(nested->text(), QStringLiteral("{a: 1}"));

        server().state().addUser(
            QStringLiteral("dan"), QStringLiteral("Dan"), QStringLiteral("dan-pass-1"));
        server().answerNext(
            1, 500, R"({"detail":"boom"})", "application/json", "/veyra/api/admin/users");
        refresh(page);
        QCOMPARE(rows(page, "usersList"), 3);
        QCOMPARE(statValue(page, "users"), QStringLiteral("4"));
    }

    void createDisableAndDeleteAUser()
    {
        AdminScreen *page = openConsole(kRoot);
        QVERIFY(page);
        VEYRA_CHILD(create, QPushButton, page, QStringLiteral("createUserButton"));
        page->findChild<TabBar *>(QStringLiteral("adminTabs"))->setCurrentIndex(AdminScreen::Users);
        QTest::mouseClick(create, Qt::LeftButton);
        QLineEdit *loginId = nullptr;
        QVERIFY(waitUntil([&] {
            loginId = m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserLoginId"));
            return loginId && loginId->isVisible();
        }));
        auto *password = m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserPassword"));
        auto *createButton = m_run->app().findChild<QPushButton *>(QStringLiteral("createButton"));
        QTest::keyClicks(loginId, QStringLiteral(" dave "));
        // A blank password keeps the dialog open and sends nothing.
        QTest::keyClicks(password, QStringLiteral("   "));
        QTest::mouseClick(createButton, Qt::LeftButton);
        QVERIFY(settle());
        QVERIFY(loginId->isVisible());
        QCOMPARE(countOf(QStringLiteral("POST /api/admin/users")), 0);
        password->clear();
        QTest::keyClicks(password, QStringLiteral(" dave-pass "));
        QTest::mouseClick(createButton, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("用户创建成功"); }));
        QVERIFY(waitUntil([&] { return rows(page, "usersList") == 4; }));
        const auto created = firstRequest(QStringLiteral("POST /api/admin/users"));
        QVERIFY(created);
        const Json body = Json::parse(created->body.toStdString());
        QCOMPARE(body.value("login_id", ""), "dave");
        // The password goes as typed, blanks and all; no blank nickname is sent.
        QCOMPARE(body.value("password", ""), " dave-pass ");
        QVERIFY(!body.contains("nickname"));

        const int dave = rowOfTitle(page, "usersList", QStringLiteral("dave"));
        QVERIFY(dave >= 0);
        const QString daveId = userRowKey(page, dave);
        QVERIFY(chooseUserMenu(page, dave, "menuToggle"));
        QVERIFY(waitUntil([&] { return server().state().userById(daveId)->isDisabled; }));
        QVERIFY(waitUntil([&] { return statValue(page, "disabled_users") == "1"; }));

        QVERIFY(chooseUserMenu(page, dave, "menuDelete"));
        QPushButton *confirm = nullptr;
        QVERIFY(waitUntil([&] {
            confirm = m_run->app().findChild<QPushButton *>(QStringLiteral("confirmButton"));
            return confirm && confirm->isVisible();
        }));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("用户已删除"); }));
        QVERIFY(waitUntil([&] { return rows(page, "usersList") == 3; }));
        QVERIFY(!server().state().userById(daveId));
    }

    // A refused 创建用户 stays open with what was typed and tells why; mended, it goes.
    void aRefusedNewUserKeepsWhatWasTyped()
    {
        AdminScreen *page = openConsole(kRoot);
        QVERIFY(page);
        page->findChild<TabBar *>(QStringLiteral("adminTabs"))->setCurrentIndex(AdminScreen::Users);
        VEYRA_CHILD(create, QPushButton, page, QStringLiteral("createUserButton"));
        QTest::mouseClick(create, Qt::LeftButton);
        QLineEdit *loginId = nullptr;
        QVERIFY(waitUntil([&] {
            loginId = m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserLoginId"));
            return loginId && loginId->isVisible();
        }));
        auto *password = m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserPassword"));
        auto *nickname = m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserNickname"));
        auto *createButton = m_run->app().findChild<QPushButton *>(QStringLiteral("createButton"));
        auto *refusal = m_run->app().findChild<QLabel *>(QStringLiteral("newUserRefusal"));
        QVERIFY(password && nickname && createButton && refusal);
        QVERIFY(!refusal->isVisible());
        // The login id is taken.
        QTest::keyClicks(loginId, QStringLiteral("ann"));
        QTest::keyClicks(password, QStringLiteral("new-pass-1"));
        QTest::keyClicks(nickname, QStringLiteral("Annie"));
        QTest::mouseClick(createButton, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return refusal->isVisible(); }));
        QCOMPARE(refusal->text(), QStringLiteral("该账号已被注册"));
        QVERIFY(loginId->isVisible());
        QCOMPARE(loginId->text(), QStringLiteral("ann"));
        QCOMPARE(password->text(), QStringLiteral("new-pass-1"));
        QCOMPARE(nickname->text(), QStringLiteral("Annie"));
        QVERIFY(createButton->isEnabled());
        // Told in the dialog, not in a notice beside it.
        const QStringList notices = NoticeHost::of(page)->noticeTexts();
        QVERIFY(!notices.contains(QStringLiteral("该账号已被注册")));
        QVERIFY(!notices.contains(QStringLiteral("用户创建成功")));
        QCOMPARE(rows(page, "usersList"), 3);

        loginId->clear();
        QTest::keyClicks(loginId, QStringLiteral("annie"));
        QTest::mouseClick(createButton, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("用户创建成功"); }));
        QVERIFY(waitUntil([&] { return rows(page, "usersList") == 4; }));
        QVERIFY(waitUntil([&] {
            return !m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserLoginId"));
        }));
        const devserver::DevUser *annie = server().state().userByLoginId(QStringLiteral("annie"));
        QVERIFY(annie);
        QCOMPARE(annie->nickname, QStringLiteral("Annie"));
    }

    // A server that takes the new user and never answers holds nothing up: 取消 and Escape close
    // the dialog while it waits, and the user it created shows once the list is loaded again.
    void aNewUserLeftWaitingCanBeCancelled_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("取消") << false;
        QTest::newRow("Escape") << true;
    }
    void aNewUserLeftWaitingCanBeCancelled()
    {
        QFETCH(bool, escape);
        AdminScreen *page = openConsole(kRoot);
        QVERIFY(page);
        const NewUserDialog dialog = openNewUserDialog(page);
        QVERIFY(dialog.loginId);
        QTest::keyClicks(dialog.loginId, QStringLiteral("carl"));
        QTest::keyClicks(dialog.password, QStringLiteral("carl-pass-1"));
        server().holdNext(1, QStringLiteral("/veyra/api/admin/users"));
        QTest::mouseClick(dialog.create, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return server().heldAnswers() == 1; }));
        QVERIFY(!dialog.create->isEnabled());
        QVERIFY(dialog.cancel->isEnabled());
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.cancel, Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            return !m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserLoginId"));
        }));

        server().releaseHeld();
        QVERIFY(m_fixture->settle());
        QVERIFY(!NoticeHost::of(page)->noticeTexts().contains(QStringLiteral("用户创建成功")));
        refresh(page);
        QCOMPARE(rows(page, "usersList"), 4);
    }

    // Left waiting, the attempt fails as a failure to reach the server does, told in the dialog,
    // which is free again; an attempt under way shows nothing of the one before it.
    void aNewUserLeftWaitingIsToldAsANetworkError()
    {
        AdminScreen *page = openConsole(kRoot);
        QVERIFY(page);
        m_run->state().api().setClock(m_clock);
        const NewUserDialog dialog = openNewUserDialog(page);
        QVERIFY(dialog.loginId);
        QTest::keyClicks(dialog.loginId, QStringLiteral("ann"));
        QTest::keyClicks(dialog.password, QStringLiteral("new-pass-1"));
        QTest::mouseClick(dialog.create, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return dialog.refusal->isVisible(); }));
        QCOMPARE(dialog.refusal->text(), QStringLiteral("该账号已被注册"));

        dialog.loginId->clear();
        QTest::keyClicks(dialog.loginId, QStringLiteral("carl"));
        server().holdNext(1, QStringLiteral("/veyra/api/admin/users"));
        QTest::mouseClick(dialog.create, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return server().heldAnswers() == 1; }));
        QVERIFY(settle());
        QVERIFY(!dialog.refusal->isVisible());
        m_clock.advance(29s);
        QVERIFY(settle());
        QVERIFY(!dialog.refusal->isVisible());
        QVERIFY(!dialog.create->isEnabled());
        m_clock.advance(2s);
        QVERIFY(waitUntil([&] { return dialog.refusal->isVisible(); }));
        QCOMPARE(dialog.refusal->text(), QStringLiteral("网络错误：请求超时（30 秒无响应）"));
        QVERIFY(dialog.create->isEnabled());
        QCOMPARE(dialog.loginId->text(), QStringLiteral("carl"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] {
            return !m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserLoginId"));
        }));
        server().releaseHeld();
    }

    void resolveAReport()
    {
        AdminScreen *page = openConsole(kRoot);
        QVERIFY(page);
        page->findChild<TabBar *>(QStringLiteral("adminTabs"))
            ->setCurrentIndex(AdminScreen::Reports);
        VEYRA_CHILD(list, PaintedListView, page, QStringLiteral("reportsList"));
        QVERIFY(waitUntil([&] { return list->isVisible(); }));
        const ConsoleRow row
            = list->model()->index(0, 0).data(KeyedListModel::RowRole).value<ConsoleRow>();
        QCOMPARE(row.title, QStringLiteral("举报 #report-0"));
        QVERIFY(clickPart(list, 0, QStringLiteral("handle")));
        QPushButton *dismiss = nullptr;
        QVERIFY(waitUntil([&] {
            dismiss = m_run->app().findChild<QPushButton *>(QStringLiteral("dismissButton"));
            return dismiss && dismiss->isVisible();
        }));
        QTest::mouseClick(dismiss, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("举报已处理"); }));
        QVERIFY(waitUntil([&] {
            return list->model()->index(0, 0).data(KeyedListModel::RowRole).value<ConsoleRow>().mark
                == QStringLiteral("已处理");
        }));
        const auto resolved
            = firstRequest(QStringLiteral("POST /api/admin/reports/report-0001-abcdef/resolve"));
        QVERIFY(resolved);
        QCOMPARE(Json::parse(resolved->body.toStdString()).value("action", ""), "dismiss");
    }

    void aChatsHistoryPagesAcrossAnInstantSharedAtTheBoundary()
    {
        AdminScreen *console = openConsole(kRoot);
        QVERIFY(console);
        console->findChild<TabBar *>(QStringLiteral("adminTabs"))
            ->setCurrentIndex(AdminScreen::ContentTools);
        VEYRA_CHILD(tool, QWidget, console, QStringLiteral("toolRow1"));
        QTest::mouseClick(tool, Qt::LeftButton);
        QVERIFY(m_run->waitForPage<AdminChatsScreen>());
        auto *chats = m_run->currentAs<AdminChatsScreen>();
        testModels(chats);
        VEYRA_CHILD(chatList, PaintedListView, chats, QStringLiteral("adminList"));
        QVERIFY(
            waitUntil([&] { return chatList->isVisible() && chatList->model()->rowCount() == 1; }));
        const QRect first = chatList->visualRect(chatList->model()->index(0, 0));
        QTest::mouseClick(chatList->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(m_run->waitForPage<AdminChatMessagesScreen>());
        auto *history = m_run->currentAs<AdminChatMessagesScreen>();
        testModels(history);
        QCOMPARE(history->chatId(), QStringLiteral("p1"));
        VEYRA_CHILD(list, PaintedListView, history, QStringLiteral("adminList"));
        QVERIFY(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 50; }));
        QCOMPARE(titleAt(list, 0), QStringLiteral("line 10"));
        VEYRA_CHILD(older, QPushButton, history, QStringLiteral("loadOlderButton"));
        QVERIFY(older->isVisible());
        QTest::mouseClick(older, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return list->model()->rowCount() == kHistory; }));
        for (int i = 0; i < kHistory; ++i)
            QCOMPARE(titleAt(list, i), QStringLiteral("line %1").arg(i));
        const auto request = [&] {
            std::optional<devserver::DevRequest> last;
            for (const auto &r : server().requests()) {
                if (r.path.endsWith(QLatin1String("/chats/p1/messages")))
                    last = r;
            }
            return last;
        }();
        QVERIFY(request);
        QCOMPARE(request->queryValue(QStringLiteral("before")).value_or(QString()),
            QStringLiteral("2025-03-01T08:08:00.000Z"));
        QVERIFY(waitUntil([&] { return !older->isVisible(); }));
    }

private:
    struct NewUserDialog
    {
        QLineEdit *loginId = nullptr;
        QLineEdit *password = nullptr;
        QPushButton *create = nullptr;
        QPushButton *cancel = nullptr;
        QLabel *refusal = nullptr;
    };

    // The 创建用户 dialog of the users tab, opened; none of its widgets when it did not open.
    NewUserDialog openNewUserDialog(AdminScreen *page)
    {
        page->findChild<TabBar *>(QStringLiteral("adminTabs"))->setCurrentIndex(AdminScreen::Users);
        auto *open = page->findChild<QPushButton *>(QStringLiteral("createUserButton"));
        if (!open)
            return {};
        QTest::mouseClick(open, Qt::LeftButton);
        NewUserDialog dialog;
        if (!waitUntil([&] {
                dialog.loginId
                    = m_run->app().findChild<QLineEdit *>(QStringLiteral("newUserLoginId"));
                return dialog.loginId && dialog.loginId->isVisible();
            }))
            return {};
        const QWidget *root = ContentDialog::of(dialog.loginId);
        if (!root)
            return {};
        dialog.password = root->findChild<QLineEdit *>(QStringLiteral("newUserPassword"));
        dialog.create = root->findChild<QPushButton *>(QStringLiteral("createButton"));
        dialog.cancel = root->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        dialog.refusal = root->findChild<QLabel *>(QStringLiteral("newUserRefusal"));
        if (!dialog.password || !dialog.create || !dialog.cancel || !dialog.refusal)
            return {};
        return dialog;
    }

    // The console's lists are checked against the model rules through each change.
    static void testModels(QWidget *page)
    {
        for (PaintedListView *view : page->findChildren<PaintedListView *>()) {
            new QAbstractItemModelTester(
                view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, page);
        }
    }

    AdminScreen *openConsole(const SeedAccount &account)
    {
        install().storeSignIn(account);
        m_run = std::make_unique<ShellRun>(install());
        m_run->start();
        if (!m_run->waitForPage<MainScreen>())
            return nullptr;
        pushPage(m_run->app().screenContext(), Route::Admin);
        if (!m_run->waitForPage<AdminScreen>())
            return nullptr;
        auto *page = m_run->currentAs<AdminScreen>();
        testModels(page);
        if (account.loginId == kRoot.loginId && !waitUntil([page] { return !page->isLoading(); }))
            return nullptr;
        return page;
    }

    void refresh(AdminScreen *page)
    {
        const int before = countOf(QStringLiteral("GET /api/admin/stats"));
        QTest::mouseClick(
            page->findChild<QToolButton *>(QStringLiteral("refreshButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            return countOf(QStringLiteral("GET /api/admin/stats")) > before && !page->isLoading();
        }));
    }

    QString statValue(AdminScreen *page, const char *key)
    {
        auto *label = page->findChild<QLabel *>(QStringLiteral("statValue_") + QLatin1String(key));
        return label ? label->text() : QString();
    }

    int rows(AdminScreen *page, const char *list)
    {
        auto *view = page->findChild<PaintedListView *>(QLatin1String(list));
        return view ? view->model()->rowCount() : -1;
    }

    static QString titleAt(PaintedListView *view, int row)
    {
        return view->model()->index(row, 0).data(KeyedListModel::RowRole).value<ConsoleRow>().title;
    }

    int rowOfTitle(AdminScreen *page, const char *list, const QString &title)
    {
        auto *view = page->findChild<PaintedListView *>(QLatin1String(list));
        for (int row = 0; view && row < view->model()->rowCount(); ++row) {
            if (titleAt(view, row) == title)
                return row;
        }
        return -1;
    }

    QString userRowKey(AdminScreen *page, int row)
    {
        auto *view = page->findChild<PaintedListView *>(QStringLiteral("usersList"));
        return view->model()->index(row, 0).data(KeyedListModel::KeyRole).toString();
    }

    // Presses the painted part of the row, scrolled into view first.
    bool clickPart(PaintedListView *view, int row, const QString &partId)
    {
        const QModelIndex index = view->model()->index(row, 0);
        const QRect rect = view->visualRect(index);
        const RowGeometry &laid = view->delegate()->geometry(index, rect.width(), view);
        for (const RowPart &part : laid.parts) {
            if (part.id == partId) {
                QTest::mouseClick(
                    view->viewport(), Qt::LeftButton, {}, rect.topLeft() + part.rect.center());
                return true;
            }
        }
        return false;
    }

    bool chooseUserMenu(AdminScreen *page, int row, const char *item)
    {
        auto *view = page->findChild<PaintedListView *>(QStringLiteral("usersList"));
        if (!clickPart(view, row, QStringLiteral("menu")))
            return false;
        QMenu *menu = nullptr;
        if (!waitUntil([&] {
                // An earlier menu may linger hidden until it is deleted.
                menu = nullptr;
                for (QMenu *shown : view->findChildren<QMenu *>(QStringLiteral("popupMenu"))) {
                    if (shown->isVisible())
                        menu = shown;
                }
                return menu != nullptr;
            }))
            return false;
        auto *action = menu->findChild<QAction *>(QLatin1String(item));
        if (!action)
            return false;
        action->trigger();
        menu->hide();
        return true;
    }

    QString noticeText() const
    {
        NoticeHost *notices = NoticeHost::of(m_run->currentPage());
        return notices && notices->isShowingNotice() ? notices->noticeText() : QString();
    }

    FakeClock m_clock; // the REST client's time where a case sets it; outlives the run
    std::unique_ptr<ShellRun> m_run;
};

VEYRA_TEST_MAIN(AdminScreensTest)
#include "tst_admin_screens.moc"
