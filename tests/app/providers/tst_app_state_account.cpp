/*
 * Runs AppState's account flows against the local server fixture. Each flow is checked for what it
 * leaves behind: in memory, in the install's stored account and preferences, in the keep-alive and
 * badge recorders, and in the server's request log. init and cleanup give every slot, and every
 * data row, a fresh fixture; newState builds an AppState whose initialize() is awaited before
 * login or registerAccount. signedInByLogin and waitForPartnerCapture bring a state to a finished
 * Alice sign-in, including the partner-account grant request that runs on its own after it. Later
 * slots cover the sign-out order, signing in again, and answers or scheduled writes that arrive
 * after a sign-out.
 */
#include "app/providers/app_state_harness.h"
#include "config.h"
#include "providers/draft_store.h"
#include "support/await.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace veyra;

// Sign-in, registration and sign-out against the local server.
class TestAppStateAccount : public test::AppStateTestBase
{
    Q_OBJECT

private:
    // What a finished sign-in has left on disk, in the store and on the server.
    void verifySignedOut(AppState &state)
    {
        // Covers both halves of a sign-in: the in-memory user and loading flag, the stored login,
        // user id and device id, and the API service's token. A sign-in left half done fails on
        // whichever of these it kept.
        QVERIFY(!state.account().currentUser());
        QVERIFY(!state.account().isLoading());
        // isLoggedIn is awaited because the stored account answers it asynchronously.
        QVERIFY(!test::await(install().storedAccount().isLoggedIn()));
        QCOMPARE(install().storedAccount().userId(), std::optional<QString>());
        QCOMPARE(install().storedAccount().deviceId(), std::optional<QString>());
        QVERIFY(!state.api().accessToken());
    }

    // The partner-account capture runs on its own after a sign-in.
    void waitForPartnerCapture(int count = 1)
    {
        // Counts grant-token requests across the whole server log. signInAgainAfterLogout does not
        // clear that log before Bob's sign-in, so it passes count 2; with 1, Alice's earlier
        // capture would already satisfy the wait.
        QVERIFY(test::waitUntil([&] {
            int grants = 0;
            for (const auto &request : server().requests())
                grants += request.path == QLatin1String("/strell/grant/token");
            return grants >= count;
        }));
        // Lets the capture's remaining work finish so it does not run into the next assertion or
        // into cleanup.
        QVERIFY(settle());
    }

    // Builds a state signed in as Alice through a real login with remember_me on, then waits for
    // the push channel and the partner capture. It throws instead of using QVERIFY because QVERIFY
    // returns from the function, which a function returning a reference cannot do; the exception
    // fails the calling slot.
    AppState &signedInByLogin()
    {
        AppState &state = newState();
        test::await(state.initialize());
        const std::optional<QString> error
            = test::await(state.login(QString::fromUtf8(test::kAlice.loginId),
                QString::fromUtf8(test::kAlice.password), true));
        if (error)
            throw std::runtime_error(error->toStdString());
        if (!test::waitUntil([&] { return state.ws().isConnected(); }))
            throw std::runtime_error("the push channel did not connect");
        waitForPartnerCapture();
        return state;
    }

private Q_SLOTS:
    // Each slot and data row gets a fresh server fixture and install; cleanup stops it even after
    // a failed slot.
    void init() { startFixture(); }
    void cleanup() { stopFixture(); }

