/*
 * Drives VersionCheckService::checkForUpdate against a local development server fixture whose
 * version document each test sets, and checks VersionInfo decoding directly. Each test gets a
 * fresh fixture in init and application version 1.4.2, so the data rows decide whether the
 * published version counts as an update. The service result is an optional VersionInfo awaited
 * through test::await. It is expected to be std::nullopt for equal or older versions, malformed or
 * wrongly typed documents, server errors, a request running past its limit and a reset AppConfig.
 * Further tests pin the windows_sha256 rule, which key a type error names, and how fullWindowsUrl
 * joins a path to the host.
 */
#include "config.h"
#include "desktop/update/version_check_service.h"
#include "support/await.h"
#include "support/decode_error.h"
#include "support/dev_server_fixture.h"
#include "support/suite.h"
#include "utils/debug_log.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace veyra;
using namespace std::chrono_literals;

class TestVersionCheck : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, so a published document or a queued answer never
    // carries into the next test.
    std::unique_ptr<test::DevServerFixture> m_fixture;

    // Replaces the body the fixture server returns for the version request; the next
    // checkForUpdate call reads it.
    void publish(const QByteArray &document)
    {
        m_fixture->server().state().updates().versionDocument = document;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::DevServerFixture>();
        // Every row is judged against this running version: 1.4.3 is newer, while 1.4.2 is equal
        // and offers no update.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
    }
    void cleanup() { m_fixture.reset(); }

    void checkForUpdate_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("version"); // empty: no update offered
        // Only compared when an update is offered.
        QTest::addColumn<qint64>("versionCode");

        QTest::newRow("newer") << QByteArray(R"({"version":"1.4.3","version_code":143})") << "1.4.3"
                               << qint64(143);
        QTest::newRow("equal") << QByteArray(R"({"version":"1.4.2","version_code":142})")
                               << QString() << qint64(0);
        QTest::newRow("older") << QByteArray(R"({"version":"1.3.9"})") << QString() << qint64(0);
        // The expected values show windows_version taking the place of version and
        // windows_version_code the place of version_code; the fraction 20.7 is accepted and comes
        // out as 20.
        QTest::newRow("windows override with a fraction code") << QByteArray(
            R"({"version":"1.0.0","version_code":100,"windows_version":"2.0.0",)"
            R"("windows_version_code":20.7})") << "2.0.0" << qint64(20);
        // A windows_version of only spaces counts as absent, so version and version_code 150 are
        // used and windows_version_code 999 is ignored along with it.
        QTest::newRow("blank windows version keeps version") << QByteArray(
            R"({"version":"1.5.0","version_code":150,"windows_version":"  ",)"
            R"("windows_version_code":999})") << "1.5.0" << qint64(150);
        // With windows_version but no windows_version_code, the code falls back to version_code 7.
        QTest::newRow("windows override without a code keeps the code")
            << QByteArray(R"({"version":"1.0.0","version_code":7,"windows_version":"1.9.0"})")
            << "1.9.0" << qint64(7);
        // 1e300 and -1e300 cannot be held in a qint64, so the whole document is rejected rather
        // than the code being clamped.
        QTest::newRow("windows code beyond 64 bits")
            << QByteArray(R"({"version":"1.0.0","version_code":100,"windows_version":"2.0.0",)"
                          R"("windows_version_code":1e300})")
            << QString() << qint64(0);
        QTest::newRow("windows code far below 64 bits")
            << QByteArray(R"({"version":"1.0.0","version_code":100,"windows_version":"2.0.0",)"
                          R"("windows_version_code":-1e300})")
            << QString() << qint64(0);
        // Unlike windows_version_code, a fraction in version_code rejects the document, even 12.0,
        // which has no fractional part.
        QTest::newRow("version code written as a fraction")
            << QByteArray(R"({"version":"9.0.0","version_code":12.0})") << QString() << qint64(0);
        // This and the next row each give a key of the wrong JSON type, which fails the whole
        // check even though 9.0.0 would be newer.
        QTest::newRow("version code as text")
            << QByteArray(R"({"version":"9.0.0","version_code":"12"})") << QString() << qint64(0);
        QTest::newRow("changelog of the wrong type")
            << QByteArray(R"({"version":"9.0.0","changelog":3})") << QString() << qint64(0);
        // Neither a JSON array nor a non-JSON body yields a version.
        QTest::newRow("not an object") << QByteArray(R"(["9.0.0"])") << QString() << qint64(0);
        QTest::newRow("not JSON") << QByteArray("<html>") << QString() << qint64(0);
    }
    void checkForUpdate()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, version);
        QFETCH(qint64, versionCode);
        publish(document);

        const std::optional<VersionInfo> info = test::await(VersionCheckService::checkForUpdate());
        // An empty expected version means no value at all, so has_value is compared with it.
        QCOMPARE(info.has_value(), !version.isEmpty());
        if (info) {
            QCOMPARE(info->version, version);
            QCOMPARE(info->versionCode, versionCode);
        }
    }

    // The limit covers the whole request: a server that keeps trickling bytes cannot hold the
    // check (and the splash) past it.
    void aTricklingAnswerEndsAtTheLimit()
    {
        // The padding brings the body to about 2,000 bytes, so the drip cannot finish within the
        // limit.
        publish(R"({"version":"9.0.0",)" + QByteArray(2000, ' ') + R"("version_code":900})");
        // 2,000 bytes at one per 20 ms take 40 s.
        m_fixture->server().dripNext(1, 20ms, QStringLiteral("/veyra/version.json"));
        // The 300 ms passed in sets the limit for this call, and the result must be nullopt
        // although the server is still sending.
        QCOMPARE(test::await(VersionCheckService::checkForUpdate(300ms)), std::nullopt);
    }

    void unreadableDocumentLeavesADebugLine()
    {
        // A string version_code fails decoding; exactly one debug line must follow, with only its
        // prefix checked and the message after it left free.
        publish(R"({"version":"9.0.0","version_code":"12"})");
        DebugLogCapture log;
        QVERIFY(!test::await(VersionCheckService::checkForUpdate()));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(
            log.lines().first().startsWith(QStringLiteral("[VersionCheck] 获取远端版本失败: ")));
    }

    void serverErrorsMeanNoUpdate_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void serverErrorsMeanNoUpdate()
    {
        QFETCH(int, status);
        publish(R"({"version":"9.0.0"})");
        // Only the next request to the version path gets this status and a {} body, so the
        // published document is never served.
        m_fixture->server().answerNext(1, status, "{}", "application/json", "/veyra/version.json");
        QVERIFY(!test::await(VersionCheckService::checkForUpdate()));
    }

    void unsetHostMeansNoUpdate()
    {
        // After the reset no server host is configured, and the check must still finish with no
        // value.
        AppConfig::reset();
        QVERIFY(!test::await(VersionCheckService::checkForUpdate()));
    }

    void hashRule_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("hash");

        // windowsSha256 is empty only when the key is missing; null or a number gives a present
        // but empty string, and text is kept without trimming.
        QTest::newRow("missing") << QByteArray(R"({})") << false << QString();
        QTest::newRow("null") << QByteArray(R"({"windows_sha256":null})") << true << QString();
        QTest::newRow("number") << QByteArray(R"({"windows_sha256":5})") << true << QString();
        QTest::newRow("text kept as is")
            << QByteArray(R"({"windows_sha256":" AB "})") << true << QStringLiteral(" AB ");
    }
    void hashRule()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, present);
        QFETCH(QString, hash);
        // fromJson runs directly on the parsed document, with no request.
        const VersionInfo info = VersionInfo::fromJson(test::doc(document));
        QCOMPARE(info.windowsSha256.has_value(), present);
        if (present)
            QCOMPARE(*info.windowsSha256, hash);
    }

    void typeRuleNamesTheKey_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        QTest::newRow("android_url") << QByteArray(R"({"android_url":1})") << "android_url";
        QTest::newRow("min_version") << QByteArray(R"({"min_version":[]})") << "min_version";
        QTest::newRow("windows_url") << QByteArray(R"({"windows_url":true})") << "windows_url";
        // Each wrongly typed key must make fromJson fail with an error naming that key;
        // android_sha256, here a number, is expected to report <decoded> instead of its own name.
        QTest::newRow("android hash of any type")
            << QByteArray(R"({"android_sha256":1})") << "<decoded>";
    }
    void typeRuleNamesTheKey()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, key);
        // The key reported by test::decodeErrorKey for the failing fromJson call must equal the
        // row's key.
        QCOMPARE(test::decodeErrorKey([&] { VersionInfo::fromJson(test::doc(document)); }), key);
    }

    void fullWindowsUrl_data()
    {
        QTest::addColumn<QString>("windowsUrl");
        QTest::addColumn<QString>("expected"); // "<host>" stands for the configured server host
        QTest::newRow("rooted path") << "/files/x.exe"
                                     << "https://<host>/files/x.exe";
        QTest::newRow("relative path") << "files/x.exe"
                                       << "https://<host>/files/x.exe";
        // A leading // is not read as another host; the whole text is appended to the configured
        // host as a path.
        QTest::newRow("network-path reference stays on the host")
            << "//elsewhere.example/x.exe"
            << "https://<host>/elsewhere.example/x.exe";
        QTest::newRow("https") << "https://cdn.example/x.exe"
                               << "https://cdn.example/x.exe";
        // The scheme is matched without regard to case, and such a URL is returned unchanged,
        // uppercase scheme included.
        QTest::newRow("http") << "HTTP://cdn.example/x.exe"
                              << "HTTP://cdn.example/x.exe";
        // Only a real http or https scheme counts; a path that merely begins with the letters http
        // is still joined to the host.
        QTest::newRow("starts with http but is a path") << "httpdocs/x.exe"
                                                        << "https://<host>/httpdocs/x.exe";
    }
    void fullWindowsUrl()
    {
        QFETCH(QString, windowsUrl);
        QFETCH(QString, expected);
        VersionInfo info;
        // A default VersionInfo has no windowsUrl, so fullWindowsUrl gives no value.
        QVERIFY(!info.fullWindowsUrl());
        info.windowsUrl = windowsUrl;
        // The <host> placeholder in the expected text is filled with the fixture's host before
        // comparing.
        QCOMPARE(
            info.fullWindowsUrl(), expected.replace(QStringLiteral("<host>"), m_fixture->host()));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_version_check.moc"
