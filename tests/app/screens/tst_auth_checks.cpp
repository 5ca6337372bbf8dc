/*
 * Table-driven checks of the sign-in and registration input rules, calling the check functions
 * directly with no window or server. Each data function lists rows of input and the exact error
 * text expected, with an empty optional meaning the form passes, and the matching test compares
 * one call against it. The registration rows also pin down the order of the checks: required
 * fields, then length, then the confirmation, then the two agreements. The nickname test covers
 * how an optional nickname is cleaned before it is sent.
 */
#include "screens/auth/auth_checks.h"
#include "support/metatypes.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;

class AuthChecksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The login id is judged after trimming blanks and tabs, but the password only for being
    // empty, so a password of blanks passes.
    void signIn_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("password");
        // An empty optional means the form may go to the server; otherwise the text is what the
        // form shows.
        QTest::addColumn<std::optional<QString>>("error");
        const std::optional<QString> missing = QStringLiteral("请输入登录ID和密码");
        QTest::newRow("both given") << "alice"
                                    << "pw" << std::optional<QString>();
        QTest::newRow("blank login id") << "  \t "
                                        << "pw" << missing;
        QTest::newRow("empty password") << "alice"
                                        << "" << missing;
        // The server judges the rest: a short password and any login id form pass.
        QTest::newRow("one-letter password") << "not-an-address"
                                             << "x" << std::optional<QString>();
        QTest::newRow("password of blanks") << "alice"
                                            << "   " << std::optional<QString>();
    }
    void signIn()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, password);
        QFETCH(std::optional<QString>, error);
        QCOMPARE(signInInputError(loginId, password), error);
    }

    // Each row breaks the first check it names and, where it can, later ones too: only the first
    // failing check speaks.
    void registration_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("terms");
        QTest::addColumn<bool>("privacy");
        QTest::addColumn<std::optional<QString>>("error");
        // Wraps a UTF-8 literal in the optional the error column holds, so each row ends with its
        // message.
        const auto text
            = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
        QTest::newRow("all fine") << "dora"
                                  << "secret"
                                  << "secret" << true << true << std::optional<QString>();
        // This row breaks every check, with a short password, a differing confirmation and nothing
        // ticked, yet only the required-fields text comes back.
        QTest::newRow("blank login id first") << "   "
                                              << "abc"
                                              << "x" << false << false << text("请填写必填项");
        QTest::newRow("empty password") << "dora"
                                        << ""
                                        << "" << true << true << text("请填写必填项");
        // Length is checked before the confirmation, so five equal characters still fail on
        // length.
        QTest::newRow("five characters even when confirmed")
            << "dora"
            << "12345"
            << "12345" << true << true << text("密码至少6位");
        // Three emoji are six UTF-16 units.
        QTest::newRow("length counts UTF-16 units")
            << "dora"
            << "😀😀😀"
            << "😀😀😀" << true << true << std::optional<QString>();
        // Six is the least length that passes.
        QTest::newRow("six characters pass")
            << "dora"
            << "123456"
            << "123456" << true << true << std::optional<QString>();
        // Agreements are unticked here too, yet the mismatch is reported, so the confirmation
        // check comes first.
        QTest::newRow("confirmation differs before agreements")
            << "dora"
            << "secret"
            << "secreT" << false << false << text("两次密码不一致");
        // A trailing blank in the confirmation alone is enough for a mismatch.
        QTest::newRow("confirmation is not trimmed")
            << "dora"
            << "secret"
            << "secret " << true << true << text("两次密码不一致");
        // Either agreement left unticked gives the same text, as the next row shows.
        QTest::newRow("terms unticked")
            << "dora"
            << "secret"
            << "secret" << false << true << text("请阅读并同意用户协议和隐私政策");
        QTest::newRow("privacy unticked")
            << "dora"
            << "secret"
            << "secret" << true << false << text("请阅读并同意用户协议和隐私政策");
    }
    void registration()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, terms);
        QFETCH(bool, privacy);
        QFETCH(std::optional<QString>, error);
        const RegisterForm form { loginId, QString(), password, confirmation, terms, privacy };
        QCOMPARE(registerFormError(form), error);
    }

    // An empty or blank nickname yields no value, so none is sent; any other is trimmed, "  Dora "
    // giving "Dora".
    void nickname()
    {
        QCOMPARE(registerNickname(QString()), std::nullopt);
        QCOMPARE(registerNickname(QStringLiteral("  \t ")), std::nullopt);
        QCOMPARE(registerNickname(QStringLiteral("  Dora ")), QStringLiteral("Dora"));
    }
};

VEYRA_TEST_GUILESS_MAIN(AuthChecksTest)
#include "tst_auth_checks.moc"
