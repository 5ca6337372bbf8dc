/*
 * Exercises UnifiedAccountService against a local development server, with a fake protector
 * sealing secrets, a fake clock and a preference file in a temporary directory. capture() trades a
 * login id and password for a grant and keeps the credentials only when the grant succeeds.
 * ensureAccessToken() reuses a fresh token, then tries the refresh token, then the stored
 * credentials; forgetTokens() and clear() drop the tokens or everything; signSso() asks the server
 * to sign a product query with an app token. Each test gets a new AccountFixture and checks what
 * reaches the server, the file and the debug log, including that the tested secrets do not appear
 * in plain form.
 */
#include "services/unified_account_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_protector.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// The grant endpoint serves both credential and refresh-token grants; tests tell them apart by
// request body.
const QString kGrantPath = QStringLiteral("/strell/grant/token");
const QString kSignPath = QStringLiteral("/veyra/api/sso/sign");

using Service = UnifiedAccountService;

// Members are built in declaration order, so the temporary directory exists before the store names
// its file inside it, and the service is built after the protector, store and clock it is given;
// destruction runs in reverse, taking the service down first.
struct AccountFixture
{
    test::DevServerFixture server;
    QTemporaryDir dir;
    PreferenceStore store { dir.filePath(QStringLiteral("prefs.json")) };
    test::FakeProtector protector;
    test::FakeClock clock;
    Service service { protector, store, clock };
    DebugLogCapture log;

    // Whole seconds since the epoch on the fake clock, the unit in which issued-at and expiry are
    // stored.
    qint64 now() const { return clock.now().toSecsSinceEpoch(); }

    // Blocks on the protector's asynchronous protect, giving the sealed form the service itself
    // would store.
    QString seal(const QString &plain) { return test::await(protector.protect(plain.toUtf8())); }
    void storeSealed(const QString &key, const QString &plain)
    {
        // A failing QVERIFY returns from this helper only; the failure is recorded but the calling
        // test goes on.
        QVERIFY(store.setString(key, seal(plain)));
    }
    // The plain text of a protected key; none when absent or not in the protected form.
    std::optional<QString> unsealed(const QString &key)
    {
        const std::optional<QString> stored = store.getString(key);
        // Keys holding a plain or Base64 value read as none here, so a secret left in an older
        // form cannot pass as sealed.
        if (!stored || !protector.isProtectedForm(*stored))
            return std::nullopt;
        const auto plain = test::await(protector.unprotect(*stored));
        // A value in protected form that fails to unprotect also reads as none.
        return plain ? std::optional(QString::fromUtf8(*plain)) : std::nullopt;
    }
    // Credentials as a capture stores them, without a grant.
    void storeCredentials(const QString &loginId, const QString &password)
    {
        // The login id is stored as Base64 of its UTF-8 bytes, unsealed; only the password is
        // sealed.
        QVERIFY(store.setString(
            Service::kAccountKey, QString::fromLatin1(loginId.toUtf8().toBase64())));
        storeSealed(Service::kSecretKey, password);
    }
    void capture(const test::SeedAccount &account)
    {
        // Waits for the capture to finish and ignores its result; tests judge it by what was
        // stored and sent.
        test::await(service.capture(
            QString::fromLatin1(account.loginId), QString::fromLatin1(account.password)));
    }

    QList<devserver::DevRequest> requestsTo(const QString &path)
    {
        // Keeps the server's recorded order, so grant bodies can be compared as a sequence.
        QList<devserver::DevRequest> found;
        for (const auto &request : server.server().requests())
            if (request.path == path)
                found.append(request);
        return found;
    }
    QStringList grantBodies()
    {
        QStringList bodies;
        for (const auto &request : requestsTo(kGrantPath))
            bodies.append(QString::fromUtf8(request.body));
        return bodies;
    }
    QByteArray fileContent() const
    {
        // An unopenable file, as before anything was written, reads as empty bytes.
        QFile file(store.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList unifiedKeys() const
    {
        // QStringList::filter matches substrings case-sensitively, so this keeps every key
        // containing the prefix, in the store's key order.
        return store.keys().filter(QStringLiteral("veymsg_unified_"));
    }
    // Whether a diagnostic line carries any of the texts.
    bool logged(const QStringList &secrets) const
    {
        // Substring match over every captured line, so a secret embedded in a longer message still
        // counts.
        for (const QString &line : log.lines())
            for (const QString &secret : secrets)
                if (line.contains(secret))
                    return true;
        return false;
    }
};

QString credentialsBody(const test::SeedAccount &account)
{
    // The exact body the service sends for a credentials grant, fields in this order.
    return QStringLiteral(R"({"account":"%1","password":"%2"})")
        .arg(QLatin1String(account.loginId), QLatin1String(account.password));
}

} // namespace

class TestUnifiedAccountService : public QObject
{
    Q_OBJECT

