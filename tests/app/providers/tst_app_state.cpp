/*
 * Tests AppState's start and lifetime against a local dev server and an Install from the harness.
 * Each test gets a fresh server and install, builds a store from the install's services, and
 * checks the request lines the server recorded, the keep-alive calls and the desktop calls. The
 * cases cover a signed-out start, a stored sign-in loading the profile and device before
 * connecting the push channel, device re-registration, profile failures clearing the account, and
 * the keep-alive preference flags. They also cover overlapping offline syncs joining, foreground
 * return and reconnect requests, token refresh outcomes, and dispose. Waits go through settle()
 * and waitUntil rather than fixed sleeps.
 */
#include "app/providers/app_state_harness.h"
#include "config.h"
#include "support/await.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace veyra;
using namespace std::chrono_literals;

class TestAppState : public test::AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Runs around every test, so each one has its own server and install; stopFixture drops the
    // store before the install whose members its services point at.
    void init() { startFixture(); }
    void cleanup() { stopFixture(); }

    void withoutStoredTokenNothingIsAsked()
    {
        AppState &state = newState();
        // No sign-in was stored, so the start only initialises the desktop services.
        test::await(state.initialize());

        QVERIFY(!state.account().currentUser());
        QCOMPARE(install().desktopCalls,
            QStringList({ QStringLiteral("init sounds"), QStringLiteral("init notifications") }));
        // Settling first means a late request would already be recorded, so the empty list shows
        // nothing was asked.
        QVERIFY(settle());
        QCOMPARE(requestLines(), QStringList());
        QCOMPARE(install().keepAlive.calls, QStringList());
        QVERIFY(!state.wsHealthy());

        // Coming back to the foreground signed out asks nothing either.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(settle());
        QCOMPARE(requestLines(), QStringList());
        QCOMPARE(install().keepAlive.calls, QStringList());
    }

    void storedSignInStartsEverything()
    {
        // With an install id the sign-in registers "pc-1", so the stored device id is one the
        // server knows; clearing the requests then leaves only the start's own.
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        const QString deviceId = install().storedAccount().deviceId().value_or(QString());
        server().clearRequests();

        AppState &state = startedSignedIn();

        QCOMPARE(state.account().currentUser()->id, QStringLiteral("u1001"));
        // The server knows this device: it is loaded, not registered again.
        QCOMPARE(countOf(QStringLiteral("POST /api/devices/register")), 0);
        QVERIFY(state.devices().selfDevice());
        QCOMPARE(state.devices().selfDevice()->id, deviceId);
        // The profile comes first and the self device second, before any other load.
        QCOMPARE(requestLines().mid(0, 2),
            QStringList(
                { QStringLiteral("GET /api/users/me"), QStringLiteral("GET /api/devices/self") }));
        QCOMPARE(handshakes(), 1);
        // One handshake and exactly one open socket for the user: the start connects once.
        QCOMPARE(server().sockets(QStringLiteral("u1001")).size(), 1);
        QVERIFY(countOf(QStringLiteral("GET /api/chat/conversations")) >= 1);
        QVERIFY(!state.conversations().list().isEmpty());
        QVERIFY(!state.conversations().error());
        // The service is started before the first status, which updateStatus records as the state
        // string "connecting".
        QCOMPARE(install().keepAlive.calls.mid(0, 2),
            QStringList({ QStringLiteral("start"), QStringLiteral("connecting") }));
        QVERIFY(install().keepAlive.reconnectHandler);
        QVERIFY(state.wsHealthy());
        QVERIFY(state.wsLastHeartbeatAt());
        // The media token used for downloads is the stored access token.
        QCOMPARE(AppConfig::mediaToken(), install().storedToken());
    }

    // A stored device id the server no longer knows: the device registers again under the same
    // install id, and the registration's tokens replace the stored ones.
    void unknownDeviceRegistersAgain_data()
    {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("sentName");
        QTest::newRow("named computer") << "study-pc"
                                        << "study-pc";
        // With an empty host name the registration sends the fallback name shown in this row
        // instead.
        QTest::newRow("empty host name") << ""
                                         << "我的电脑";
    }
    void unknownDeviceRegistersAgain()
    {
        QFETCH(QString, hostName);
        QFETCH(QString, sentName);
        install().hostName = hostName;
        // Signed in without an install id, so no device is registered; the install id and a device
        // id the server does not know are then written straight into storage.
        install().storeSignIn(test::kAlice);
        QVERIFY(install().prefs().setString(AuthService::kInstallIdKey, QStringLiteral("pc-7")));
        test::await(install().storedAccount().saveDeviceId(QStringLiteral("gone-device")));
        const std::optional<QString> oldToken = install().storedToken();
        server().clearRequests();

        AppState &state = startedSignedIn();

        // The body must carry the stored install id, the host or fallback name, the version from
        // services.appVersion, and the fixed type and platform.
        const auto request = firstRequest(QStringLiteral("POST /api/devices/register"));
        QVERIFY(request);
        const Json body = *request->jsonObject();
        QCOMPARE(json::toQString(body.at("install_id")), QStringLiteral("pc-7"));
        QCOMPARE(json::toQString(body.at("device_name")), sentName);
        QCOMPARE(json::toQString(body.at("app_version")), QStringLiteral("2.4.0"));
        QCOMPARE(json::toQString(body.at("device_type")), QStringLiteral("desktop"));
        QCOMPARE(json::toQString(body.at("platform")), QStringLiteral("windows"));

        QVERIFY(state.devices().selfDevice());
        QCOMPARE(state.devices().selfDevice()->deviceName, sentName);
        const std::optional<QString> newId = install().storedAccount().deviceId();
        QVERIFY(newId && *newId != QLatin1String("gone-device"));
        QCOMPARE(state.devices().selfDevice()->id, *newId);
        // The registration's tokens replace the stored ones, and the API client uses the new one.
        QVERIFY(install().storedToken() != oldToken);
        QCOMPARE(state.api().accessToken(), install().storedToken());
    }

    void registrationWithoutRefreshTokenKeepsTheStoredOne()
    {
        install().storeSignIn(test::kAlice);
        const std::optional<QString> refreshToken = install().storedRefreshToken();
        QVERIFY(refreshToken);
        // A token the server knows, so no later request of the start refreshes it.
        const QString freshAccess
            = server()
                  .state()
                  .issueTokens(QString::fromUtf8(test::kAlice.id), server().now())
                  .accessToken;
        const Json answer { { "access_token", freshAccess.toStdString() }, { "device_id", "d-77" },
            { "device", { { "id", "d-77" }, { "device_type", "desktop" } } } };
        // Serves this body once on the register path; it has an access token and device but no
        // refresh token.
        server().answerNext(1, 200, QByteArray::fromStdString(answer.dump()), "application/json",
            QStringLiteral("/veyra/api/devices/register"));

        // The server never issued "fresh-access": a push handshake with it would be refused and
        // the refresh that follows would replace it before it is checked.
        AppStateServices services = install().services();
        // The connector throws, so the start opens no push channel.
        services.wsConnector
            = [](QString,
                  std::shared_ptr<WsOpenAbort>) -> QCoro::Task<std::unique_ptr<WsConnection>> {
            throw std::runtime_error("no push channel in this test");
            co_return std::unique_ptr<WsConnection>();
        };
        AppState state(services);
        test::await(state.initialize());

        QCOMPARE(install().storedToken(), std::optional<QString>(freshAccess));
        // The answer had no refresh token, so the stored one stays.
        QCOMPARE(install().storedRefreshToken(), refreshToken);
        QCOMPARE(
            install().storedAccount().deviceId(), std::optional<QString>(QStringLiteral("d-77")));
        QCOMPARE(state.api().accessToken(), std::optional<QString>(freshAccess));
        QCOMPARE(state.devices().selfDevice()->id, QStringLiteral("d-77"));
    }

    // Whatever stops the profile from loading clears the stored account; the start still
    // completes with one notification and connects nothing.
    void failedProfileClearsTheAccount_data()
    {
        // Rows: 500 and 403 refuse, 204 has no body, and the 200 body does not parse as a profile.
        QTest::addColumn<int>("status"); // 0: the server cannot be reached
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("forbidden") << 403 << QByteArray(R"({"detail":"disabled"})");
        QTest::newRow("no body") << 204 << QByteArray();
        QTest::newRow("malformed profile") << 200 << QByteArray(R"({"id":5})");
        QTest::newRow("unreachable") << 0 << QByteArray();
    }
    void failedProfileClearsTheAccount()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        // Stopping the fixture frees its port; pointing server_host at it and reloading AppConfig
        // makes every request fail to connect.
        if (status == 0) {
            // A port nobody listens on: the one the server had, after it stopped.
            const QString host = m_fixture->host();
            m_fixture.reset();
            QVERIFY(install().prefs().setString(QStringLiteral("server_host"), host));
            AppConfig::initFrom(install().prefs());
        } else {
            // One answer on the profile path; the later requests reach the real server.
            server().answerNext(
                1, status, body, "application/json", QStringLiteral("/veyra/api/users/me"));
        }

        AppState &state = newState();
        test::await(state.initialize());

        QVERIFY(!state.account().currentUser());
        QVERIFY(!test::await(install().storedAccount().isLoggedIn()));
        QCOMPARE(install().storedAccount().deviceId(), std::optional<QString>());
        QVERIFY(!install().keepAlive.calls.contains(QStringLiteral("connecting")));
        // In the unreachable row the fixture is gone, so the request checks only run while a
        // server exists.
        if (m_fixture) {
            QVERIFY(settle());
            QCOMPARE(handshakes(), 0);
            QCOMPARE(countOf(QStringLiteral("GET /api/chat/conversations")), 0);
        }
    }

    void keepAliveFlags_data()
    {
        // An absent value leaves the preference unset, testing the default. Keep-alive is on
        // unless the user disabled it or background keep-alive is off: user disabled wins over
        // background on.
        QTest::addColumn<std::optional<bool>>("userDisabled");
        QTest::addColumn<std::optional<bool>>("background");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("both absent") << std::optional<bool>() << std::optional<bool>() << true;
        QTest::newRow("background off") << std::optional<bool>() << std::optional(false) << false;
        QTest::newRow("background on") << std::optional<bool>() << std::optional(true) << true;
        QTest::newRow("user disabled") << std::optional(true) << std::optional<bool>() << false;
        QTest::newRow("user disabled wins") << std::optional(true) << std::optional(true) << false;
        QTest::newRow("user enabled") << std::optional(false) << std::optional<bool>() << true;
        QTest::newRow("both off") << std::optional(false) << std::optional(false) << false;
    }
    void keepAliveFlags()
    {
        QFETCH(std::optional<bool>, userDisabled);
        QFETCH(std::optional<bool>, background);
        QFETCH(bool, keepAlive);
        if (userDisabled)
            QVERIFY(install().prefs().setBool(
                QStringLiteral("settings_keepalive_user_disabled"), *userDisabled));
        if (background)
            QVERIFY(install().prefs().setBool(
                QStringLiteral("settings_background_keepalive"), *background));

        AppState &state = newState();
        // Reads only the flag; no start runs, so no server is needed.
        test::await(state.loadBackgroundKeepAlive());
        QCOMPARE(state.backgroundKeepAlive(), keepAlive);
    }

    void keepAliveOffStopsTheService()
    {
        // Background keep-alive is off before the start, so the first keep-alive call is stop and
        // start is never called.
        QVERIFY(install().prefs().setBool(QStringLiteral("settings_background_keepalive"), false));
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        startedSignedIn();
        QCOMPARE(install().keepAlive.calls.first(), QStringLiteral("stop"));
        QVERIFY(!install().keepAlive.calls.contains(QStringLiteral("start")));
    }

    // One connect runs the offline sync twice (the reconnected event and the on-connected hook)
    // beside the start's own, and reloads the friend requests once beside the start's own.
    // The start's offline sync and the two of the connect overlap: they make one request and
    // announce once.
    void overlappingOfflineSyncsJoin()
    {
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        const QString offlinePath = QStringLiteral("/veyra/api/chat/offline-messages");
        // One answer on the offline path with a single message from Bob.
        server().answerNext(1, 200,
            R"([{"id":"m1","sender_id":"u1002","sender_nickname":"Bob","content":"hi","created_at":"2026-03-14T09:00:01Z"}])",
            "application/json", offlinePath);
        // The start's sync is held until the connect has asked for its two.
        server().holdNext(1, offlinePath);
        server().clearRequests();
        AppState &state = newState();
        auto initialized = state.initialize();
        // Waits until the channel reports connected and one answer is being held.
        QVERIFY(test::waitUntil([&] {
            return install().keepAlive.calls.contains(QStringLiteral("connected"))
                && server().heldAnswers() == 1;
        }));
        QVERIFY(test::settle());
        // Lets the held sync finish so initialize can complete.
        server().releaseHeld();
        test::await(std::move(initialized));
        // Waits for the sound before counting, since the announcement happens after the sync's
        // answer.
        QVERIFY(test::waitUntil(
            [&] { return install().desktopCalls.count(QStringLiteral("sound")) == 1; }));
        QVERIFY(settle());
        // Three syncs but one request, and one forced toast ("!" marks force) with one sound.
        QCOMPARE(countOf(QStringLiteral("GET /api/chat/offline-messages")), 1);
        QCOMPARE(install().desktopCalls.filter(QStringLiteral("toast")),
            QStringList { QStringLiteral("toast! Bob: hi") });
        QCOMPARE(install().desktopCalls.count(QStringLiteral("sound")), 1);
        // The connect's hook still reloads the friend requests after its (joined) sync.
        QCOMPARE(countOf(QStringLiteral("GET /api/friends/pending")), 2);
    }

    void foregroundReturnWithHealthyChannelDoesNotReconnect()
    {
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &state = startedSignedIn();
        server().clearRequests();
        install().keepAlive.calls.clear();

        // Going to the background or inactive asks the server nothing.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::inactive);
        QVERIFY(settle());
        QCOMPARE(requestLines(), QStringList());

        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        // On resume with a healthy channel, one offline sync runs and the keep-alive service hears
        // connecting then connected, with no new handshake.
        QVERIFY(test::waitUntil([&] {
            return countOf(QStringLiteral("GET /api/chat/offline-messages")) == 1
                && install().keepAlive.calls.size() == 2;
        }));
        QCOMPARE(install().keepAlive.calls,
            QStringList({ QStringLiteral("connecting"), QStringLiteral("connected") }));
        QVERIFY(settle());
        QCOMPARE(handshakes(), 0);
        QVERIFY(state.wsHealthy());
    }

    // The keep-alive service's reconnect request revives a stopped channel and reports it.
    void reconnectRequestRevivesAStoppedChannel()
    {
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &state = startedSignedIn();
        // Stops the channel, so wsHealthy turns false until something reconnects it.
        state.ws().disconnect();
        QVERIFY(!state.wsHealthy());
        server().clearRequests();
        install().keepAlive.calls.clear();

        // Calls the handler the store gave through setReconnectHandler, as the keep-alive service
        // would.
        install().keepAlive.reconnectHandler();
        QVERIFY(test::waitUntil([&] { return state.wsHealthy(); }));
        QCOMPARE(handshakes(), 1);
        QVERIFY(test::waitUntil(
            [&] { return install().keepAlive.calls.contains(QStringLiteral("connected")); }));
    }

    // The refresher behind every REST call answered 401: the server's answer to the refresh
    // decides whether the stored account stays.
    void tokenRefresher_data()
    {
        // 401, 400 and 403 refusals drop the stored account; 503 and 429 keep it.
        QTest::addColumn<int>("refreshStatus"); // 200: the server's own answer
        QTest::addColumn<QByteArray>("refreshBody");
        QTest::addColumn<bool>("renewed");
        QTest::addColumn<bool>("accountKept");
        QTest::newRow("renewed") << 200 << QByteArray() << true << true;
        QTest::newRow("refused 401")
            << 401 << QByteArray(R"({"detail":"expired"})") << false << false;
        QTest::newRow("refused 400") << 400 << QByteArray(R"({"detail":"bad"})") << false << false;
        QTest::newRow("refused 403")
            << 403 << QByteArray(R"({"detail":"disabled"})") << false << false;
        QTest::newRow("server down 503")
            << 503 << QByteArray(R"({"detail":"busy"})") << false << true;
        QTest::newRow("rate limited 429")
            << 429 << QByteArray(R"({"detail":"slow"})") << false << true;
    }
    void tokenRefresher()
    {
        QFETCH(int, refreshStatus);
        QFETCH(QByteArray, refreshBody);
        QFETCH(bool, renewed);
        QFETCH(bool, accountKept);
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &state = startedSignedIn();
        const std::optional<QString> oldToken = install().storedToken();
        const std::optional<QString> oldRefresh = install().storedRefreshToken();
        // For 200 no answer is queued, so the server refreshes with its own tokens.
        if (refreshStatus != 200)
            server().answerNext(1, refreshStatus, refreshBody, "application/json",
                QStringLiteral("/veyra/api/auth/refresh"));
        // One 401 on the profile path makes the API's refresher run.
        server().answerNext(1, 401, R"({"detail":"expired"})", "application/json",
            QStringLiteral("/veyra/api/users/me"));
        server().clearRequests();

        const ApiResponse profile = test::await(state.api().getProfile());

        QCOMPARE(countOf(QStringLiteral("POST /api/auth/refresh")), 1);
        const auto refresh = firstRequest(QStringLiteral("POST /api/auth/refresh"));
        // The refresh sends the stored refresh token.
        QCOMPARE(json::toQString(refresh->jsonObject()->at("refresh_token")), *oldRefresh);
        QCOMPARE(test::await(install().storedAccount().isLoggedIn()), accountKept);
        if (renewed) {
            QCOMPARE(profile.statusCode, 200);
            const std::optional<QString> token = install().storedToken();
            QVERIFY(token && token != oldToken);
            QVERIFY(install().storedRefreshToken() != oldRefresh);
            QCOMPARE(state.api().accessToken(), token);
            QCOMPARE(AppConfig::mediaToken(), token);
            // The renewed token reaches the API client, the media config and the push channel.
            QCOMPARE(state.ws().accessToken(), token);
        } else {
            // The request that asked for the refresh fails with its own 401.
            QCOMPARE(profile.statusCode, 401);
            // Only one profile request: after a failed refresh the call is not retried.
            QCOMPARE(countOf(QStringLiteral("GET /api/users/me")), 1);
            QCOMPARE(state.api().accessToken(), oldToken);
            if (accountKept) {
                QCOMPARE(install().storedToken(), oldToken);
                QCOMPARE(install().storedRefreshToken(), oldRefresh);
            }
        }
    }

    void refreshWithoutNewRefreshTokenKeepsTheOldOne()
    {
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &state = startedSignedIn();
        const std::optional<QString> oldRefresh = install().storedRefreshToken();
        // The answer carries an access token but no refresh token.
        server().answerNext(1, 200, R"({"access_token":"renewed-access"})", "application/json",
            QStringLiteral("/veyra/api/auth/refresh"));

        QCOMPARE(test::await(state.api().refreshAuthToken()),
            std::optional<QString>(QStringLiteral("renewed-access")));
        QCOMPARE(install().storedToken(), std::optional<QString>(QStringLiteral("renewed-access")));
        QCOMPARE(install().storedRefreshToken(), oldRefresh);
    }

    void refreshWithoutStoredRefreshTokenAsksNothing()
    {
        AppState &state = newState();
        test::await(state.initialize());
        server().clearRequests();
        // No sign-in was stored, so there is no refresh token; the call gives none without asking
        // the server.
        QCOMPARE(test::await(state.api().refreshAuthToken()), std::optional<QString>());
        QCOMPARE(requestLines(), QStringList());
    }

    void disposeStopsObservingAndCloses()
    {
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &state = startedSignedIn();
        // Dispose closes the push channel; the server's socket list for the user empties.
        state.dispose();
        QVERIFY(
            test::waitUntil([&] { return server().sockets(QStringLiteral("u1001")).isEmpty(); }));
        server().clearRequests();
        // After dispose, the store no longer reacts to lifecycle changes.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(settle());
        QCOMPARE(requestLines(), QStringList());
        // The API refuses calls after dispose by throwing.
        QVERIFY_THROWS_EXCEPTION(ApiException, test::await(state.api().getProfile()));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