    void loginConnectsAndLoads()
    {
        AppState &state = newState();
        test::await(state.initialize());
        // Records isLoading at every accountChanged, so the checks below can see that the login's
        // first notification raised it and its last one lowered it.
        QList<bool> loadingSeen;
        connect(&state.account(), &AccountState::accountChanged, this,
            [&] { loadingSeen << state.account().isLoading(); });

        const std::optional<QString> error
            = test::await(state.login(QString::fromUtf8(test::kAlice.loginId),
                QString::fromUtf8(test::kAlice.password), true));

        QCOMPARE(error, std::optional<QString>());
        QVERIFY(!state.account().isLoading());
        QCOMPARE(loadingSeen.first(), true);
        QCOMPARE(loadingSeen.last(), false);
        QVERIFY(state.account().currentUser());
        QCOMPARE(state.account().currentUser()->id, QString::fromUtf8(test::kAlice.id));
        // The conversation list is loaded as part of the login itself.
        QVERIFY(state.conversations().list().size() > 0);
        QVERIFY(test::await(install().storedAccount().isLoggedIn()));
        QVERIFY(install().storedAccount().deviceId());
        // The API service uses the very token the install persisted.
        QCOMPARE(state.api().accessToken(), install().storedToken());
        QVERIFY(test::waitUntil([&] { return state.ws().isConnected(); }));
        // The self-device load runs once for this sign-in.
        QVERIFY(
            test::waitUntil([&] { return countOf(QStringLiteral("GET /api/devices/self")) == 1; }));
        // Only the start registers the reconnect handler and reports "connecting".
        QVERIFY(!install().keepAlive.reconnectHandler);
        // The keep-alive recorder shows no connecting call for a sign-in made by login.
        QVERIFY(!install().keepAlive.calls.contains(QStringLiteral("connecting")));
        waitForPartnerCapture();

        // The login body carries remember_me as sent (true here) and a device object.
        const auto request = firstRequest(QStringLiteral("POST /api/auth/login"));
        QVERIFY(request);
        const Json body = *request->jsonObject();
        QVERIFY(body.at("remember_me") == Json(true));
        // ensureInstallId returns the id already created for the login, so the expected device
        // object can be rebuilt from it; the other fields come from the fixture's host name,
        // platform and version.
        const QString installId = test::await(install().storedAccount().ensureInstallId());
        QCOMPARE(json::dump(body.at("device")),
            json::dump(Json { { "install_id", installId.toStdString() },
                { "device_type", "desktop" }, { "device_name", "study-pc" },
                { "platform", "windows" }, { "app_version", "2.4.0" } }));
    }

    // Rows cover the device object's fallbacks. With no host name, the device name falls back to a
    // fixed text. A version of spaces only, or one that cannot be read, leaves app_version out.
    void deviceDescription_data()
    {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no host name, blank version")
            << QString() << std::optional<QString>(QStringLiteral("  "))
            << QByteArray(
                   R"({"install_id":"i-1","device_type":"desktop","device_name":"我的电脑","platform":"windows"})");
        QTest::newRow("version unreadable")
            << QStringLiteral("pc") << std::optional<QString>()
            << QByteArray(
                   R"({"install_id":"i-1","device_type":"desktop","device_name":"pc","platform":"windows"})");
    }
    void deviceDescription()
    {
        QFETCH(QString, hostName);
        QFETCH(std::optional<QString>, version);
        QFETCH(QByteArray, expected);
        // Fixes the install id before the state is built, so the expected JSON can name it as i-1.
        QVERIFY(install().prefs().setString(AuthService::kInstallIdKey, QStringLiteral("i-1")));
        install().hostName = hostName;
        AppStateServices services = install().services();
        // Replaces the version source with the row's value; the state is then built directly on
        // these altered services.
        services.appVersion = [version] { return version; };
        m_state = std::make_unique<AppState>(std::move(services));
        test::await(m_state->initialize());
        // remember_me is off here; the row checks only the device object.
        test::await(
            m_state->login(QStringLiteral("alice"), QStringLiteral("alice-demo-pass"), false));
        // The capture follows any sign-in, so it is waited for before the slot ends.
        waitForPartnerCapture();
        const auto request = firstRequest(QStringLiteral("POST /api/auth/login"));
        QVERIFY(request);
        QCOMPARE(
            json::dump(request->jsonObject()->at("device")), json::dump(*json::parse(expected)));
    }