    // Fixtures are large (a TLS server each), so they live on the heap.
    std::unique_ptr<AccountFixture> m_fixture;

private Q_SLOTS:
    // QtTest calls init and cleanup around each test function and each of its data rows, so no
    // server requests, stored keys or log lines carry over.
    void init() { m_fixture = std::make_unique<AccountFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // The service may go while a capture waits for its grant: the capture then ends when the
    // answer comes, and stores nothing.
    void captureOutlivedByItsServiceStoresNothing()
    {
        AccountFixture &f = *m_fixture;
        // A second service on the fixture's protector, store and clock, so it can be destroyed
        // mid-capture while they stay alive.
        auto service = std::make_unique<Service>(f.protector, f.store, f.clock);
        f.server.server().holdNext(1, kGrantPath);
        auto capture = service->capture(
            QString::fromLatin1(test::kAlice.loginId), QString::fromLatin1(test::kAlice.password));
        // Waiting until the server holds the answer ensures the grant request was sent before the
        // service goes.
        QVERIFY(test::waitUntil([&] { return f.server.server().heldAnswers() == 1; }));

        service.reset();
        f.server.server().releaseHeld();
        // The capture still completes after its service is gone.
        test::await(std::move(capture));

        // None of the four keys may be written by the orphaned capture.
        for (const QString &key :
            { Service::kTokenKey, Service::kRefreshKey, Service::kAccountKey, Service::kSecretKey })
            QVERIFY2(!f.store.contains(key), qPrintable(key));
    }

    void captureKeepsTheCredentialsOfASuccessfulGrant()
    {
        AccountFixture &f = *m_fixture;
        f.capture(test::kAlice);

        const auto grants = f.requestsTo(kGrantPath);
        QCOMPARE(grants.size(), 1);
        // The credentials travel as a JSON body with no bearer token, as the next lines check.
        QCOMPARE(QString::fromUtf8(grants.first().body), credentialsBody(test::kAlice));
        QCOMPARE(grants.first().header("content-type"), QByteArray("application/json"));
        QVERIFY(!grants.first().hasHeader("authorization"));

        // The login id stays in its unsealed Base64 form, while the password and both tokens must
        // unseal.
        QCOMPARE(f.store.getString(Service::kAccountKey), QStringLiteral("YWxpY2U="));
        QCOMPARE(f.unsealed(Service::kSecretKey), QString::fromLatin1(test::kAlice.password));
        const std::optional<QString> token = f.unsealed(Service::kTokenKey);
        // pa_ and pr_ are the prefixes of the development server's access and refresh tokens.
        QVERIFY(token && token->startsWith(QLatin1String("pa_")));
        const std::optional<QString> refresh = f.unsealed(Service::kRefreshKey);
        QVERIFY(refresh && refresh->startsWith(QLatin1String("pr_")));
        QCOMPARE(f.store.getInt(Service::kIssuedAtKey), f.now());
        // Issued-at is the fake clock's current second, and expiry 7200 s later.
        QCOMPARE(f.store.getInt(Service::kExpiryKey), f.now() + 7200);

        // The raw file bytes must hold neither the password nor either token in plain text, and no
        // log line may carry them.
        const QByteArray file = f.fileContent();
        QVERIFY(!file.contains(test::kAlice.password));
        QVERIFY(!file.contains(token->toLatin1()) && !file.contains(refresh->toLatin1()));
        QVERIFY(!f.logged({ QString::fromLatin1(test::kAlice.password), *token, *refresh }));
    }

    void failedCaptureKeepsTheOlderCredentials_data()
    {
        // Status 0 leaves the dev server to answer on its own, which refuses the wrong password.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("refused") << 0 << QByteArray();
        QTest::newRow("201") << 201 << QByteArray(R"({"accessToken":"T1"})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"down"})");
    }

    void failedCaptureKeepsTheOlderCredentials()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        AccountFixture &f = *m_fixture;
        // Bob's capture supplies the older credentials that the failed capture must leave
        // untouched.
        f.capture(test::kBob);
        const QByteArray before = f.fileContent();

        if (status != 0)
            f.server.server().answerNext(1, status, answer, "application/json", kGrantPath);
        // Bob's password is wrong for Alice: refused unless the answer is replaced.
        test::await(f.service.capture(QStringLiteral("alice"), QStringLiteral("bob-demo-pass")));

        // Bob's grant plus the failed one; the failed attempt was sent but wrote nothing.
        QCOMPARE(f.requestsTo(kGrantPath).size(), 2);
        // Byte-for-byte equal file content proves no key was added, changed or removed.
        QCOMPARE(f.fileContent(), before);
        QCOMPARE(f.unsealed(Service::kSecretKey), QString::fromLatin1(test::kBob.password));
    }

