/*
 * Tests the core of ApiService through ProbeApi, which makes its protected request helpers and
 * AnswerRule reachable. Covered are login, registration and refresh; the 401 path, where an
 * installed token refresher is called once and the call is repeated with the new token; how error
 * text is taken from answer bodies and charsets; limits on answer size and list length;
 * path-segment encoding; redirects; transport failures; and disposal. init builds a new dev server
 * fixture and client for every test. refreshThrough plays the refresher, RefresherLog both records
 * and steers it, and m_session holds the tokens it rotates.
 */
#include "api_call_test.h"
#include "models/message_model.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/clock.h"
#include "utils/exception_text.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// Opens the shared helpers the endpoint families are built on.
class ProbeApi : public ApiService
{
public:
    using ApiService::AnswerRule;
    using ApiService::del;
    using ApiService::get;
    using ApiService::patch;
    using ApiService::post;
    using ApiService::put;
};

// The tokens from the last sign-in or refresh; refreshThrough replaces both after a successful
// refresh.
struct Session
{
    QString accessToken;
    QString refreshToken;
};

struct RefresherLog
{
    // Counts every call of the refresher, including ones that then fail or answer nothing.
    int calls = 0;
    int finishedCalls = 0; // calls of the test that have completed, for the refresher to wait on
    // The refresher sleeps until finishedCalls reaches this, so a test can hold a refresh open
    // while other calls complete.
    int waitForFinished = 0;
    std::optional<QString> answer; // answered as is when set
    // When set, the refresher throws instead of answering.
    bool fail = false;
};

// The steps run in a fixed order: count the call, wait if asked, throw if told to, return the
// fixed answer if one is set, and otherwise refresh with the stored refresh token. It returns
// std::nullopt when the refresh is refused or carries no data.
QCoro::Task<std::optional<QString>> refreshThrough(
    ApiService *api, Session *session, RefresherLog *log)
{
    ++log->calls;
    // Polls every 5 ms on the system clock, not the fake clock, so the wait passes in real time.
    while (log->finishedCalls < log->waitForFinished)
        co_await Clock::system().sleep(5ms);
    if (log->fail)
        throw std::runtime_error("refresher failed");
    if (log->answer)
        co_return std::optional<QString>(*log->answer);
    const ApiResponse response = co_await api->refreshToken(session->refreshToken);
    if (!response.isSuccess() || !response.data)
        co_return std::nullopt;
    // Both tokens are replaced, since the server spends a refresh token on use (see
    // refreshTokenRenewsAndRefusesUnknownTokens).
    session->accessToken = json::toQString(response.data->at("access_token"));
    session->refreshToken = json::toQString(response.data->at("refresh_token"));
    co_return std::optional<QString>(session->accessToken);
}

// The exact login body checked in signInSendsItsBodyWithoutBearerAndAnswersTheAccount lists these
// keys in the order written here.
Json deviceOf(const QString &installId)
{
    return Json { { "install_id", installId.toStdString() }, { "device_type", "desktop" },
        { "device_name", "test-pc" }, { "platform", "windows" } };
}

// The marker lets a comparison tell a missing header from an empty one.
QByteArray headerOf(const devserver::DevRequest &request, const QByteArray &name)
{
    return request.header(name).value_or(QByteArray("<absent>"));
}

} // namespace

class TestApiService : public QObject
{
    Q_OBJECT

private:
    test::FakeClock m_clock; // the clients' time limits; outlives them
    std::unique_ptr<test::DevServerFixture> m_fixture;
    std::unique_ptr<ProbeApi> m_api;
    Session m_session;
    RefresherLog m_log;

    devserver::DevServer &server() { return m_fixture->server(); }

    // Signs in with remember-me, passes the access token to the client, then clears the recorded
    // requests so a test counts only the requests it makes itself.
    void signIn(const test::SeedAccount &account = test::kAlice)
    {
        const ApiResponse response = test::await(m_api->login(QString::fromUtf8(account.loginId),
            QString::fromUtf8(account.password), true, deviceOf(QStringLiteral("install-1"))));
        QCOMPARE(response.statusCode, 200);
        m_session.accessToken = json::toQString(response.data->at("access_token"));
        m_session.refreshToken = json::toQString(response.data->at("refresh_token"));
        m_api->setAccessToken(m_session.accessToken);
        server().clearRequests();
    }

    // Gives each recorded request as "METHOD path", in the order the server received them.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const auto &request : m_fixture->server().requests())
            paths.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        return paths;
    }