    // Each failure gives its text and leaves nothing stored.
    void loginFailures_data()
    {
        QTest::addColumn<int>("status"); // 0: the server cannot be reached
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // a prefix for the transport failure
        // -1 is not an HTTP status: it marks a wrong password sent to the real login route. 0
        // closes the server, 1 serves a login answer with a bad device id, and other values are
        // canned answers with that status.
        QTest::newRow("wrong password") << -1 << QByteArray() << QStringLiteral("账号或密码错误");
        QTest::newRow("server error with text")
            << 500 << QByteArray(R"({"detail":"服务维护中"})") << QStringLiteral("服务维护中");
        // A 204 with nothing to read falls back to the generic login-failure text.
        QTest::newRow("no body") << 204 << QByteArray() << QStringLiteral("登录失败");
        QTest::newRow("unreachable") << 0 << QByteArray() << QStringLiteral("网络错误: ");
        // A 200 whose body is not JSON is treated as a transport failure, so its text is the
        // network prefix plus a detail.
        QTest::newRow("answer that is not JSON")
            << 200 << QByteArray("<html>") << QStringLiteral("网络错误: ");
        // The sign-in was stored before the bad device id turned up: it is taken back.
        QTest::newRow("malformed device id after the sign-in")
            << 1 << QByteArray() << QStringLiteral("网络错误: ");
    }
    void loginFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        AppState &state = newState();
        test::await(state.initialize());
        QString password = QString::fromUtf8(test::kAlice.password);
        if (status == -1) {
            password = QStringLiteral("wrong");
        } else if (status == 0) {
            // Closing every listener makes the login's connection fail with a transport error.
            for (QTcpServer *listener : server().servers())
                listener->close();
        } else if (status == 1) {
            // A separate ApiService logs in for real to get a well-formed answer. Its device_id is
            // then turned into an object, which the state cannot read as an id.
            ApiService api;
            ApiResponse good = test::await(api.login(QStringLiteral("alice"), password, true, {}));
            Json answer = *good.data;
            answer["device_id"] = Json { { "id", "d1" } };
            // Served for the next login request, which is the state's login below.
            server().answerNext(1, 200, QByteArray::fromStdString(answer.dump()),
                "application/json", QStringLiteral("/veyra/api/auth/login"));
        } else {
            server().answerNext(
                1, status, body, "application/json", QStringLiteral("/veyra/api/auth/login"));
        }

        const std::optional<QString> error
            = test::await(state.login(QStringLiteral("alice"), password, true));

        QVERIFY(error);
        // QVERIFY2 prints the actual text when the prefix does not match.
        QVERIFY2(error->startsWith(expected), qPrintable(*error));
        // A prefix ending in a space is the transport-failure form, so some detail must follow it;
        // for example, the network prefix with nothing after it fails here.
        if (expected.endsWith(QLatin1Char(' ')))
            QVERIFY(error->size() > expected.size());
        // Whatever stage the failure reached, nothing of the sign-in stays. This includes the
        // sign-in that the malformed-device-id row had already stored.
        verifySignedOut(state);
        // No push channel was opened for a failed sign-in.
        QCOMPARE(handshakes(), 0);