    void withoutProtectionNoCredentialIsStored()
    {
        AccountFixture &f = *m_fixture;
        // With protection unavailable nothing can be sealed.
        f.protector.available = false;
        f.capture(test::kAlice);

        QVERIFY(f.store.keys().isEmpty());
        // Not even sent: a grant whose credentials cannot be kept is of no later use.
        QVERIFY(f.requestsTo(kGrantPath).isEmpty());
        // Exactly one diagnostic line, tagged with the service's prefix and free of the password.
        QCOMPARE(f.log.lines().size(), 1);
        QVERIFY(f.log.lines().first().startsWith(QLatin1String("[UnifiedAccount] ")));
        QVERIFY(!f.logged({ QString::fromLatin1(test::kAlice.password) }));
    }

    void withoutProtectionNoTokenIsStored()
    {
        AccountFixture &f = *m_fixture;
        // The older form: the password as plain Base64, unsealed.
        const QString olderSecret
            = QString::fromLatin1(QByteArray(test::kAlice.password).toBase64());
        QVERIFY(f.store.setString(Service::kAccountKey, QStringLiteral("YWxpY2U=")));
        QVERIFY(f.store.setString(Service::kSecretKey, olderSecret));
        f.protector.available = false;

        // The older-form credentials are still sent once, but with no protection the resulting
        // token cannot be stored and none is returned.
        QVERIFY(!test::await(f.service.ensureAccessToken()));
        QCOMPARE(f.requestsTo(kGrantPath).size(), 1);
        // Only the two credential keys remain, and the secret stays in its older form rather than
        // being resealed.
        QCOMPARE(f.unifiedKeys(), (QStringList { Service::kAccountKey, Service::kSecretKey }));
        QCOMPARE(f.store.getString(Service::kSecretKey), olderSecret);
        QVERIFY(!f.log.lines().isEmpty());
        // Neither the password nor anything with the access-token prefix may reach the log.
        QVERIFY(!f.logged({ QString::fromLatin1(test::kAlice.password), QStringLiteral("pa_") }));
    }

    void grantAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<QString>("refresh");

        // Each row starts with this refresh token sealed in the store; rows whose grant leaves the
        // refresh token alone expect it still there.
        const QString kept = QStringLiteral("R-old");
        // A full answer: lifetime 600 s and a new refresh token R1 replacing R-old.
        QTest::newRow("complete")
            << 200
            << QByteArray(R"({"accessToken":"T1","refreshToken":"R1","accessExpiresIn":600})")
            << true << qint64(600) << QStringLiteral("R1");
        // Without a lifetime the expiry defaults to 7200 s after issue, and with no refresh token
        // the old one stays.
        QTest::newRow("no lifetime")
            << 200 << QByteArray(R"({"accessToken":"T1"})") << true << qint64(7200) << kept;
        QTest::newRow("null lifetime")
            << 200 << QByteArray(R"({"accessToken":"T1","accessExpiresIn":null})") << true
            << qint64(7200) << kept;
        // A fractional lifetime is truncated: 99.9 gives an expiry 99 s after issue.
        QTest::newRow("fractional lifetime")
            << 200 << QByteArray(R"({"accessToken":"T1","accessExpiresIn":99.9})") << true
            << qint64(99) << kept;
        // An empty refresh token counts as none, so R-old is kept while the grant still succeeds.
        QTest::newRow("empty refresh token")
            << 200 << QByteArray(R"({"accessToken":"T1","refreshToken":""})") << true
            << qint64(7200) << kept;

