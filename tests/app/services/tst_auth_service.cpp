/*
 * Tests the service that keeps sign-in tokens, user fields, a device id and an install id in a
 * preference store, sealing each token through a protector before it is written. Most cases build
 * a Fixture, which is a temporary folder, a store file, a fake protector and a service already
 * initialised with that store. Each case drives the service's coroutines to completion with
 * test::await, then checks both what the service answers and what the raw store holds. One case
 * uses a gated protector, so it can hold a seal open and destroy the service in the meantime.
 */
#include "services/auth_service.h"
#include "support/await.h"
#include "support/fake_protector.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veyra;

namespace {

// Carries only a signal, so a test can decide the moment a pending seal resumes.
class HeldGate : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

// Seals only when the test opens the gate, as a worker thread would answer later.
class GatedProtector final : public DataProtector
{
public:
    HeldGate gate;

    // The call suspends until the gate's opened signal fires, then answers "gated:" followed by
    // the base64 of the bytes. A save that calls it stays pending until the test emits the signal.
    QCoro::Task<QString> protect(QByteArray plain) override
    {
        co_await qCoro(&gate, &HeldGate::opened);
        co_return QStringLiteral("gated:") + QString::fromLatin1(plain.toBase64());
    }
    // Always answers nothing, since the test that uses this protector never reads a token back.
    QCoro::Task<std::optional<QByteArray>> unprotect(QString) override { co_return std::nullopt; }
    bool isProtectedForm(const QString &text) const override
    {
        // Recognises exactly the form that protect produces.
        return text.startsWith(QLatin1String("gated:"));
    }
};

} // namespace

class TestAuthService : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Members are built in declaration order. The folder must exist before the store takes a
        // path inside it, and the protector before the service, which is handed it at
        // construction.
        QTemporaryDir dir;
        PreferenceStore store { dir.filePath(QStringLiteral("prefs.json")) };
        test::FakeProtector protector;
        AuthService auth { protector };
        // Each case therefore starts from an initialised service over an empty store file.
        Fixture() { auth.initWith(store); }
    };

    // Parses a literal the caller knows to be valid JSON and unwraps the result.
    static Json signIn(const char *text) { return *json::parse(QByteArray(text)); }