        // The next start finds no account to sign in with.
        m_state.reset();
        // Built after the first state is dropped, so it reads only what was persisted.
        AppState &next = newState();
        test::await(next.initialize());
        QVERIFY(!next.account().currentUser());
    }

    void registration_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<std::optional<QString>>("nickname");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QByteArray>("sentNickname");
        // sentNickname is the JSON the request carried for nickname: a string, or null when none
        // was given.
        QTest::newRow("new account") << QStringLiteral("dora") << std::optional<QString>("Dora")
                                     << std::optional<QString>() << QByteArray(R"("Dora")");
        QTest::newRow("no nickname") << QStringLiteral("gwen") << std::optional<QString>()
                                     << std::optional<QString>() << QByteArray("null");
        // An existing login id is refused with the server's text, and the request still carries
        // the nickname.
        QTest::newRow("taken login id")
            << QStringLiteral("alice") << std::optional<QString>("A")
            << std::optional<QString>(QStringLiteral("该账号已被注册")) << QByteArray(R"("A")");
    }
    void registration()
    {
        QFETCH(QString, loginId);
        QFETCH(std::optional<QString>, nickname);
        QFETCH(std::optional<QString>, error);
        QFETCH(QByteArray, sentNickname);
        AppState &state = newState();
        test::await(state.initialize());
        // registerAccount gives no value on success and the error text otherwise.
        QCOMPARE(test::await(state.registerAccount(loginId, QStringLiteral("secret-99"), nickname)),
            error);
        // Registration does not sign in: there is no user and no stored login, and the loading
        // flag is back down.
        QVERIFY(!state.account().isLoading());
        QVERIFY(!state.account().currentUser());
        QVERIFY(!test::await(install().storedAccount().isLoggedIn()));
        // The request is looked up in every row, the refused one included, because it was sent
        // before the server answered.
        const auto request = firstRequest(QStringLiteral("POST /api/auth/register"));
        QCOMPARE(json::dump(request->jsonObject()->at("nickname")), sentNickname);
    }

    void registrationFailures()
    {
        AppState &state = newState();
        test::await(state.initialize());
        // With the server unreachable, the error is the network prefix, and loading is cleared on
        // this path too.
        for (QTcpServer *listener : server().servers())
            listener->close();
        const std::optional<QString> error = test::await(state.registerAccount(
            QStringLiteral("fay"), QStringLiteral("secret-99"), std::nullopt));
        QVERIFY(error && error->startsWith(QStringLiteral("网络错误: ")));
        QVERIFY(!state.account().isLoading());
    }

    void registrationWithoutErrorText()
    {
        AppState &state = newState();
        test::await(state.initialize());
        // A 500 with an empty body has no text to show, so the generic registration-failure text
        // is used.
        server().answerNext(
            1, 500, "", "application/json", QStringLiteral("/veyra/api/auth/register"));
        QCOMPARE(test::await(state.registerAccount(
                     QStringLiteral("fay"), QStringLiteral("secret-99"), std::nullopt)),
            std::optional<QString>(QStringLiteral("注册失败")));
    }

    void logoutStepsInOrder()
    {
        AppState &state = signedInByLogin();
        // Read before the sign-out, to check later that the install id survives it.
        const QString installId = test::await(install().storedAccount().ensureInstallId());
        PreferenceStore &prefs = install().prefs();
        // Drafts of two accounts are stored: u1001 is Alice and u1002 another account. The
        // sign-out removes both, so drafts go whichever account wrote them.
        QVERIFY(prefs.setString(DraftStore::keyFor(QStringLiteral("u1001"), QStringLiteral("c1")),
            QStringLiteral(R"({"text":"half"})")));
        QVERIFY(prefs.setString(DraftStore::keyFor(QStringLiteral("u1002"), QStringLiteral("c2")),
            QStringLiteral(R"({"text":"other"})")));
        // A display choice, checked after the sign-out to show that such settings survive it.
        state.display().setThemeMode(Brightness::Dark);
        // Cleared so the list holds only badges set by the sign-out.
        install().badges.clear();

        // At the keep-alive stop the channel is already down, the token still in place.
        QStringList seenAtStop;
        // Snapshot taken when the keep-alive is stopped. The expected list below fixes the order:
        // push channel closed first, then keep-alive stopped, then both tokens removed.
        install().keepAlive.onStop = [&] {
            seenAtStop << QStringLiteral("ws %1").arg(state.ws().isConnected() ? "up" : "down");
            seenAtStop
                << QStringLiteral("token %1").arg(state.api().accessToken() ? "set" : "gone");
            seenAtStop << QStringLiteral("stored %1").arg(install().storedToken() ? "set" : "gone");
        };
        QList<qint64> badgesAtChange;
        // Records the latest badge at each account notification, or -1 when none was set yet.
        connect(&state.account(), &AccountState::accountChanged, this,
            [&] { badgesAtChange << (install().badges.isEmpty() ? -1 : install().badges.last()); });

        test::await(state.logout());

        QCOMPARE(seenAtStop, (QStringList { "ws down", "token set", "stored set" }));
        // The sign-out sets the badge to zero once.
        QCOMPARE(install().badges, QList<qint64> { 0 });
        QCOMPARE(badgesAtChange, QList<qint64> { 0 }); // the badge, then one notification
        verifySignedOut(state);
        QVERIFY(state.conversations().list().isEmpty());
        QVERIFY(!state.devices().selfDevice());
        // The friend-list version is back at 0, so the next account starts its count from zero.
        QCOMPARE(state.conversations().friendsVersion(), 0);
        QCOMPARE(state.display().themeMode(), Brightness::Dark);
        // The media token is held in AppConfig, outside AppState, and is cleared as well.
        QVERIFY(!AppConfig::mediaToken());
        // Of the account nothing is left on disk but the install id.
        for (const QString &key : prefs.keys()) {
            // draft_ and veymsg_ keys belong to the account; a leftover one fails the slot with
            // the key printed.
            QVERIFY2(!key.startsWith(QLatin1String("draft_")), qPrintable(key));
            QVERIFY2(!key.startsWith(QLatin1String("veymsg_")), qPrintable(key));
        }
        // The install id keeps the value it had before the sign-out.
        QCOMPARE(prefs.getString(AuthService::kInstallIdKey), std::optional<QString>(installId));
        // The keep-alive hears disconnected some time after logout returns, hence the wait.
        QVERIFY(test::waitUntil(
            [&] { return install().keepAlive.calls.contains(QStringLiteral("disconnected")); }));
    }

    void signInAgainAfterLogout()
    {
        AppState &state = signedInByLogin();
        test::await(state.logout());
        // The same AppState is reused for Bob, with remember_me off.
        const std::optional<QString> error = test::await(state.login(
            QString::fromUtf8(test::kBob.loginId), QString::fromUtf8(test::kBob.password), false));
        QCOMPARE(error, std::optional<QString>());
        // The current user is replaced by Bob.
        QCOMPARE(state.account().currentUser()->id, QString::fromUtf8(test::kBob.id));
        QVERIFY(test::waitUntil([&] { return state.ws().isConnected(); }));
        // Two grant requests in the log: Alice's from signedInByLogin and Bob's, as the log was
        // not cleared in between.
        waitForPartnerCapture(2);
    }

    // A sign-in that fails after the partner-account capture started keeps none of it: the
    // capture's grant answers afterwards and stores neither tokens nor the sealed password.
    void failedSignInDropsThePartnerCapture()
    {
        AppState &state = newState();
        test::await(state.initialize());
        // The keep-alive start throws, so the sign-in fails after the server accepted it and after
        // the capture started. The error is the network prefix followed by the exception's
        // message.
        install().keepAlive.onStart = [] { throw std::runtime_error("keep-alive refused"); };

        const std::optional<QString> error
            = test::await(state.login(QString::fromUtf8(test::kAlice.loginId),
                QString::fromUtf8(test::kAlice.password), true));

        QCOMPARE(error, std::optional<QString>(QStringLiteral("网络错误: keep-alive refused")));
        // The capture's grant request still reaches the server; waiting and settling lets its
        // answer arrive before the checks.
        waitForPartnerCapture();
        verifySignedOut(state);
        // The keys the capture writes: tokens, the account and the sealed password.
        for (const char *key : { "veymsg_unified_token", "veymsg_unified_refresh",
                 "veymsg_unified_account", "veymsg_unified_secret" })
            QVERIFY2(!install().prefs().contains(QString::fromUtf8(key)), key);
    }

    // Loads still under way at a sign-out land nowhere: the list, this device and the badge stay
    // as the sign-out left them.
    void lateAnswersAfterSignOutChangeNothing()
    {
        AppState &state = signedInByLogin();
        // Cleared so the log holds only requests from here on.
        server().clearRequests();
        // Answers on these two paths are held at the server until releaseHeld.
        server().holdNext(1, QStringLiteral("/veyra/api/chat/conversations"));
        server().holdNext(1, QStringLiteral("/veyra/api/devices"));
        // Started and not awaited, so both requests are in flight when the sign-out runs.
        auto conversations = state.conversations().refreshConversations();
        auto devices = state.devices().loadDevices();
        // Both requests have reached the server before the sign-out.
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 2; }));
        // Cleared so the check below sees the sign-out's 0 and whatever the late answers might
        // add.
        install().badges.clear();

        test::await(state.logout());
        // The held answers are released after the sign-out, and both loads are awaited to their
        // end.
        server().releaseHeld();
        test::await(std::move(conversations));
        test::await(std::move(devices));

        QVERIFY(state.conversations().list().isEmpty());
        QVERIFY(!state.devices().selfDevice());
        QVERIFY(state.devices().otherDevices().isEmpty());
        // A badge set by the late list answer would show up here after the 0.
        QCOMPARE(install().badges, QList<qint64> { 0 });
    }

    // The next account's offline sync never joins a run of the account before it, and that
    // run's late answer announces nothing.
    void offlineSyncOfAnEarlierSignInIsNotJoined()
    {
        AppState &state = signedInByLogin();
        const QString offlinePath = QStringLiteral("/veyra/api/chat/offline-messages");
        const QString offlineLine = QStringLiteral("GET /api/chat/offline-messages");
        // The next offline fetch is answered with a message for Alice. With the hold below, that
        // answer is also held back, so Alice's sync is still pending at her sign-out.
        server().answerNext(1, 200,
            R"([{"id":"m-late","sender_id":"u1002","sender_nickname":"Bob","content":"for alice","created_at":"2026-03-14T09:00:01Z"}])",
            "application/json", offlinePath);
        // Held too: the next account's own fetch, answered after the earlier one.
        server().holdNext(2, offlinePath);
        // Cleared so the waits below count from here.
        server().clearRequests();
        // Returning to the foreground starts Alice's offline sync.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        // Alice's fetch has reached the server and its answer is held.
        QVERIFY(test::waitUntil([&] { return countOf(offlineLine) == 1; }));

        test::await(state.logout());
        server().clearRequests();
        // Cleared so a toast for Alice's late message would be seen.
        install().desktopCalls.clear();
        // Started without awaiting, so the held offline answers can be released in order by hand.
        auto login = state.login(
            QString::fromUtf8(test::kBob.loginId), QString::fromUtf8(test::kBob.password), true);
        // A fetch of its own, not the earlier account's joined.
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 2; }));
        // Releases one held answer, Alice's by the order above, and settles before Bob's own
        // answer is released.
        server().releaseHeld(1);
        QVERIFY(test::settle());
        server().releaseHeld();
        // Bob's sign-in succeeds once his own fetch is answered.
        QCOMPARE(test::await(std::move(login)), std::optional<QString>());
        // The sign-in loads the list once; a finished offline sync loads it again.
        QVERIFY(test::waitUntil(
            [&] { return countOf(QStringLiteral("GET /api/chat/conversations")) >= 2; }));
        QVERIFY(settle());

        // Bob's sync made its own request after the log was cleared.
        QVERIFY(countOf(offlineLine) >= 1);
        // Alice's late message is not announced while Bob is signed in; the joined calls are
        // printed on failure.
        QVERIFY2(
            !install().desktopCalls.join(QLatin1Char('\n')).contains(QStringLiteral("for alice")),
            qPrintable(install().desktopCalls.join(QLatin1Char('\n'))));
    }

    // The phone signs this desktop out while a chat is open with a draft typed: the sign-out takes
    // every draft, and the chat, which flushes its draft as it closes after the sign-out, stores
    // none; nor does the write its typing had scheduled.
    void aForcedSignOutLeavesNoDraftOfTheOpenChat()
    {
        AppState &state = signedInByLogin();
        // Alice's id, used for the draft keys.
        const QString userId = state.account().currentUser()->id;
        const QString chatId = QStringLiteral("g1");
        // A separate DraftStore on the install's clock and preferences plays the open chat's
        // editor.
        DraftStore openChat(install().clock, install().prefs());
        const DraftSnapshot typed { .text = QStringLiteral("还没发出去"),
            .replyToId = std::nullopt,
            .mentionIds = {},
            .updatedAt = 1 };
        // flushSnapshot writes at once, so a draft exists before the sign-out. schedule queues a
        // write that the debounce fires later.
        openChat.flushSnapshot(userId, chatId, typed);
        openChat.schedule(userId, chatId, typed);

        // The server pushes device_revoked to Alice, the way a phone signing this desktop out
        // does.
        server().push(userId, Json { { "type", "device_revoked" } });
        QVERIFY(test::waitUntil([&] { return state.devices().revokedMessage().has_value(); }));
        // Acknowledging the revocation performs the sign-out.
        test::await(state.acknowledgeRevocation());
        verifySignedOut(state);
        // The chat flushes as it closes, after the sign-out; this must store nothing.
        openChat.flushSnapshot(userId, chatId, typed);
        // Moving the clock by the debounce lets the write scheduled before the sign-out come due.
        install().clock.advance(DraftStore::kDebounce);

        // No draft for the chat, and no draft_ key of any kind.
        QCOMPARE(DraftStore::load(install().prefs(), userId, chatId), std::nullopt);
        for (const QString &key : install().prefs().keys())
            QVERIFY2(!key.startsWith(QLatin1String("draft_")), qPrintable(key));
    }

    void acknowledgedRevocationSignsOut()
    {
        AppState &state = signedInByLogin();
        // Read while signed in; checked as non-empty at the end, so the sign-out cleared a real
        // device id.
        const QString deviceId = *install().storedAccount().deviceId();
        // The next two self-device requests answer 401 with a DEVICE_REVOKED detail.
        server().answerNext(2, 401, R"({"detail":"DEVICE_REVOKED: 已在手机上退出"})",
            "application/json", QStringLiteral("/veyra/api/devices/self"));
        // loadSelfDevice turns that answer into a revocation message.
        test::await(state.devices().loadSelfDevice());
        QVERIFY(state.devices().revokedMessage().has_value());

        // Records whether the message is still set at each device notification during the
        // acknowledgement.
        QList<bool> revokedAtChange;
        connect(&state.devices(), &DeviceStore::devicesChanged, this,
            [&] { revokedAtChange << state.devices().revokedMessage().has_value(); });
        test::await(state.acknowledgeRevocation());

        QVERIFY(!state.devices().revokedMessage());
        // No notification during the acknowledgement saw the message still set.
        QVERIFY(!revokedAtChange.contains(true));
        verifySignedOut(state);
        QVERIFY(!deviceId.isEmpty());
    }
};

// The moc include after it is needed because this Q_OBJECT class is declared in a .cpp file.
VEYRA_TEST_GUILESS_MAIN(TestAppStateAccount)
#include "tst_app_state_account.moc"