private Q_SLOTS:
    // The refresher lambda reads m_api when it runs, not when it is installed. A client that
    // replaces m_api later, as the "no refresher installed" row does, therefore has no refresher.
    void init()
    {
        m_fixture = std::make_unique<test::DevServerFixture>();
        m_api = std::make_unique<ProbeApi>();
        m_session = {};
        m_log = {};
        m_api->setTokenRefresher(
            [this] { return refreshThrough(m_api.get(), &m_session, &m_log); });
    }

    void cleanup()
    {
        // The client goes before the fixture it talks to.
        m_api.reset();
        m_fixture.reset();
    }

    // A redirect by the server, or by anything in front of it, must not carry the bearer token to
    // another origin.
    void redirectsAreFollowedOnlyWithinTheServersOrigin()
    {
        signIn();
        // A second server with the same seed data and certificate, on its own port, so it is a
        // different origin; it records what reaches it.
        devserver::DevServer other(
            devserver::DevState::fromSeedFile(test::DevServerFixture::seedFile()),
            devserver::DevServer::tlsFromFiles(test::fixturePath(QStringLiteral("tls/server.crt")),
                test::fixturePath(QStringLiteral("tls/server.key"))));
        QVERIFY(other.start() != 0);
        other.recordRequests(true);
        const QString path = QStringLiteral("/veyra/api/users/me");

        // The redirect target differs from the server's origin only by its port; the call must
        // throw, and the other server must see nothing.
        server().redirectNext(
            1, path, QStringLiteral("https://127.0.0.1:%1%2").arg(other.port()).arg(path).toUtf8());
        QVERIFY_THROWS_EXCEPTION(
            ApiException, test::await(m_api->get(QStringLiteral("/api/users/me"))));
        QVERIFY(other.requests().isEmpty());

        // A redirect to the fixture's own host is followed, and the repeated request still carries
        // the bearer token.
        server().redirectNext(
            1, path, QStringLiteral("https://%1%2").arg(m_fixture->host(), path).toUtf8());
        const ApiResponse followed = test::await(m_api->get(QStringLiteral("/api/users/me")));
        QCOMPARE(followed.statusCode, 200);
        QCOMPARE(server().requests().last().header("authorization"),
            "Bearer " + m_session.accessToken.toUtf8());
    }

    void signInSendsItsBodyWithoutBearerAndAnswersTheAccount()
    {
        // A stale token is set first to show that login leaves Authorization out even when the
        // client holds a token.
        m_api->setAccessToken(QStringLiteral("stale-token"));
        const ApiResponse response = test::await(m_api->login(QStringLiteral("alice"),
            QStringLiteral("alice-demo-pass"), false, deviceOf(QStringLiteral("install-7"))));

        QCOMPARE(response.statusCode, 200);
        QVERIFY(!response.error);
        const Json &data = *response.data;
        QVERIFY(data.at("access_token").is_string());
        QVERIFY(data.at("refresh_token").is_string());
        QCOMPARE(json::readString(data.at("user"), "id"), QString::fromUtf8(test::kAlice.id));
        QCOMPARE(json::readString(data.at("user"), "role"), QStringLiteral("user"));
        QVERIFY(data.at("device_id").is_string());

        // Exactly one request: the login alone, with no refresh or retry.
        QCOMPARE(server().requests().size(), 1);
        const auto &request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/veyra/api/auth/login"));
        QCOMPARE(headerOf(request, "Content-Type"), QByteArray("application/json"));
        QCOMPARE(headerOf(request, "Authorization"), QByteArray("<absent>"));
        QCOMPARE(request.body,
            QByteArray(R"({"login_id":"alice","password":"alice-demo-pass","remember_me":false,)"
                       R"("device":{"install_id":"install-7","device_type":"desktop",)"
                       R"("device_name":"test-pc","platform":"windows"}})"));
    }

    // A 401 from login goes back to the caller as it is: the refresher is never asked, and no
    // second request is made.
    void signInRefusedIsFinal()
    {
        const ApiResponse response = test::await(m_api->login(
            QStringLiteral("alice"), QStringLiteral("wrong"), true, deviceOf(QStringLiteral("i"))));
        QCOMPARE(response.statusCode, 401);
        QVERIFY(!response.data);
        QCOMPARE(response.error, QStringLiteral("账号或密码错误"));
        QCOMPARE(m_log.calls, 0);
        QCOMPARE(server().requests().size(), 1);
    }

    // The application version is trimmed before it is sent, both as client_version in the body and
    // as the X-Client-Version header; a version of only blanks sends neither.
    void registration_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("expectedBody");
        QTest::addColumn<QByteArray>("expectedHeader");
        QTest::newRow("with version")
            << QStringLiteral(" 1.0.38+38 ")
            << QByteArray(R"({"login_id":"dora","password":"dora-pass","nickname":"朵拉",)"
                          R"("agree":true,"client_version":"1.0.38+38"})")
            << QByteArray("1.0.38+38");
        QTest::newRow("blank version sends neither")
            << QStringLiteral("  ")
            << QByteArray(R"({"login_id":"dora","password":"dora-pass","nickname":"朵拉",)"
                          R"("agree":true})")
            << QByteArray("<absent>");
    }

    void registration()
    {
        QFETCH(QString, version);
        QFETCH(QByteArray, expectedBody);
        QFETCH(QByteArray, expectedHeader);
        // The version is restored right after the call, before any comparison, so a failing check
        // cannot leave the changed version behind for later tests.
        const QString previous = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(version);
        m_api->setAccessToken(QStringLiteral("stale-token"));
        const ApiResponse response = test::await(m_api->registerAccount(
            QStringLiteral("dora"), QStringLiteral("朵拉"), QStringLiteral("dora-pass")));
        QCoreApplication::setApplicationVersion(previous);

        QCOMPARE(response.statusCode, 200);
        QVERIFY(response.data);
        const auto &request = server().requests().first();
        QCOMPARE(request.path, QStringLiteral("/veyra/api/auth/register"));
        QCOMPARE(request.body, expectedBody);
        QCOMPARE(headerOf(request, "X-Client-Version"), expectedHeader);
        QCOMPARE(headerOf(request, "Authorization"), QByteArray("<absent>"));

        // The new account can sign in; registering it again is refused with the server's text.
        QCOMPARE(test::await(m_api->login(QStringLiteral("dora"), QStringLiteral("dora-pass"), true,
                                 deviceOf(QStringLiteral("i"))))
                     .statusCode,
            200);
        const ApiResponse again = test::await(m_api->registerAccount(
            QStringLiteral("dora"), QStringLiteral("朵拉"), QStringLiteral("dora-pass")));
        // A second registration of the same login id answers 409 with the server's own text.
        QCOMPARE(again.statusCode, 409);
        QCOMPARE(again.error, QStringLiteral("该账号已被注册"));
    }

    void refreshTokenRenewsAndRefusesUnknownTokens()
    {
        signIn();
        // Like login, the refresh call sends no bearer even while the client holds one.
        m_api->setAccessToken(QStringLiteral("stale-token"));
        const ApiResponse renewed = test::await(m_api->refreshToken(m_session.refreshToken));
        QCOMPARE(renewed.statusCode, 200);
        QVERIFY(renewed.data->at("access_token").get<std::string>()
            != m_session.accessToken.toStdString());
        QCOMPARE(headerOf(server().requests().first(), "Authorization"), QByteArray("<absent>"));
        QCOMPARE(server().requests().first().body,
            QByteArray(R"({"refresh_token":")") + m_session.refreshToken.toUtf8() + "\"}");

        // A refresh token is spent by its use; a 401 of the refresh call is final.
        const ApiResponse spent = test::await(m_api->refreshToken(m_session.refreshToken));
        QCOMPARE(spent.statusCode, 401);
        QCOMPARE(spent.error, QStringLiteral("刷新凭证无效"));
        // The refresh call's own 401 never triggers the refresher.
        QCOMPARE(m_log.calls, 0);
    }

    void expiredTokenIsRefreshedOnceAndTheCallRepeated()
    {
        signIn();
        const QString oldToken = m_session.accessToken;
        // Makes the server refuse every access token issued so far, so the next call answers 401.
        server().expireAccessTokens();

        const ApiResponse response = test::await(m_api->get(QStringLiteral("/api/users/me")));

        QCOMPARE(response.statusCode, 200);
        QCOMPARE(json::readString(*response.data, "id"), QString::fromUtf8(test::kAlice.id));
        QCOMPARE(m_log.calls, 1);
        // The sequence is the refused call, one refresh, then the same call repeated with the new
        // token.
        QCOMPARE(requestedPaths(),
            QStringList({ "GET /veyra/api/users/me", "POST /veyra/api/auth/refresh",
                "GET /veyra/api/users/me" }));
        const auto &requests = server().requests();
        QCOMPARE(headerOf(requests.at(0), "Authorization"), "Bearer " + oldToken.toUtf8());
        QCOMPARE(
            headerOf(requests.at(2), "Authorization"), "Bearer " + m_session.accessToken.toUtf8());
        // The client keeps the refreshed token, and no refresh is left marked as running.
        QCOMPARE(m_api->accessToken(), m_session.accessToken);
        QVERIFY(!m_api->isRefreshing());
    }

    void twoUnauthorizedAnswersAtOnceRefreshOnlyOnce()
    {
        signIn();
        // Both calls to this path get a 401, whichever arrives first.
        server().answerNext(2, 401, R"({"detail":"登录已过期"})", "application/json",
            QStringLiteral("/veyra/api/users/me"));
        // The refresher holds on until the other call has been answered.
        m_log.waitForFinished = 1;
        std::optional<ApiResponse> first;
        std::optional<ApiResponse> second;
        auto run = [this](std::optional<ApiResponse> *into) -> QCoro::Task<> {
            *into = co_await m_api->get(QStringLiteral("/api/users/me"));
            ++m_log.finishedCalls;
        };
        // The tasks are kept in a and b so they stay alive until waitUntil sees both results.
        auto a = run(&first);
        auto b = run(&second);
        QVERIFY(test::waitUntil([&] { return first && second; }));

        QCOMPARE(m_log.calls, 1);
        QList<int> statuses { first->statusCode, second->statusCode };
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, QList<int>({ 200, 401 }));
        const ApiResponse &refused = first->statusCode == 401 ? *first : *second;
        QCOMPARE(refused.error, QStringLiteral("登录已过期"));
        QCOMPARE(requestedPaths().count(QStringLiteral("GET /veyra/api/users/me")), 3);
        QVERIFY(!m_api->isRefreshing());
    }

    // The three rows are a refresher that answers nothing, one that answers an empty string, and
    // no refresher at all. In each case the original 401 must come back with the token left as it
    // was and no repeat.
    void refresherWithoutTokenLeavesTheUnauthorizedAnswer_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("answers nothing") << true << std::optional<QString>();
        QTest::newRow("answers an empty text") << true << std::optional<QString>(QString(""));
        QTest::newRow("no refresher installed") << false << std::optional<QString>();
    }

    void refresherWithoutTokenLeavesTheUnauthorizedAnswer()
    {
        QFETCH(bool, installed);
        QFETCH(std::optional<QString>, answer);
        // A new client on which setTokenRefresher is never called.
        if (!installed)
            m_api = std::make_unique<ProbeApi>();
        m_api->setAccessToken(QStringLiteral("kept-token"));
        // Without an answer set, the refresher asks the server with no refresh token and is
        // refused: it answers nothing.
        m_log.answer = answer;
        const ApiResponse response = test::await(m_api->get(QStringLiteral("/api/users/me")));

        QCOMPARE(response.statusCode, 401);
        // The error is the server's text for the refused access token, not anything from the
        // refresh.
        QCOMPARE(response.error, QStringLiteral("登录凭证无效"));
        QCOMPARE(m_api->accessToken(), QStringLiteral("kept-token"));
        QCOMPARE(requestedPaths().count(QStringLiteral("GET /veyra/api/users/me")), 1);
        QCOMPARE(m_log.calls, installed ? 1 : 0);
        QVERIFY(!m_api->isRefreshing());
    }

    void secondUnauthorizedAfterTheRepeatIsFinal()
    {
        signIn();
        // Both the first try and the repeat after the refresh are refused. The repeat's 401 is
        // final, and its body supplies the error text.
        server().answerNext(2, 401, R"({"detail":"again"})", "application/json",
            QStringLiteral("/veyra/api/users/me"));
        const ApiResponse response = test::await(m_api->get(QStringLiteral("/api/users/me")));
        QCOMPARE(response.statusCode, 401);
        QCOMPARE(response.error, QStringLiteral("again"));
        QCOMPARE(m_log.calls, 1);
        QCOMPARE(requestedPaths().count(QStringLiteral("GET /veyra/api/users/me")), 2);
    }

    void failingRefresherReachesTheCaller()
    {
        signIn();
        server().expireAccessTokens();
        m_log.fail = true;
        // An exception thrown by the refresher propagates out of the call.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, test::await(m_api->get(QStringLiteral("/api/users/me"))));
        // Even after the throw, the refreshing state is cleared and the old token is kept.
        QVERIFY(!m_api->isRefreshing());
        QCOMPARE(m_api->accessToken(), m_session.accessToken);
    }

    // From these rows: a string detail is used as it is; a number or boolean detail is printed; a
    // list detail is rendered without quotes; a null or missing detail, or a body that is not an
    // object, gives the whole body. Lowercase "<html" or "nginx" text is replaced with a fixed
    // proxy text, while uppercase HTML is not matched. A 413 status gives a fixed size-limit text
    // unless the body has a JSON detail.
    void extractError_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status"); // 0: none given
        QTest::addColumn<QString>("expected");
        QTest::newRow("detail text") << R"({"detail": "密码错误"})" << 0 << "密码错误";
        QTest::newRow("detail null") << R"({"detail": null})" << 0 << R"({"detail": null})";
        QTest::newRow("no detail") << R"({"message":"x"})" << 0 << R"({"message":"x"})";
        QTest::newRow("list body") << R"(["a","b"])" << 0 << R"(["a","b"])";
        QTest::newRow("scalar body") << "42" << 0 << "42";
        QTest::newRow("detail number") << R"({"detail": 12})" << 0 << "12";
        QTest::newRow("detail decimal") << R"({"detail": 1.5})" << 0 << "1.5";
        QTest::newRow("detail boolean") << R"({"detail": false})" << 0 << "false";
        QTest::newRow("detail list")
            << R"({"detail": [{"loc": ["body", "x"], "msg": "field required"}, null]})" << 0
            << "[{loc: [body, x], msg: field required}, null]";
        QTest::newRow("plain text") << "Internal error" << 0 << "Internal error";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("proxy page") << "<html><body>502 Bad Gateway</body></html>" << 0
                                    << "文件太大或网络被拦截，请压缩后再试";
        QTest::newRow("nginx text") << "nginx error" << 0 << "文件太大或网络被拦截，请压缩后再试";
        QTest::newRow("upper-case HTML is not matched")
            << "<HTML>x</HTML>" << 0 << "<HTML>x</HTML>";
        QTest::newRow("413 with status")
            << "<html>too big</html>" << 413 << "文件超过大小限制，请压缩后再试";
        QTest::newRow("413 JSON detail wins") << R"({"detail":"太大"})" << 413 << "太大";
    }

    void extractError()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, expected);
        // A status of 0 in the row stands for no status being passed.
        QCOMPARE(ApiService::_extractError(
                     body, status == 0 ? std::nullopt : std::optional<int>(status)),
            expected);
    }

    // These rows cover the charset rules as the answer arrives: JSON without a charset reads as
    // UTF-8, other text without one reads as Latin-1, and a named charset is honoured. A 201 is
    // not taken as data; its body becomes the error.
    void answersOverTheWire_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("JSON detail") << 400 << QByteArray(R"({"detail":"昵称不能为空"})")
                                     << QByteArray("application/json") << "昵称不能为空";
        QTest::newRow("JSON without charset is UTF-8")
            << 400 << QByteArray("{\"x\":\"\xc3\xa9\"}") << QByteArray("application/json")
            << QString::fromUtf8("{\"x\":\"\xc3\xa9\"}");
        QTest::newRow("text without charset is Latin-1")
            << 500 << QByteArray("caf\xc3\xa9") << QByteArray("text/plain")
            << QString::fromLatin1("caf\xc3\xa9");
        QTest::newRow("named charset")
            << 500 << QByteArray("caf\xc3\xa9") << QByteArray("text/plain; charset=\"UTF-8\"")
            << QString::fromUtf8("caf\xc3\xa9");
        QTest::newRow("HTML proxy page")
            << 502 << QByteArray("<html><head><title>502</title></head><hr>nginx</html>")
            << QByteArray("text/html") << "文件太大或网络被拦截，请压缩后再试";
        QTest::newRow("non-JSON text")
            << 503 << QByteArray("maintenance") << QByteArray("text/plain") << "maintenance";
        QTest::newRow("empty body") << 500 << QByteArray() << QByteArray() << "";
        QTest::newRow("201 has no data, the body is its error")
            << 201 << QByteArray(R"({"id":"x"})") << QByteArray("application/json")
            << R"({"id":"x"})";
        QTest::newRow("non-JSON 413 of a plain call")
            << 413 << QByteArray("<html>413</html>") << QByteArray("text/html")
            << "文件太大或网络被拦截，请压缩后再试";
    }

    void answersOverTheWire()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expectedError);
        // Every row expects no data, not even the 201, so only a 200 yields data.
        server().answerNext(1, status, body, contentType);
        const ApiResponse response
            = test::await(m_api->post(QStringLiteral("/api/anything"), Json { { "a", 1 } }));
        QCOMPARE(response.statusCode, status);
        QVERIFY(!response.data);
        QCOMPARE(response.error, expectedError);
    }

    // Each list call takes a bounded number of entries, a paged one no more than the page it
    // asked for; a longer list is refused with a clear error before it is decoded, except the
    // conversations, whose length others decide: those keep their first entries. Where the
    // answer is an object, the bound holds for its list member.
    void listCallsHoldAnswersToTheirBound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qsizetype>("bound");
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<test::ApiCall>("call");
        QTest::addColumn<bool>("keepsFirst");
        // Adds one row. An empty member means the answer is the list itself; keepsFirst defaults
        // to false, which means an overlong answer is refused.
        const auto row = [](const char *name, const char *path, qsizetype bound, test::ApiCall call,
                             QByteArray member = {}, bool keepsFirst = false) {
            QTest::newRow(name) << QString::fromLatin1(path) << bound << member << call
                                << keepsFirst;
        };
        row("friends", "/veyra/api/friends/list", ApiService::kMaxFriends,
            [](ApiService &api) { return api.listFriends(); });
        row("pending friends", "/veyra/api/friends/pending", ApiService::kMaxPendingFriends,
            [](ApiService &api) { return api.pendingFriends(); });
        row("blocked", "/veyra/api/users/blocked", ApiService::kMaxFriends,
            [](ApiService &api) { return api.getBlockedList(); });
        row(
            "conversations", "/veyra/api/chat/conversations", ApiService::kMaxConversations,
            [](ApiService &api) { return api.getConversations(); }, {}, true);
        row("group members", "/veyra/api/chat/group/g1/members", ApiService::kMaxGroupMembers,
            [](ApiService &api) { return api.getGroupMembers(QStringLiteral("g1")); });
        // For the paged calls, the bound is the page size the call asks for, here 30.
        row("history page", "/veyra/api/chat/history", 30,
            [](ApiService &api) { return api.getHistory(QStringLiteral("c1"), 30, {}); });
        row("history page as text", "/veyra/api/chat/history", 40,
            [](ApiService &api) { return api.getHistoryText(QStringLiteral("c1"), 40, {}); });
        row("offline messages", "/veyra/api/chat/offline-messages", 200,
            [](ApiService &api) { return api.getOfflineMessages({}); });
        row("message search", "/veyra/api/chat/search", 25, [](ApiService &api) {
            return api.searchMessages(QStringLiteral("x"), { .limit = 25 });
        });
        row("readers", "/veyra/api/chat/read-list", ApiService::kMaxGroupMembers,
            [](ApiService &api) { return api.getReadList(QStringLiteral("m1")); });
        row("favorites", "/veyra/api/chat/favorites", 50,
            [](ApiService &api) { return api.listFavorites(); });
        row("user search", "/veyra/api/users/search", 20,
            [](ApiService &api) { return api.searchUsers(QStringLiteral("x")); });
        row(
            "moments feed", "/veyra/api/moments/feed", ApiService::kMaxMomentPage,
            [](ApiService &api) { return api.getMomentFeed(1, {}); }, "items");
        row(
            "devices", "/veyra/api/devices", ApiService::kMaxDevices,
            [](ApiService &api) { return api.listDevices(); }, "devices");
        row("bots", "/veyra/api/bot/list", ApiService::kMaxBots,
            [](ApiService &api) { return api.listBots(); });
        row("console users", "/veyra/api/admin/users", ApiService::kMaxConsoleList,
            [](ApiService &api) { return api.adminGetUsers(); });
        row("console chats", "/veyra/api/admin/chats", 30,
            [](ApiService &api) { return api.adminGetChats(0, {}); });
        row(
            "console chat messages", "/veyra/api/admin/chats/c1/messages", 50,
            [](ApiService &api) { return api.adminGetChatMessages(QStringLiteral("c1"), {}); },
            "messages");
        row("console pictures", "/veyra/api/admin/images", 20,
            [](ApiService &api) { return api.adminGetImages(0, {}, QStringLiteral("all")); });
        row(
            "picture traces", "/veyra/api/admin/images/traces", ApiService::kMaxConsoleList,
            [](ApiService &api) { return api.adminGetImageTraces(QStringLiteral("/m/1.jpg")); },
            "traces");
    }
    void listCallsHoldAnswersToTheirBound()
    {
        QFETCH(QString, path);
        QFETCH(qsizetype, bound);
        QFETCH(QByteArray, member);
        QFETCH(test::ApiCall, call);
        QFETCH(bool, keepsFirst);
        // The bound holds in every form of the bytes the parser reads the same.
        struct Form
        {
            const char *name;
            QByteArray contentType;
            std::function<QByteArray(const QByteArray &)> written;
        };
        QByteArray memberEscaped;
        for (const char letter : member)
            memberEscaped += QByteArray("\\u00") + QByteArray::number(uchar(letter), 16);
        const QList<Form> forms {
            { "as it is", "application/json", [](const QByteArray &text) { return text; } },
            { "after a byte-order mark", "application/json",
                [](const QByteArray &text) { return "\xEF\xBB\xBF" + text; } },
            { "in UTF-16", "application/json; charset=utf-16le",
                [](const QByteArray &text) {
                    // Re-encodes the UTF-8 text as UTF-16LE, which the content type of this form
                    // announces.
                    return QByteArray(
                        QStringEncoder(QStringConverter::Utf16LE).encode(QString::fromUtf8(text)));
                } },
            { "with its member's name escaped", "application/json",
                [&member, &memberEscaped](const QByteArray &text) {
                    return QByteArray(text).replace(
                        "\"" + member + "\":", "\"" + memberEscaped + "\":");
                } },
        };
        // Builds a list of objects numbered from 0; for example, answerOf(2) is [{"i":0},{"i":1}].
        // With a member set, the list is wrapped as that member after a short "other" list, so the
        // check has to find the member by its name.
        const auto answerOf = [&member](qsizetype entries) {
            QByteArray list = "[";
            for (qsizetype i = 0; i < entries; ++i)
                list += (i == 0 ? "{\"i\":" : ",{\"i\":") + QByteArray::number(i) + '}';
            list += ']';
            return member.isEmpty() ? list : "{\"other\":[1,2],\"" + member + "\":" + list + "}";
        };
        // Picks the list to measure: the whole data, or the named member of it.
        const auto listOf = [&member](const ApiResponse &taken) {
            return member.isEmpty() ? *taken.data : (*taken.data)[member.toStdString()];
        };
        for (const Form &form : forms) {
            // A bare list has no member name to escape, so that form is skipped.
            if (member.isEmpty() && QByteArrayView(form.name).contains("member"))
                continue;
            server().answerNext(1, 200, form.written(answerOf(bound)), form.contentType, path);
            const ApiResponse taken = test::await(call(*m_api));
            // A call that keeps its answer as text (getHistoryText) fills body instead of data, so
            // the size is checked only when data was parsed.
            QVERIFY2(taken.data || taken.body, form.name);
            if (taken.data)
                QCOMPARE(listOf(taken).size(), size_t(bound));
            // One entry over the bound. Conversations are cut back to their first bound entries,
            // so the last kept entry has i equal to bound - 1; every other call throws a BadAnswer
            // with the bound in its text.
            server().answerNext(1, 200, form.written(answerOf(bound + 1)), form.contentType, path);
            if (keepsFirst) {
                const ApiResponse kept = test::await(call(*m_api));
                QVERIFY2(kept.data, form.name);
                QCOMPARE(listOf(kept).size(), size_t(bound));
                QCOMPARE(listOf(kept).back().value("i", qsizetype(-1)), bound - 1);
                continue;
            }
            try {
                test::await(call(*m_api));
                QFAIL(form.name);
            } catch (const ApiException &error) {
                QCOMPARE(error.kind(), ApiException::Kind::BadAnswer);
                QCOMPARE(error.text(),
                    QStringLiteral("the server's answer lists more than %1 entries").arg(bound));
            }
        }
    }

    // A 200 whose body is not JSON throws instead of returning a response.
    void okAnswerThatIsNotJsonThrows()
    {
        server().answerNext(1, 200, "<html>portal</html>", "text/html");
        try {
            test::await(m_api->get(QStringLiteral("/api/users/me")));
            QFAIL("no exception");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::BadAnswer);
        }
    }

    // A null body carries nothing, whether the call parses its answer or keeps it as text.
    void okAnswerOfNullHasNoData_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("null among blanks") << QByteArray(" \r\n null\n");
    }

    void okAnswerOfNullHasNoData()
    {
        QFETCH(QByteArray, body);
        // Both calls below get this body: one parsed, one kept as text.
        server().answerNext(2, 200, body);
        const ApiResponse parsed = test::await(m_api->get(QStringLiteral("/api/x")));
        const ApiResponse text = test::await(
            m_api->get(QStringLiteral("/api/x"), {}, { .answer = ProbeApi::AnswerRule::BodyText }));
        for (const ApiResponse &response : { parsed, text }) {
            QCOMPARE(response.statusCode, 200);
            QVERIFY(response.isSuccess());
            QVERIFY(!response.data);
            QVERIFY(!response.body);
            QVERIFY(!response.error);
        }
    }

    // A call that keeps its 200 answer as text gets what the parsing call reads, as UTF-8.
    void bodyTextReadsAsTheParsedAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("JSON") << QByteArray("[{\"x\":\"\xc3\xa9\"}]")
                              << QByteArray("application/json") << true;
        QTest::newRow("JSON in UTF-8 by name")
            << QByteArray("[{\"x\":\"\xc3\xa9\"}]")
            << QByteArray("application/json; charset=\"utf-8\"") << true;
        QTest::newRow("JSON in Latin-1")
            << QByteArray("[{\"x\":\"\xe9\"}]")
            << QByteArray("application/json; charset=ISO-8859-1") << false;
        QTest::newRow("text without charset is Latin-1")
            << QByteArray("[{\"x\":\"\xc3\xa9\"}]") << QByteArray("text/plain") << false;
        QTest::newRow("a broken sequence")
            << QByteArray("[{\"x\":\"a\xc3\"}]") << QByteArray("application/json") << false;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[{\"x\":1}]")
                                         << QByteArray("application/json; charset=utf-8") << false;
    }

    void bodyTextReadsAsTheParsedAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, unchanged);
        server().answerNext(2, 200, body, contentType);
        const ApiResponse parsed = test::await(m_api->get(QStringLiteral("/api/x")));
        const ApiResponse text = test::await(
            m_api->get(QStringLiteral("/api/x"), {}, { .answer = ProbeApi::AnswerRule::BodyText }));
        QCOMPARE(text.statusCode, 200);
        QVERIFY(!text.data);
        QVERIFY(!text.error);
        QVERIFY(text.body);
        QCOMPARE(text.body->isValidUtf8(), true);
        QCOMPARE(*text.body == body, unchanged);
        const std::optional<Json> reread = json::parse(*text.body);
        QVERIFY(reread);
        QCOMPARE(json::dump(*reread), json::dump(*parsed.data));
    }

    // Only a 200 is kept as text: every other answer reads as the parsing call reads it.
    void bodyTextKeepsTheErrorTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("detail") << 403 << QByteArray(R"({"detail":"你不是该聊天的成员"})");
        QTest::newRow("proxy page") << 502 << QByteArray("<html>nginx</html>");
        QTest::newRow("201") << 201 << QByteArray(R"({"id":"x"})");
    }

    // For any status other than 200, the text call has neither body nor data and gets the same
    // error text as the parsing call.
    void bodyTextKeepsTheErrorTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server().answerNext(2, status, body);
        const ApiResponse parsed = test::await(m_api->get(QStringLiteral("/api/x")));
        const ApiResponse text = test::await(
            m_api->get(QStringLiteral("/api/x"), {}, { .answer = ProbeApi::AnswerRule::BodyText }));
        QCOMPARE(text.statusCode, status);
        QVERIFY(!text.body);
        QVERIFY(!text.data);
        QCOMPARE(text.error, parsed.error);
    }

    // The text of a history page fails as the parsing call would: the same exception and text.
    void historyPageOfTextThatIsNotJson()
    {
        server().answerNext(2, 200, "<html>portal</html>", "text/html");
        QString parsedFailure;
        try {
            test::await(m_api->get(QStringLiteral("/api/x")));
        } catch (const ApiException &error) {
            parsedFailure = error.text();
        }
        QVERIFY(!parsedFailure.isEmpty());
        const ApiResponse text = test::await(
            m_api->get(QStringLiteral("/api/x"), {}, { .answer = ProbeApi::AnswerRule::BodyText }));
        QVERIFY(text.body);
        try {
            ApiService::historyPageOf(*text.body);
            QFAIL("no exception");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::BadAnswer);
            QCOMPARE(error.text(), parsedFailure);
        }
        QVERIFY_THROWS_EXCEPTION(DecodeError, ApiService::historyPageOf(R"({"id":"m1"})"));
        QCOMPARE(ApiService::historyPageOf("[]").size(), 0);
    }

    void answerRules()
    {
        // NoErrorText keeps the status but leaves error empty.
        server().answerNext(1, 500, R"({"detail":"boom"})");
        const ApiResponse silent = test::await(m_api->get(
            QStringLiteral("/api/x"), {}, { .answer = ProbeApi::AnswerRule::NoErrorText }));
        QCOMPARE(silent.statusCode, 500);
        QVERIFY(!silent.error);

        // StatusOnly ignores the body, so even a body that is not JSON neither throws nor yields
        // data.
        server().answerNext(1, 200, "not json", "text/plain");
        const ApiResponse statusOnly = test::await(m_api->post(QStringLiteral("/api/x"),
            std::nullopt, { .answer = ProbeApi::AnswerRule::StatusOnly }));
        QCOMPARE(statusOnly.statusCode, 200);
        QVERIFY(!statusOnly.data);
        QVERIFY(!statusOnly.error);

        // A call that may not refresh answers its 401 at once.
        signIn();
        server().expireAccessTokens();
        // With refreshOn401 off, the refresher is never called.
        const ApiResponse unrefreshed = test::await(
            m_api->get(QStringLiteral("/api/users/me"), {}, { .refreshOn401 = false }));
        QCOMPARE(unrefreshed.statusCode, 401);
        QCOMPARE(m_log.calls, 0);
    }

    void getCarriesContentTypeAndBearerOnlyWhileSignedIn()
    {
        // This call, made before sign-in, has no bearer. signIn then clears the records, so only
        // the second call is counted, which is why one request is expected.
        test::await(m_api->get(QStringLiteral("/api/users/me")));
        signIn();
        test::await(m_api->get(QStringLiteral("/api/users/me")));

        const auto &requests = server().requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(headerOf(requests.at(0), "Content-Type"), QByteArray("application/json"));
        QCOMPARE(
            headerOf(requests.at(0), "Authorization"), "Bearer " + m_session.accessToken.toUtf8());
        // After the token is cleared, a DELETE still sends Content-Type but no Authorization.
        m_api->setAccessToken(std::nullopt);
        server().clearRequests();
        test::await(m_api->del(QStringLiteral("/api/users/me")));
        QCOMPARE(
            headerOf(server().requests().at(0), "Content-Type"), QByteArray("application/json"));
        QCOMPARE(headerOf(server().requests().at(0), "Authorization"), QByteArray("<absent>"));
    }

    void methodsQueriesAndBodies_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("GET") << QByteArray("GET") << false;
        QTest::newRow("POST") << QByteArray("POST") << true;
        QTest::newRow("POST without body") << QByteArray("POST") << false;
        QTest::newRow("PUT") << QByteArray("PUT") << true;
        QTest::newRow("PATCH") << QByteArray("PATCH") << true;
        QTest::newRow("DELETE") << QByteArray("DELETE") << false;
        QTest::newRow("DELETE with body") << QByteArray("DELETE") << true;
    }

    void methodsQueriesAndBodies()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withBody);
        // The id "m 1" becomes the segment m%201.
        const QString path = QStringLiteral("/api/chat/message/") + ApiService::pathSegment("m 1");
        // The body checks that null is kept, that key order holds and that "c/1" goes out as
        // written.
        const std::optional<Json> body = withBody ? std::optional<Json>(Json { { "chat_id", "c/1" },
                                             { "is_muted", true }, { "n", nullptr } })
                                                  : std::nullopt;
        if (method == "GET") {
            test::await(m_api->get(path,
                { { "q", "a b&c=d" }, { "limit", "50" },
                    { "before", "2026-01-02T03:04:05+08:00" } }));
        } else if (method == "POST") {
            test::await(m_api->post(path, body));
        } else if (method == "PUT") {
            test::await(m_api->put(path, body));
        } else if (method == "PATCH") {
            test::await(m_api->patch(path, body));
        } else {
            test::await(m_api->del(path, body));
        }

        const auto &request = server().requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, QStringLiteral("/veyra/api/chat/message/m%201"));
        QCOMPARE(request.body,
            withBody ? QByteArray(R"({"chat_id":"c/1","is_muted":true,"n":null})") : QByteArray());
        // The query values arrive at the server unchanged after decoding, including the blank, the
        // & and the = in q and the + in before.
        if (method == "GET") {
            const devserver::QueryPairs expected { { "q", "a b&c=d" }, { "limit", "50" },
                { "before", "2026-01-02T03:04:05+08:00" } };
            QCOMPARE(request.query, expected);
        }
    }

    void pathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain id") << "c_123-abc.x~"
                                  << "c_123-abc.x~";
        QTest::newRow("slash") << "a/b"
                               << "a%2Fb";
        QTest::newRow("climbing") << "../x"
                                  << "..%2Fx";
        QTest::newRow("query and fragment") << "a?b#c"
                                            << "a%3Fb%23c";
        QTest::newRow("blank and percent") << "a b%"
                                           << "a%20b%25";
        QTest::newRow("non-ASCII") << "群1"
                                   << "%E7%BE%A41";
    }

    // Letters, digits and _ - . ~ are kept. Every other character is percent-encoded, including /,
    // ?, # and %, and non-ASCII characters are encoded byte by byte as UTF-8, so 群 becomes
    // %E7%BE%A4.
    void pathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(ApiService::pathSegment(id), expected);
    }

    void idsThatCannotBeASegmentAreRefusedBeforeSending()
    {
        // An empty id, "." and ".." would each change the path, so pathSegment throws BadRequest
        // for them before any request is made.
        for (const QString &id : { QString(), QStringLiteral("."), QStringLiteral("..") }) {
            try {
                ApiService::pathSegment(id);
                QFAIL(qPrintable(QStringLiteral("accepted \"%1\"").arg(id)));
            } catch (const ApiException &error) {
                QCOMPARE(error.kind(), ApiException::Kind::BadRequest);
            }
        }
        // An encoded id reaches the server as one segment.
        test::await(m_api->get(QStringLiteral("/api/users/profile/")
            + ApiService::pathSegment(QStringLiteral("../../auth/login"))));
        // The encoded slashes keep the whole id in one segment, so the request stays under
        // users/profile.
        QCOMPARE(server().requests().first().path,
            QStringLiteral("/veyra/api/users/profile/..%2F..%2Fauth%2Flogin"));
    }

    void transportFailureReachesTheCaller()
    {
        // Closes the server's listeners, so the connection itself fails.
        for (QTcpServer *listener : server().servers())
            listener->close();
        try {
            test::await(m_api->get(QStringLiteral("/api/users/me"), { { "token", "secret-1" } }));
            QFAIL("no exception");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::Transport);
            QVERIFY(!error.text().isEmpty());
            // The failure text does not include the value of the query parameter.
            QVERIFY(!error.text().contains(QLatin1String("secret-1")));
        }
    }

    // A server that takes the request and never answers: the call fails once it has been silent
    // for its limit, as a failure to reach the server does, with the limit's text for the user.
    void aCallNobodyAnswersFailsAfterItsSilence()
    {
        // The call's time limit runs on the fake clock, so its 30 s of silence can pass without
        // real waiting.
        m_api->setClock(m_clock);
        server().holdNext(1, QStringLiteral("/veyra/api/users/me"));
        QCoro::Task<ApiResponse> call = m_api->get(QStringLiteral("/api/users/me"));
        // The clock is only driven once the server holds the request, so the silence starts after
        // the request was sent.
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        QVERIFY(test::endsAtSilence(call, m_clock, 30s));
        try {
            test::await(std::move(call));
            QFAIL("the call outlived its time limit");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::Transport);
            QCOMPARE(networkErrorText(error), QStringLiteral("网络错误：请求超时（30 秒无响应）"));
        }
        // Lets the server answer the held request, so nothing stays pending after the test.
        server().releaseHeld();
    }

    void transportErrorTextsLoseTheirQueries()
    {
        // The constructor removes the URL's query from the text and from what(), and keeps the
        // scheme, host and path.
        const ApiException error(ApiException::Kind::Transport,
            QStringLiteral("Error transferring wss://h/veyra/ws/u1?token=secret-1&device_id=d - "
                           "connection reset"));
        QVERIFY(!error.text().contains(QLatin1String("secret-1")));
        QVERIFY(!QString::fromUtf8(error.what()).contains(QLatin1String("secret-1")));
        QVERIFY(error.text().contains(QLatin1String("wss://h/veyra/ws/u1")));
    }

    // Announced or not, an answer beyond the limit is refused while it arrives; one at the limit
    // is read as usual.
    void answersAboveTheLimitAreRefused_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("refused");
        QTest::newRow("over, announced") << qsizetype(256 * 1024) << true << true;
        QTest::newRow("over, length unknown") << qsizetype(256 * 1024) << false << true;
        QTest::newRow("at the limit") << qsizetype(64 * 1024) << false << false;
    }
    void answersAboveTheLimitAreRefused()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, announced);
        QFETCH(bool, refused);
        m_api->setAnswerLimit(64 * 1024);
        // A JSON text of exactly `size` bytes.
        const QByteArray body = '"' + QByteArray(size - 2, 'x') + '"';
        server().answerNext(
            1, 200, body, "application/json", QStringLiteral("/veyra/api/users/me"), announced);
        try {
            const ApiResponse answer = test::await(m_api->get(QStringLiteral("/api/users/me")));
            QVERIFY(!refused);
            QCOMPARE(answer.data->get<std::string>().size(), size_t(size - 2));
        } catch (const ApiException &error) {
            QVERIFY2(refused, qPrintable(error.text()));
            QCOMPARE(error.kind(), ApiException::Kind::TooLarge);
            QVERIFY(error.text().contains(QLatin1String("larger than 65536 bytes")));
        }
    }

    void disposedClientRefusesNewCalls()
    {
        // After dispose, a call throws a Transport error and no request reaches the server.
        m_api->dispose();
        try {
            test::await(m_api->get(QStringLiteral("/api/users/me")));
            QFAIL("no exception");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::Transport);
        }
        QVERIFY(server().requests().isEmpty());
    }
};

VEYRA_TEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