private Q_SLOTS:
    // The owner may drop the service while a save waits for the sealing: the save then fails
    // and writes nothing.
    void saveOutlivedByItsServiceWritesNothing()
    {
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath(QStringLiteral("prefs.json")));
        GatedProtector protector;
        auto auth = std::make_unique<AuthService>(protector);
        auth->initWith(store);
        // The save suspends inside protect, waiting on the gate, before anything reaches the
        // store.
        QCoro::Task<> save = auth->saveTokens(QStringLiteral("A1"), QStringLiteral("R1"));

        // The service is dropped while the save is suspended. Opening the gate afterwards resumes
        // the seal, and the save must then notice that its service is gone.
        auth.reset();
        Q_EMIT protector.gate.opened();
        try {
            test::await(std::move(save));
            QFAIL("the save went on without its service");
        } catch (const std::runtime_error &error) {
            // The failure text must mention "closed". what() is passed as the message so a
            // mismatch shows the actual text.
            QVERIFY2(QByteArray(error.what()).contains("closed"), error.what());
        }
        QVERIFY(!store.contains(AuthService::kTokenKey));
        QVERIFY(!store.contains(AuthService::kRefreshKey));
    }

    void firstStartHasNoAccount()
    {
        Fixture f;
        QVERIFY(!test::await(f.auth.token()));
        QVERIFY(!test::await(f.auth.isLoggedIn()));
        const UserModel user = f.auth.currentUser();
        QCOMPARE(user.id, QString());
        QCOMPARE(user.loginId, QString());
        // An empty account still answers defaults: role "user", nickname absent, both notification
        // kinds on, not disabled.
        QCOMPARE(user.role, QStringLiteral("user"));
        QVERIFY(!user.nickname);
        QVERIFY(user.notifyPrivate && user.notifyGroup && !user.isDisabled);
    }

    void operationsBeforeInitFail()
    {
        test::FakeProtector protector;
        AuthService auth(protector);
        // Reading a user field before initWith throws logic_error rather than answering a default.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, auth.userId());
    }

    void saveLoginStoresTheAnswerProtected()
    {
        Fixture f;
        test::await(f.auth.saveLogin(signIn(
            R"({"access_token":"A1","refresh_token":"R1","user":{"id":42,"login_id":"alice","nickname":null,"avatar_url":"/a.png","is_disabled":true}})")));
        QCOMPARE(test::await(f.auth.token()), QStringLiteral("A1"));
        QCOMPARE(test::await(f.auth.refreshToken()), QStringLiteral("R1"));
        QVERIFY(f.protector.isProtectedForm(*f.store.getString(AuthService::kTokenKey)));
        QVERIFY(f.protector.isProtectedForm(*f.store.getString(AuthService::kRefreshKey)));
        // The id arrives as the number 42 and is kept as the text "42".
        QCOMPARE(f.auth.userId(), QStringLiteral("42"));
        QCOMPARE(f.auth.loginId(), QStringLiteral("alice"));
        QCOMPARE(f.auth.nickname(), QString());
        QCOMPARE(f.auth.avatarUrl(), QStringLiteral("/a.png"));
        QCOMPARE(f.auth.role(), QStringLiteral("user"));
        QCOMPARE(f.auth.currentUser().nickname, QString()); // stored empty, not absent
        // Nothing secret in the file.
        QFile file(f.store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The quoted plain token values must not appear in the file, which shows the store holds
        // only sealed forms.
        QVERIFY(!content.contains("\"A1\"") && !content.contains("\"R1\""));
    }

    void saveLoginWithoutRefreshKeepsTheOldOne()
    {
        Fixture f;
        test::await(f.auth.saveTokens(QStringLiteral("A0"), QStringLiteral("R0")));
        test::await(f.auth.saveLogin(signIn(
            R"({"access_token":"A2","user":{"id":"u2","role":"superadmin","login_id":true}})")));
        QCOMPARE(test::await(f.auth.token()), QStringLiteral("A2"));
        QCOMPARE(test::await(f.auth.refreshToken()), QStringLiteral("R0"));
        QCOMPARE(f.auth.role(), QStringLiteral("superadmin"));
        // A non-text login id is kept as its JSON text, so true becomes "true".
        QCOMPARE(f.auth.loginId(), QStringLiteral("true"));
    }

    void malformedAnswerChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Each row breaks the answer in exactly one way: a token of the wrong type, a missing
        // token, a user that is not an object, or a top level that is not an object.
        QTest::newRow("token not text") << QByteArray(R"({"access_token":5,"user":{"id":"u9"}})");
        QTest::newRow("no token") << QByteArray(R"({"user":{"id":"u9"}})");
        QTest::newRow("user not object") << QByteArray(R"({"access_token":"A9","user":"u9"})");
        QTest::newRow("refresh not text")
            << QByteArray(R"({"access_token":"A9","refresh_token":1,"user":{"id":"u9"}})");
        QTest::newRow("not an object") << QByteArray(R"(["A9"])");
    }

    void malformedAnswerChangesNothing()
    {
        QFETCH(QByteArray, answer);
        Fixture f;
        test::await(f.auth.saveLogin(
            signIn(R"({"access_token":"A1","refresh_token":"R1","user":{"id":"u1"}})")));
        // Every malformed answer throws DecodeError and leaves the previous tokens and user id
        // untouched, so none of it is written partly.
        QVERIFY_THROWS_EXCEPTION(DecodeError, test::await(f.auth.saveLogin(*json::parse(answer))));
        QCOMPARE(test::await(f.auth.token()), QStringLiteral("A1"));
        QCOMPARE(test::await(f.auth.refreshToken()), QStringLiteral("R1"));
        QCOMPARE(f.auth.userId(), QStringLiteral("u1"));
    }

    void withoutProtectionNothingIsWritten()
    {
        Fixture f;
        // With protection unavailable, both kinds of save throw ProtectionError. The store keeps
        // no key at all, not even the user fields, so nothing is written before sealing succeeds.
        f.protector.available = false;
        QVERIFY_THROWS_EXCEPTION(ProtectionError,
            test::await(f.auth.saveLogin(signIn(R"({"access_token":"A1","user":{"id":"u1"}})"))));
        QVERIFY_THROWS_EXCEPTION(ProtectionError,
            test::await(f.auth.saveTokens(QStringLiteral("A"), QStringLiteral("R"))));
        QVERIFY(f.store.keys().isEmpty());
    }

    void olderEncodedTokenIsMigratedOnce()
    {
        Fixture f;
        QVERIFY(f.store.setString(
            AuthService::kTokenKey, QString::fromLatin1(QByteArray("tok-ü").toBase64())));
        QCOMPARE(test::await(f.auth.token()), QStringLiteral("tok-ü"));
        const QString rewritten = *f.store.getString(AuthService::kTokenKey);
        QVERIFY(f.protector.isProtectedForm(rewritten));
        QCOMPARE(test::await(f.auth.token()), QStringLiteral("tok-ü"));
        QCOMPARE(*f.store.getString(AuthService::kTokenKey), rewritten);
        // The first read decoded and resealed the value. The second read found the sealed form, so
        // the store is unchanged and protect ran only once.
        QCOMPARE(f.protector.protectCalls, 1);
    }

    void unreadableTokenAnswersNoneAndStays_data()
    {
        QTest::addColumn<QString>("stored");
        // Rows are values that neither decode as the older base64 form nor unseal. The last one
        // carries the fake protector's prefix but a damaged body.
        QTest::newRow("not base64") << QStringLiteral("%%%not-base64%%%");
        QTest::newRow("base64 of invalid utf-8")
            << QString::fromLatin1(QByteArray("\xff\xfe\xfd").toBase64());
        QTest::newRow("unpadded") << QStringLiteral("YWJj ZA");
        QTest::newRow("sealed but damaged") << QStringLiteral("fake1:@@@");
    }

    void unreadableTokenAnswersNoneAndStays()
    {
        QFETCH(QString, stored);
        Fixture f;
        QVERIFY(f.store.setString(AuthService::kTokenKey, stored));
        QVERIFY(!test::await(f.auth.token()));
        QVERIFY(!test::await(f.auth.isLoggedIn()));
        // An unreadable value answers no token but is left in the store as it was.
        QCOMPARE(f.store.getString(AuthService::kTokenKey), stored);
    }

    void emptyTokenCountsAsSignedIn()
    {
        Fixture f;
        // Empty tokens are still sealed and stored. token() then answers an empty string rather
        // than nothing, and that counts as signed in.
        test::await(f.auth.saveTokens(QString(), QString()));
        QCOMPARE(test::await(f.auth.token()), QString(""));
        QVERIFY(test::await(f.auth.isLoggedIn()));
    }

    void deviceIdAndLogoutKeepTheInstallId()
    {
        Fixture f;
        test::await(f.auth.saveLogin(
            signIn(R"({"access_token":"A1","refresh_token":"R1","user":{"id":"u1"}})")));
        test::await(f.auth.saveDeviceId(QStringLiteral("dev-7")));
        QCOMPARE(f.auth.deviceId(), QStringLiteral("dev-7"));
        // Saving an empty device id removes the key instead of storing an empty value.
        test::await(f.auth.saveDeviceId(QString()));
        QVERIFY(!f.store.contains(AuthService::kDeviceIdKey));
        test::await(f.auth.saveDeviceId(QStringLiteral("dev-8")));

        const QString installId = test::await(f.auth.ensureInstallId());
        // The install id is 32 lower-case hex characters.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
        QVERIFY(hex.match(installId).hasMatch());
        test::await(f.auth.logout());
        // Logout removes every key except the install id, so a later ensureInstallId answers the
        // same id.
        QCOMPARE(f.store.keys(), QStringList { AuthService::kInstallIdKey });
        QCOMPARE(test::await(f.auth.ensureInstallId()), installId);
    }

    void failedWriteIsReported()
    {
        QTemporaryDir dir;
        // A plain file named "blocked" means "blocked/prefs.json" has a file as its parent, so the
        // store cannot write there.
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferenceStore store(dir.filePath(QStringLiteral("blocked/prefs.json")));
        test::FakeProtector protector;
        AuthService auth(protector);
        auth.initWith(store);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            test::await(auth.saveLogin(signIn(R"({"access_token":"A","user":{}})"))));
        // The failed write leaves no readable token behind.
        QVERIFY(!test::await(auth.token()));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