        // Only status 200 counts; 201 with a valid body is refused.
        QTest::newRow("201") << 201 << QByteArray(R"({"accessToken":"T1","refreshToken":"R1"})")
                             << false << qint64(0) << kept;
        QTest::newRow("empty access token")
            << 200 << QByteArray(R"({"accessToken":""})") << false << qint64(0) << kept;
        QTest::newRow("no access token") << 200 << QByteArray("{}") << false << qint64(0) << kept;
        QTest::newRow("access token not text")
            << 200 << QByteArray(R"({"accessToken":5})") << false << qint64(0) << kept;
        // One mistyped field refuses the whole answer, access token included.
        QTest::newRow("refresh token not text")
            << 200 << QByteArray(R"({"accessToken":"T1","refreshToken":7})") << false << qint64(0)
            << kept;
        // The lifetime must be a JSON number; the text "600" is refused rather than converted.
        QTest::newRow("lifetime not a number")
            << 200 << QByteArray(R"({"accessToken":"T1","accessExpiresIn":"600"})") << false
            << qint64(0) << kept;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>ok</html>") << false << qint64(0)
                                  << kept;
        QTest::newRow("not an object")
            << 200 << QByteArray(R"(["T1"])") << false << qint64(0) << kept;
    }

    void grantAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, granted);
        QFETCH(qint64, lifetime);
        QFETCH(QString, refresh);
        AccountFixture &f = *m_fixture;
        f.storeSealed(Service::kRefreshKey, QStringLiteral("R-old"));
        // Snapshot taken after seeding R-old, so refused rows can require an unchanged file.
        const QByteArray before = f.fileContent();

        // Replaces the server's next answer on the grant path only.
        f.server.server().answerNext(1, status, answer, "application/json", kGrantPath);
        f.capture(test::kAlice);

        QCOMPARE(f.unsealed(Service::kRefreshKey), refresh);
        if (!granted) {
            // Nothing of a refused or malformed answer is written, not even its access token.
            QCOMPARE(f.fileContent(), before);
            return;
        }
        QCOMPARE(f.unsealed(Service::kTokenKey), QStringLiteral("T1"));
        QCOMPARE(f.store.getInt(Service::kIssuedAtKey), f.now());
        // Expiry equals issue time plus the row's lifetime, for example 600 or the 7200 default.
        QCOMPARE(f.store.getInt(Service::kExpiryKey), f.now() + lifetime);
        // A successful grant also stores the captured password sealed.
        QCOMPARE(f.unsealed(Service::kSecretKey), QString::fromLatin1(test::kAlice.password));
    }

    void answersAfterTheTimeLimitAreIgnored_data()
    {
        QTest::addColumn<int>("waitedMs");
        QTest::addColumn<bool>("granted");
        // The time limit on the fake clock is 10 s: an answer released after 9999 ms still counts,
        // one after 10000 ms does not.
        QTest::newRow("just in time") << 9999 << true;
        QTest::newRow("too late") << 10000 << false;
    }

    void answersAfterTheTimeLimitAreIgnored()
    {
        QFETCH(int, waitedMs);
        QFETCH(bool, granted);
        AccountFixture &f = *m_fixture;
        devserver::DevServer &server = f.server.server();
        // An app access token issued straight from the server state, so signSso has a valid token
        // without any grant.
        const auto appTokens
            = server.state().issueTokens(QString::fromLatin1(test::kAlice.id), server.now());

        // Neither answer comes before the clock has moved.
        server.holdNext(2);
        auto capture = f.service.capture(
            QString::fromLatin1(test::kAlice.loginId), QString::fromLatin1(test::kAlice.password));
        auto sign = f.service.signSso(appTokens.accessToken, QStringLiteral("mall"));
        // Both requests must be held before the clock moves, so the wait is measured from their
        // start.
        QVERIFY(test::waitUntil([&] { return server.heldAnswers() == 2; }));
        f.clock.advance(std::chrono::milliseconds(waitedMs));
        // Lets the service's timers fire on the advanced clock before the answers are released.
        QVERIFY(test::settle());
        server.releaseHeld();

        test::await(std::move(capture));
        // The sign request and the capture share the outcome: both succeed in time or both fail.
        QCOMPARE(test::await(std::move(sign)).has_value(), granted);
        // The capture kept the credentials only when its grant answer counted.
        QCOMPARE(f.store.contains(Service::kSecretKey), granted);
        // The late answers arrive and change nothing.
        QVERIFY(f.server.settle());
        QCOMPARE(f.store.contains(Service::kTokenKey), granted);
        QCOMPARE(f.store.contains(Service::kSecretKey), granted);
    }

    void freshnessWindow_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("reused");
        // Tokens issued up to 30 s ago, or up to 5 s ahead of the local clock, are reused; 31 s
        // old or 6 s ahead forces a new grant.
        QTest::newRow("just issued") << 0 << true;
        QTest::newRow("30 s old") << 30 << true;
        QTest::newRow("31 s old") << 31 << false;
        QTest::newRow("5 s ahead") << -5 << true;
        QTest::newRow("6 s ahead") << -6 << false;
    }

    void freshnessWindow()
    {
        QFETCH(int, age);
        QFETCH(bool, reused);
        AccountFixture &f = *m_fixture;
        f.storeCredentials(QStringLiteral("alice"), QString::fromLatin1(test::kAlice.password));
        f.storeSealed(Service::kTokenKey, QStringLiteral("T-stored"));
        // Issued-at is set age seconds before now; a negative age puts it ahead.
        QVERIFY(f.store.setInt(Service::kIssuedAtKey, f.now() - age));
        // The expiry plays no part.
        QVERIFY(f.store.setInt(Service::kExpiryKey, f.now() - 1000));

        const std::optional<QString> token = test::await(f.service.ensureAccessToken());
        QVERIFY(token && !token->isEmpty());
        QCOMPARE(*token == QStringLiteral("T-stored"), reused);
        // A reused token costs no request; a stale one takes one grant with the stored
        // credentials.
        QCOMPARE(f.requestsTo(kGrantPath).size(), reused ? 0 : 1);
    }

    void sourcesAreTriedInOrder()
    {
        AccountFixture &f = *m_fixture;
        f.capture(test::kAlice);
        // Forgets the capture's grant so later counts cover only ensureAccessToken.
        f.server.server().clearRequests();

        // The token of the capture is fresh and comes from the file.
        const std::optional<QString> first = test::await(f.service.ensureAccessToken());
        QCOMPARE(first, f.unsealed(Service::kTokenKey));
        // Then from memory, whatever the file holds.
        f.storeSealed(Service::kTokenKey, QStringLiteral("T-other"));
        // The in-memory token wins over the changed file value, and no grant is sent.
        QCOMPARE(test::await(f.service.ensureAccessToken()), first);
        QVERIFY(f.requestsTo(kGrantPath).isEmpty());

        // Both stale: the refresh token comes before the credentials.
        const std::optional<QString> oldRefresh = f.unsealed(Service::kRefreshKey);
        // 31 s moves both the memory and file tokens past the 30 s freshness window.
        f.clock.advance(31s);
        const std::optional<QString> second = test::await(f.service.ensureAccessToken());
        QVERIFY(second && second != first && second != QStringLiteral("T-other"));
        // Exactly one grant, made with the stored refresh token and not the credentials.
        QCOMPARE(f.grantBodies(),
            QStringList { QStringLiteral(R"({"refreshToken":"%1"})").arg(*oldRefresh) });
        QCOMPARE(f.unsealed(Service::kTokenKey), second);
        // The grant rotates the refresh token.
        QVERIFY(f.unsealed(Service::kRefreshKey) != oldRefresh);
        QCOMPARE(f.store.getInt(Service::kIssuedAtKey), f.now());

        // The new token is held in memory too.
        QVERIFY(f.store.remove(Service::kTokenKey));
        QCOMPARE(test::await(f.service.ensureAccessToken()), second);
        QCOMPARE(f.requestsTo(kGrantPath).size(), 1);
    }

    void refusedRefreshFallsBackToTheCredentials()
    {
        AccountFixture &f = *m_fixture;
        f.capture(test::kAlice);
        // Replaces the good refresh token with one the server will refuse.
        f.storeSealed(Service::kRefreshKey, QStringLiteral("pr_revoked"));
        f.server.server().clearRequests();
        f.clock.advance(31s);

        const std::optional<QString> token = test::await(f.service.ensureAccessToken());
        // The refused refresh grant is followed by a credentials grant, in that order, and the
        // second grant's tokens are stored.
        QCOMPARE(f.grantBodies(),
            (QStringList { QStringLiteral(R"({"refreshToken":"pr_revoked"})"),
                credentialsBody(test::kAlice) }));
        QVERIFY(token && token->startsWith(QLatin1String("pa_")));
        QCOMPARE(f.unsealed(Service::kTokenKey), token);
        const std::optional<QString> refresh = f.unsealed(Service::kRefreshKey);
        QVERIFY(refresh && refresh != QStringLiteral("pr_revoked"));
        QCOMPARE(f.store.getInt(Service::kIssuedAtKey), f.now());
        // Neither the revoked refresh token, the new tokens nor the password may appear in the
        // log.
        QVERIFY(!f.logged({ QStringLiteral("pr_revoked"), *token, *refresh,
            QString::fromLatin1(test::kAlice.password) }));
    }

    void withoutAUsableSourceAllTokensGo_data()
    {
        QTest::addColumn<bool>("withSources");
        QTest::newRow("nothing to grant with") << false;
        QTest::newRow("refresh token and credentials refused") << true;
    }

    void withoutAUsableSourceAllTokensGo()
    {
        QFETCH(bool, withSources);
        AccountFixture &f = *m_fixture;
        // A token 60 s old is past the freshness window even though its expiry is 7140 s away.
        f.storeSealed(Service::kTokenKey, QStringLiteral("T-stale"));
        QVERIFY(f.store.setInt(Service::kIssuedAtKey, f.now() - 60));
        QVERIFY(f.store.setInt(Service::kExpiryKey, f.now() + 7140));
        if (withSources) {
            f.storeSealed(Service::kRefreshKey, QStringLiteral("pr_revoked"));
            // A revoked refresh token and a wrong password: both grants are sent and both refused.
            f.storeCredentials(QStringLiteral("alice"), QStringLiteral("not-her-password"));
        }

        QVERIFY(!test::await(f.service.ensureAccessToken()));
        // With nothing to grant with, no request is made.
        QCOMPARE(f.requestsTo(kGrantPath).size(), withSources ? 2 : 0);
        const QStringList credentials { Service::kAccountKey, Service::kSecretKey };
        // Every token key goes; the credentials, when present, are kept.
        QCOMPARE(f.unifiedKeys(), withSources ? credentials : QStringList());
    }

    void olderFormSecretIsReadOnceAndSealed()
    {
        AccountFixture &f = *m_fixture;
        // Credentials in the older form: login id in Base64 and password in plain Base64, neither
        // sealed.
        QVERIFY(f.store.setString(Service::kAccountKey, QStringLiteral("YWxpY2U=")));
        QVERIFY(f.store.setString(Service::kSecretKey,
            QString::fromLatin1(QByteArray(test::kAlice.password).toBase64())));

        QVERIFY(test::await(f.service.ensureAccessToken()));
        // The older secret is decoded and sent once as an ordinary credentials grant.
        QCOMPARE(f.grantBodies(), QStringList { credentialsBody(test::kAlice) });
        // After use the secret is rewritten in sealed form with the same password.
        QCOMPARE(f.unsealed(Service::kSecretKey), QString::fromLatin1(test::kAlice.password));
        // The login id is no secret and keeps its form.
        QCOMPARE(f.store.getString(Service::kAccountKey), QStringLiteral("YWxpY2U="));
    }

    // Capture and clear both run unawaited beside sign-in and sign-out.
    void grantsUnderWayWhenSignedOutStoreNothing()
    {
        AccountFixture &f = *m_fixture;
        devserver::DevServer &server = f.server.server();
        // Holds the capture's grant answer so clear() runs while it is pending.
        server.holdNext(1, kGrantPath);
        auto capture = f.service.capture(
            QString::fromLatin1(test::kAlice.loginId), QString::fromLatin1(test::kAlice.password));
        QVERIFY(test::waitUntil([&] { return server.heldAnswers() == 1; }));
        test::await(f.service.clear());
        server.releaseHeld();
        test::await(std::move(capture));
        // The pending capture, finishing after clear, stores nothing, not even the credentials.
        QVERIFY(f.unifiedKeys().isEmpty());

        // Second case: a grant started by ensureAccessToken from stored credentials.
        f.storeCredentials(
            QString::fromLatin1(test::kAlice.loginId), QString::fromLatin1(test::kAlice.password));
        server.holdNext(1, kGrantPath);
        auto ensure = f.service.ensureAccessToken();
        QVERIFY(test::waitUntil([&] { return server.heldAnswers() == 1; }));
        test::await(f.service.clear());
        server.releaseHeld();
        // The pending ensure returns no token, and clear's removal of the credentials stands.
        QVERIFY(!test::await(std::move(ensure)));
        QVERIFY(f.unifiedKeys().isEmpty());
    }

    void forgetTokensKeepsTheCredentialsAndClearRemovesAll()
    {
        AccountFixture &f = *m_fixture;
        f.capture(test::kAlice);
        const std::optional<QString> cached = test::await(f.service.ensureAccessToken());
        QVERIFY(cached);
        // After capture and ensure the store holds six unified keys.
        QCOMPARE(f.unifiedKeys().size(), 6);

        test::await(f.service.forgetTokens());
        // forgetTokens keeps only the two credential keys.
        QCOMPARE(f.unifiedKeys(), (QStringList { Service::kAccountKey, Service::kSecretKey }));
        f.server.server().clearRequests();
        const std::optional<QString> regranted = test::await(f.service.ensureAccessToken());
        // The next ensure grants anew from the kept credentials, yielding a different token.
        QVERIFY(regranted && regranted != cached);
        QCOMPARE(f.grantBodies(), QStringList { credentialsBody(test::kAlice) });

        test::await(f.service.clear());
        QVERIFY(f.unifiedKeys().isEmpty());
        // After clear there is nothing to grant with: no token and no further request, so the
        // count stays at the one regrant.
        QVERIFY(!test::await(f.service.ensureAccessToken()));
        QCOMPARE(f.requestsTo(kGrantPath).size(), 1);
    }

    void signSso_data()
    {
        QTest::addColumn<bool>("validToken");
        QTest::addColumn<int>("status"); // 0: the server's own answer
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("query"); // empty: none

        // The expected start of a signed query; the time value after ts= varies, and a &sign= part
        // must follow.
        const QString signedQuery = QStringLiteral("uid=u1001&prod=mall&ts=");
        QTest::newRow("signed") << true << 0 << QByteArray() << signedQuery;
        // An unknown token leaves the server's own answer to refuse it.
        QTest::newRow("unknown token") << false << 0 << QByteArray() << QString();
        // An empty query, a non-200 status, a non-text query, a non-object or a non-JSON answer
        // each yield no ticket.
        QTest::newRow("empty query") << true << 200 << QByteArray(R"({"query":""})") << QString();
        QTest::newRow("201") << true << 201 << QByteArray(R"({"query":"a=b"})") << QString();
        QTest::newRow("query not text") << true << 200 << QByteArray(R"({"query":5})") << QString();
        QTest::newRow("not an object") << true << 200 << QByteArray(R"(["a=b"])") << QString();
        QTest::newRow("not JSON") << true << 200 << QByteArray("a=b") << QString();
    }

    void signSso()
    {
        QFETCH(bool, validToken);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, query);
        AccountFixture &f = *m_fixture;
        devserver::DevServer &server = f.server.server();
        const QString token = validToken
            ? server.state()
                  .issueTokens(QString::fromLatin1(test::kAlice.id), server.now())
                  .accessToken
            : QStringLiteral("not-a-token");
        // Replaces only the next answer on the sign path.
        if (status != 0)
            server.answerNext(1, status, answer, "application/json", kSignPath);

        const std::optional<QString> ticket
            = test::await(f.service.signSso(token, QStringLiteral("mall")));
        if (query.isEmpty())
            QVERIFY(!ticket);
        else
            QVERIFY(
                ticket && ticket->startsWith(query) && ticket->contains(QLatin1String("&sign=")));

        // One request, never repeated after a 401 nor preceded by a token refresh.
        QCOMPARE(server.requests().size(), 1);
        const devserver::DevRequest &request = server.requests().first();
        QCOMPARE(request.path, kSignPath);
        // The body names only the product; the token goes in the bearer header.
        QCOMPARE(request.body, QByteArray(R"({"prod":"mall"})"));
        QCOMPARE(request.header("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // The app token must not appear in any log line.
        QVERIFY(!f.logged({ token }));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestUnifiedAccountService)
#include "tst_unified_account_service.moc"
