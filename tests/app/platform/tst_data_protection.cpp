/*
 * Tests sealWithKey and openWithKey on their own, then SecretServiceProtector, which seals data
 * with a key kept in the keyring through a client library loaded from a path. Last comes
 * AuthService, which stores login tokens through that protector. protect and unprotect are awaited
 * with test::await. A failed protect throws ProtectionError, while a failed unprotect gives an
 * empty result. Slots that need a keyring skip unless VEYRA_KEYRING is 1, and the no-bus check
 * runs only when it is not.
 */
#include "services/auth_service.h"
#include "services/platform/secret_service_protector.h"
#include "support/await.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {

// The library path is fixed at build time through a macro.
const QString kLibrary = QStringLiteral(VEYRA_SECRET_SERVICE_LIBRARY);

} // namespace

// Runs twice: inside a private D-Bus session with a keyring (VEYRA_KEYRING=1), and without any
// session bus, where protection must fail closed.
class TestDataProtection : public QObject
{
    Q_OBJECT

private:
    static bool withKeyring() { return qEnvironmentVariableIntValue("VEYRA_KEYRING") == 1; }

private Q_SLOTS:
    void sealOpensOnlyWithTheSameKeyAndUntampered()
    {
        // A fixed 32-byte key.
        const QByteArray key(32, 'k');
        const QByteArray plain = QStringLiteral("tøken 🙂").toUtf8();
        const QByteArray sealed = sealWithKey(key, plain);
        QCOMPARE(openWithKey(key, sealed), plain);
        QVERIFY(sealWithKey(key, plain) != sealed); // a fresh nonce each time
        // A different key must fail to open the sealed bytes.
        QVERIFY(!openWithKey(QByteArray(32, 'x'), sealed));
        QByteArray tampered = sealed;
        // Flipping a single bit of byte 20 must make opening fail.
        tampered[20] = char(tampered[20] ^ 1);
        QVERIFY(!openWithKey(key, tampered));
        // Sealed data cut to 27 bytes must be rejected.
        QVERIFY(!openWithKey(key, sealed.left(27)));
        // An empty plaintext seals and opens back to an empty array.
        QCOMPARE(openWithKey(key, sealWithKey(key, {})), QByteArray());
    }

    void roundTripThroughTheKeyring()
    {
        if (!withKeyring())
            QSKIP("runs inside the keyring session");
        SecretServiceProtector first(kLibrary);
        // The sealed text must start with kPrefix and must not contain the plaintext.
        const QString sealed = test::await(first.protect("secret-token"));
        QVERIFY(sealed.startsWith(SecretServiceProtector::kPrefix));
        QVERIFY(!sealed.contains(QLatin1String("secret")));
        QCOMPARE(test::await(first.unprotect(sealed)), QByteArray("secret-token"));
        // Another instance (as after a restart) finds the same key in the keyring.
        SecretServiceProtector second(kLibrary);
        QCOMPARE(test::await(second.unprotect(sealed)), QByteArray("secret-token"));
        // Older base64 text is not this protector's form.
        QVERIFY(!second.isProtectedForm(QStringLiteral("c2VjcmV0")));
        QVERIFY(!test::await(second.unprotect(QStringLiteral("c2VjcmV0"))));
    }

    void oneProtectorServesManyUses()
    {
        if (!withKeyring())
            QSKIP("runs inside the keyring session");
        SecretServiceProtector protector(kLibrary);
        QStringList sealed;
        // Six seals from one instance, each of which must open back to its own number.
        for (int i = 0; i < 6; ++i)
            sealed.append(test::await(protector.protect(QByteArray::number(i))));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(test::await(protector.unprotect(sealed.at(i))), QByteArray::number(i));
        // A fresh instance must still open the last seal, so the key is fetched from the keyring,
        // not held only in memory.
        SecretServiceProtector afterRestart(kLibrary);
        QCOMPARE(test::await(afterRestart.unprotect(sealed.last())), QByteArray("5"));
    }

