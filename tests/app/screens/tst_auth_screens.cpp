/*
 * Drives the sign-in and registration screens of a running shell against a fixture server. Each
 * test starts the fixture, installs and starts a ShellRun and waits for the sign-in page, then
 * types into fields and clicks buttons found by object name. The checks read the page stack, the
 * form's error label, the notice host and the requests the fixture server recorded. Cleanup
 * settles outstanding work before the run and then the fixture are torn down, in that order.
 */
#include "screens/auth/register_screen.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "shell_harness.h"
#include "support/child.h"
#include "support/suite.h"
#include "widgets/app_bar.h"
#include "widgets/notice_host.h"
#include "widgets/spinner_button.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace veyra;
using namespace veyra::test;

class AuthScreensTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // The fixture must be up before install() and the run use it; every test therefore begins on a
    // fresh sign-in page.
    void init()
    {
        startFixture();
        m_run = std::make_unique<ShellRun>(install());
        m_run->start();
        QVERIFY(m_run->waitForPage<LoginScreen>());
    }
    void cleanup()
    {
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        // The run goes before the fixture it was installed from.
        m_run.reset();
        stopFixture();
    }

    // The button is busy right after the click, so the request runs asynchronously; the test waits
    // for the server's text, then checks that the button is free again, the page stayed, and the
    // password field still holds its blanks.
    void refusedSignInShowsTheServersTextAndStays()
    {
        type("loginIdField", QStringLiteral("alice"));
        type("passwordField", QStringLiteral(" wrong "));
        auto *button = page()->findChild<SpinnerButton *>(QStringLiteral("loginButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isBusy());
        QVERIFY(waitUntil([&] { return errorText() == QStringLiteral("账号或密码错误"); }));
        QVERIFY(!button->isBusy());
        QVERIFY(m_run->currentAs<LoginScreen>());
        QCOMPARE(m_run->field("passwordField")->text(), QStringLiteral(" wrong "));
        // The password goes as typed, blanks and all.
        QCOMPARE(signInBody().value("password", ""), " wrong ");
    }

    // The error shows at once without waiting, and no login request reaches the server.
    void incompleteSignInIsStoppedBeforeTheServer()
    {
        type("loginIdField", QStringLiteral("   "));
        type("passwordField", QStringLiteral("alice-demo-pass"));
        QTest::mouseClick(
            page()->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QCOMPARE(errorText(), QStringLiteral("请输入登录ID和密码"));
        QCOMPARE(countOf(QStringLiteral("POST /api/auth/login")), 0);
    }

    // Return in the password field submits like the button; the login id is sent trimmed, "  alice
    // " becoming "alice", remember_me follows the checkbox, and the main screen replaces the stack
    // as its only page.
    void enterInThePasswordFieldSignsIn()
    {
        type("loginIdField", QStringLiteral("  alice  "));
        type("passwordField", QString::fromUtf8(kAlice.password));
        VEYRA_CHILD(rememberMe, QCheckBox, page(), QStringLiteral("rememberMe"));
        rememberMe->setChecked(true);
        QTest::keyClick(m_run->field("passwordField"), Qt::Key_Return);
        QVERIFY(m_run->waitForPage<MainScreen>());
        // The grant request the store sends in the background must finish before teardown.
        waitForPartnerGrant();
        QCOMPARE(m_run->app().navigator()->pages().size(), 1);
        const Json body = signInBody();
        QCOMPARE(body.value("login_id", ""), "alice");
        QCOMPARE(body.value("remember_me", false), true);
    }

    // After logout and a restart at the sign-in route, the stack holds one sign-in page with an
    // empty login id, and the install keeps no token.
    void signingOutLeavesAFreshSignInPageAlone()
    {
        type("loginIdField", QString::fromUtf8(kAlice.loginId));
        type("passwordField", QString::fromUtf8(kAlice.password));
        QTest::keyClick(m_run->field("passwordField"), Qt::Key_Return);
        QVERIFY(m_run->waitForPage<MainScreen>());
        waitForPartnerGrant();
        // As the account's pages sign out: the store, then a fresh stack.
        await(m_run->state().logout());
        restartAt(m_run->app().screenContext(), Route::Login);
        QVERIFY(m_run->waitForPage<LoginScreen>());
        QCOMPARE(m_run->app().navigator()->pages().size(), 1);
        QVERIFY(m_run->field("loginIdField")->text().isEmpty());
        QCOMPARE(install().storedToken(), std::nullopt);
    }

    // A successful registration sends the login id trimmed, leaves out a blank nickname, and ends
    // on a single fresh sign-in page carrying the success notice.
    void registrationLeavesANoticeAndAFreshSignInPage()
    {
        openRegistration();
        type("loginIdField", QStringLiteral(" dora "));
        type("nicknameField", QStringLiteral("   "));
        type("passwordField", QStringLiteral("dora-pass"));
        type("confirmField", QStringLiteral("dora-pass"));
        // The agreement texts tick their boxes like the boxes themselves.
        QTest::mouseClick(
            page()->findChild<QLabel *>(QStringLiteral("agreedTermsText")), Qt::LeftButton);
        QTest::mouseClick(
            page()->findChild<QLabel *>(QStringLiteral("agreedPrivacyText")), Qt::LeftButton);
        VEYRA_CHILD(agreedTerms, QCheckBox, page(), QStringLiteral("agreedTerms"));
        QVERIFY(agreedTerms->isChecked());
        QTest::mouseClick(
            page()->findChild<QPushButton *>(QStringLiteral("registerButton")), Qt::LeftButton);
        QVERIFY(m_run->waitForPage<LoginScreen>());
        QCOMPARE(m_run->app().navigator()->pages().size(), 1);
        QVERIFY(m_run->field("loginIdField")->text().isEmpty());
        NoticeHost *notices = NoticeHost::of(page());
        QVERIFY(notices->isShowingNotice());
        QCOMPARE(notices->noticeText(), QStringLiteral("注册成功！请登录"));
        const auto request = firstRequest(QStringLiteral("POST /api/auth/register"));
        QVERIFY(request);
        const Json body = Json::parse(request->body.toStdString());
        QCOMPARE(body.value("login_id", ""), "dora");
        // The nickname may be absent or null; both are accepted.
        QVERIFY(!body.contains("nickname") || body["nickname"].is_null());
    }

    // First a local check fails with no request sent, then valid input reaches the server, which
    // refuses a login id already in use; the page stays and keeps its input.
    void registrationErrorsShowUnderTheFormAndKeepTheInput()
    {
        openRegistration();
        type("loginIdField", QString::fromUtf8(kAlice.loginId));
        type("passwordField", QStringLiteral("12345"));
        type("confirmField", QStringLiteral("12345"));
        auto *registerButton = page()->findChild<QPushButton *>(QStringLiteral("registerButton"));
        QTest::mouseClick(registerButton, Qt::LeftButton);
        QCOMPARE(errorText(), QStringLiteral("密码至少6位"));
        QCOMPARE(countOf(QStringLiteral("POST /api/auth/register")), 0);

        // A login id that is taken: the server's text replaces the check's.
        type("passwordField", QStringLiteral("123456"));
        type("confirmField", QStringLiteral("123456"));
        VEYRA_CHILD(agreedTerms, QCheckBox, page(), QStringLiteral("agreedTerms"));
        VEYRA_CHILD(agreedPrivacy, QCheckBox, page(), QStringLiteral("agreedPrivacy"));
        agreedTerms->setChecked(true);
        agreedPrivacy->setChecked(true);
        // The same button is clicked again, since the page did not change after the local failure.
        QTest::mouseClick(registerButton, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return errorText() == QStringLiteral("该账号已被注册"); }));
        QVERIFY(m_run->currentAs<RegisterScreen>());
        QCOMPARE(m_run->field("loginIdField")->text(), QString::fromUtf8(kAlice.loginId));
    }

    // The back signal is emitted directly; the registration page is popped, leaving the sign-in
    // page alone.
    void theBackArrowReturnsToTheSignInPage()
    {
        openRegistration();
        auto *bar = page()->findChild<AppBar *>();
        QVERIFY(bar);
        Q_EMIT bar->backRequested();
        QVERIFY(m_run->currentAs<LoginScreen>());
        QCOMPARE(m_run->app().navigator()->pages().size(), 1);
    }

private:
    // The store captures the partner account on its own after a sign-in; that must end before
    // the install it writes to goes.
    void waitForPartnerGrant()
    {
        // Scans every request the server recorded for the grant path, then settles the fixture so
        // the work that follows it ends too.
        QVERIFY(waitUntil([&] {
            const auto requests = server().requests();
            return std::any_of(requests.begin(), requests.end(), [](const auto &request) {
                return request.path == QLatin1String("/strell/grant/token");
            });
        }));
        QVERIFY(m_fixture->settle());
    }

    // The current page changes with navigation, so helpers look it up on each call.
    QWidget *page() const { return m_run->currentPage(); }
    // The field is cleared, then filled through key events, as a user would type.
    void type(const char *field, const QString &text)
    {
        QLineEdit *edit = m_run->field(field);
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QString errorText() const
    {
        // A missing or hidden label reads as empty, so a stale hidden text never matches.
        const auto *label = page()->findChild<QLabel *>(QStringLiteral("errorText"));
        return label && label->isVisible() ? label->text() : QString();
    }
    void openRegistration()
    {
        QTest::mouseClick(
            page()->findChild<QPushButton *>(QStringLiteral("toRegisterButton")), Qt::LeftButton);
        QVERIFY(m_run->currentAs<RegisterScreen>());
    }
    Json signInBody() const
    {
        // The key joins method and path; with no such request the body is an empty object, so
        // value() falls back to its defaults.
        const auto request = firstRequest(QStringLiteral("POST /api/auth/login"));
        return request ? Json::parse(request->body.toStdString()) : Json::object();
    }

    std::unique_ptr<ShellRun> m_run;
};

VEYRA_TEST_MAIN(AuthScreensTest)
#include "tst_auth_screens.moc"