    void signInThenSeveralTokenReads()
    {
        if (!withKeyring())
            QSKIP("runs inside the keyring session");
        QTemporaryDir dir;
        // Preferences live in a temporary directory, so the test never touches real settings.
        PreferenceStore store(dir.filePath(QStringLiteral("prefs.json")));
        SecretServiceProtector protector(kLibrary);
        AuthService auth(protector);
        // The service is bound to the store before saveLogin writes the tokens.
        auth.initWith(store);
        test::await(auth.saveLogin(*json::parse(
            R"({"access_token":"A1","refresh_token":"R1","user":{"id":"u1","login_id":"alice"}})")));
        // Each repeated read must give the same access and refresh tokens.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(test::await(auth.token()), QStringLiteral("A1"));
            QCOMPARE(test::await(auth.refreshToken()), QStringLiteral("R1"));
        }
    }

    void concurrentFirstUsesShareOneKey()
    {
        if (!withKeyring())
            QSKIP("runs inside the keyring session");
        SecretServiceProtector protector(kLibrary);
        // Both protect calls start before either is awaited, so both first uses compete to create
        // the key. A separate reader opening both seals shows they share one key.
        auto a = protector.protect("a");
        auto b = protector.protect("b");
        const QString sealedA = test::await(std::move(a));
        const QString sealedB = test::await(std::move(b));
        SecretServiceProtector reader(kLibrary);
        QCOMPARE(test::await(reader.unprotect(sealedA)), QByteArray("a"));
        QCOMPARE(test::await(reader.unprotect(sealedB)), QByteArray("b"));
    }

    void withoutAKeyringProtectionFailsClosed()
    {
        if (withKeyring())
            QSKIP("runs without a session bus");
        SecretServiceProtector protector(kLibrary);
        // With no session bus, protect throws rather than returning anything, and a prefixed value
        // cannot be opened.
        QVERIFY_THROWS_EXCEPTION(ProtectionError, test::await(protector.protect("secret")));
        QVERIFY(!test::await(
            protector.unprotect(SecretServiceProtector::kPrefix + QStringLiteral("AAAA"))));
    }

    // The keyring client comes from a library loaded on first use; one that cannot serve fails
    // closed and says why.
    void keyringLibraryThatCannotServeReportsWhy_data()
    {
        // reason is a substring the error text must contain.
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/data/secret_service.so")
                                      << QStringLiteral("/nonexistent/data/secret_service.so");
        QTest::newRow("no key function")
            << QStringLiteral(VEYRA_NO_ENTRY_LIBRARY) << QStringLiteral("veyraFetchOrCreateKey");
        // A library name without a full path is refused, with "absolute path" in the message.
        QTest::newRow("relative name")
            << QStringLiteral("secret_service.so") << QStringLiteral("absolute path");
    }

    void keyringLibraryThatCannotServeReportsWhy()
    {
        QFETCH(QString, library);
        QFETCH(QString, reason);
        SecretServiceProtector protector(library);
        // The second attempt must fail with the same message, so a failed load is reported again
        // on later calls.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                test::await(protector.protect("secret"));
                QFAIL("sealed without a keyring client");
            } catch (const ProtectionError &error) {
                const QString text = QString::fromUtf8(error.what());
                QVERIFY2(
                    text.startsWith(QStringLiteral("per-user data protection is not available: ")),
                    qPrintable(text));
                QVERIFY2(text.contains(reason), qPrintable(text));
            }
        }
        // unprotect still gives an empty result after the failed loads.
        QVERIFY(!test::await(
            protector.unprotect(SecretServiceProtector::kPrefix + QStringLiteral("AAAA"))));
    }
};

// Supplies main without a GUI. The .moc include is needed for the Q_OBJECT class declared in this
// file.
VEYRA_TEST_GUILESS_MAIN(TestDataProtection)
#include "tst_data_protection.moc"
