/*
 * Exercises the loads a signed-in AppState runs against the harness's fake server: the
 * offline-message sync started by a return to the foreground, the conversation list refresh,
 * mark-read, and the self-device and device lists. init starts a fresh fixture with Alice's
 * sign-in stored and cleanup stops it, so no server queue, recorded request or preference carries
 * from one test function to the next. Offline-sync tests go through runOfflineSync, which queues
 * the server's answer, clears what earlier loads recorded, emits the resumed lifecycle state and
 * waits for the fetch and the reload after it. Data-driven rows then compare the recorded desktop
 * calls, prefetch lists, stored sync mark and request query values.
 */
#include "app/providers/app_state_harness.h"
#include "support/await.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// Answers are queued by this full path, while the recorded request lines carry the path without
// its leading prefix, as the waits below compare.
const QString kOfflinePath = QStringLiteral("/veyra/api/chat/offline-messages");
// Preference holding the sync's mark: after a sync it is the newest created_at among the fetched
// messages, own ones included, and the next sync sends it as its since query.
const QString kMarkKey = QStringLiteral("last_offline_sync_ts");

} // namespace

// The loads the start runs: the offline sync, the conversation list and the device lists.
class TestAppStateLoads : public test::AppStateTestBase
{
    Q_OBJECT

private:
    // Answers the next offline sync with the body, starts one by a return to the foreground and
    // waits until it has reloaded the conversation list and raised what it raises.
    void runOfflineSync(const QByteArray &body, int desktopCalls)
    {
        // The count argument is how many requests the queued answer covers: one here, because each
        // sync makes one fetch.
        server().answerNext(1, 200, body, "application/json", kOfflinePath);
        // Clearing requests, desktop calls and prefetches before the trigger makes the wait and
        // the caller's exact comparisons see only this sync, not the start-up loads.
        server().clearRequests();
        install().desktopCalls.clear();
        install().prefetched.clear();
        // The resumed state is the only trigger used: no sync method is called directly.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        // The sync's own reload comes after its fetch.
        QVERIFY(test::waitUntil([&] {
            const QStringList lines = requestLines();
            // Searching for the conversations GET from the fetch's position onward counts only a
            // reload that came after the fetch, not one from another load.
            const qsizetype fetch = lines.indexOf(QStringLiteral("GET /api/chat/offline-messages"));
            // A desktopCalls of 0 waits for no raised calls, as the own-message and prefetch cases
            // need.
            return fetch >= 0
                && lines.indexOf(QStringLiteral("GET /api/chat/conversations"), fetch) > fetch
                && install().desktopCalls.size() >= desktopCalls;
        }));
        // Settling lets calls that trail the awaited ones, such as the sound after the toast or
        // prefetches, land before the caller compares whole lists.
        QVERIFY(settle());
    }

private Q_SLOTS:
    void init()
    {
        startFixture();
        // Stores the sign-in the tests then start from through startedSignedIn;
        // markOfAnotherAccountIsIgnored replaces it with Bob's on the same device id.
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
    }
    void cleanup() { stopFixture(); }

    void offlineSync_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("raised");
        QTest::addColumn<QString>("mark"); // empty: unchanged
        // Three of the four are incoming, Alice's m3 is not counted; the array is out of time
        // order, so the toast names m4, the latest incoming, with its nickname trimmed, while the
        // mark is m3's time, the latest of all.
        QTest::newRow("three incoming, own one newest")
            << QByteArray(R"([
                {"id":"m1","sender_id":"u1002","sender_nickname":"Bob","content":"a","created_at":"2026-03-14T09:00:01Z"},
                {"id":"m2","sender_id":"u1002","sender_nickname":"Bob","content_type":"image","created_at":"2026-03-14T09:00:02Z"},
                {"id":"m3","sender_id":"u1001","sender_nickname":"Alice","content":"mine","created_at":"2026-03-14T09:00:05Z"},
                {"id":"m4","sender_id":"u1003","sender_nickname":" Carol ","content":"hello","created_at":"2026-03-14T09:00:03Z"}])")
            << QStringList { "toast! Carol: 收到 3 条新消息，最后一条：hello", "sound" }
            << "2026-03-14T09:00:05Z";
        // A single message gets no count line, and a picture without content shows the picture
        // placeholder instead.
        QTest::newRow("one incoming picture") << QByteArray(
            R"([{"id":"m1","sender_id":"u1002","sender_nickname":"Bob","content_type":"image","created_at":"2026-03-14T09:00:01Z"}])")
                                              << QStringList { "toast! Bob: [图片]", "sound" }
                                              << "2026-03-14T09:00:01Z";
        // Own messages raise nothing yet still advance the mark.
        QTest::newRow("own messages only") << QByteArray(
            R"([{"id":"m1","sender_id":"u1001","content":"x","created_at":"2026-03-14T10:00:00Z"}])")
                                           << QStringList() << "2026-03-14T10:00:00Z";
        // The blank nickname falls back to the generic title; m2 has no sender_id and the entries
        // 5 and "text" are not objects, so one message counts; no created_at anywhere leaves the
        // mark where it was.
        QTest::newRow("blank nickname, no time, system notice skipped")
            << QByteArray(R"([{"id":"m1","sender_id":"u1002","sender_nickname":"  ","content":"x"},
                {"id":"m2","content":"notice"}, 5, "text"])")
            << QStringList { "toast! 新消息: x", "sound" } << QString();
    }
    void offlineSync()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, raised);
        QFETCH(QString, mark);
        startedSignedIn();
        // Read before the sync, because the request's since value and the unchanged-mark case are
        // both compared against it.
        const std::optional<QString> markBefore = install().prefs().getString(kMarkKey);

        // The number of raised calls expected doubles as the count runOfflineSync waits for.
        runOfflineSync(body, int(raised.size()));

        QCOMPARE(install().desktopCalls, raised);
        QCOMPARE(install().prefs().getString(kMarkKey), mark.isEmpty() ? markBefore : mark);
        const auto request = firstRequest(QStringLiteral("GET /api/chat/offline-messages"));
        QVERIFY(request);
        // With no stored mark both sides are an empty optional, so a first sync sends no since
        // query at all.
        QCOMPARE(request->queryValue(QStringLiteral("since")), markBefore);
        QCOMPARE(request->queryValue(QStringLiteral("limit")), QStringLiteral("200"));
    }

    // A 200 answer whose body is an object instead of a list counts as a failed sync: no reload,
    // no raised calls, the mark and the list stay.
    void failedOfflineSyncChangesNothing()
    {
        AppState &state = startedSignedIn();
        // Seeding a mark proves a failed sync does not overwrite it.
        QVERIFY(install().prefs().setString(kMarkKey, QStringLiteral("2026-01-01T00:00:00Z")));
        const auto conversations = state.conversations().list().size();
        server().answerNext(1, 200, R"({"not":"a list"})", "application/json", kOfflinePath);
        server().clearRequests();
        install().desktopCalls.clear();
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(test::waitUntil(
            [&] { return countOf(QStringLiteral("GET /api/chat/offline-messages")) == 1; }));
        // Settling after the fetch gives any reload time to show up before its count is asserted
        // to be zero.
        QVERIFY(settle());
        QCOMPARE(countOf(QStringLiteral("GET /api/chat/conversations")), 0);
        QCOMPARE(install().prefs().getString(kMarkKey),
            std::optional<QString>(QStringLiteral("2026-01-01T00:00:00Z")));
        QCOMPARE(install().desktopCalls, QStringList());
        QCOMPARE(state.conversations().list().size(), conversations);
    }

    // Thumbnail comes before full media; a video's full media is fetched only up to 20971520
    // bytes, 20 × 1024 × 1024, so the exact-size row keeps it and 30000000 drops it; a size given
    // as a numeric string counts; a file message prefetches nothing.
    void mediaPrefetch_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("picture") << QByteArray(
            R"("content_type":"image","media_thumbnail_url":"/media/t.jpg","media_url":"/media/p.jpg")")
                                 << QStringList { "/media/t.jpg", "/media/p.jpg" };
        QTest::newRow("large video: thumbnail only") << QByteArray(
            R"("content_type":"video","media_thumbnail_url":"/media/t.jpg","media_url":"/media/v.mp4","size":"30000000")")
                                                     << QStringList { "/media/t.jpg" };
        QTest::newRow("video without size") << QByteArray(
            R"("content_type":"video","media_thumbnail_url":"/media/t.jpg","media_url":"/media/v.mp4")")
                                            << QStringList { "/media/t.jpg", "/media/v.mp4" };
        QTest::newRow("video of exactly 20 MiB") << QByteArray(
            R"("content_type":"video","media_url":"/media/v.mp4","media_size":20971520)")
                                                 << QStringList { "/media/v.mp4" };
        // "big" is no number, so file_size decides, and 20971521 is one byte over the limit; with
        // no thumbnail nothing is fetched.
        QTest::newRow("size read from the first key that holds a number") << QByteArray(
            R"("content_type":"video","media_url":"/media/v.mp4","media_size":"big","file_size":20971521)")
                                                                          << QStringList();
        // A thumbnail URL that is only spaces is skipped and the full media still fetched.
        QTest::newRow("blank thumbnail") << QByteArray(
            R"("content_type":"image","media_thumbnail_url":"  ","media_url":"/media/p.jpg")")
                                         << QStringList { "/media/p.jpg" };
        QTest::newRow("file message")
            << QByteArray(R"("content_type":"file","media_url":"/media/f.pdf")") << QStringList();
    }
    void mediaPrefetch()
    {
        QFETCH(QByteArray, message);
        QFETCH(QStringList, urls);
        startedSignedIn();
        // The fragment is spliced into a message from Alice herself, so nothing is raised and the
        // wait is for zero desktop calls, while prefetch still runs for own messages.
        const QByteArray body = R"([{"id":"m1","sender_id":"u1001",)" + message + "}]";
        runOfflineSync(body, 0);
        // All URLs of the message arrive in one prefetch call, in order; an empty row expects no
        // call.
        QCOMPARE(install().prefetched,
            urls.isEmpty() ? QList<QStringList>() : QList<QStringList> { urls });
    }

    void conversationList()
    {
        // The device_sync row's server title is replaced by a fixed local title, while the group
        // keeps its own; the badge is the sum of unread counts, 1 + 4 = 5.
        AppState &state = startedSignedIn();
        server().answerNext(1, 200,
            R"([{"chat_id":"device_sync:u1001","type":"device_sync","title":"Phone","unread":1},
                {"chat_id":"g1","type":"group","title":"G","unread":4}])",
            "application/json", QStringLiteral("/veyra/api/chat/conversations"));
        test::await(state.conversations().refreshConversations());
        QCOMPARE(state.conversations().list().size(), 2);
        QCOMPARE(state.conversations().list().at(0).title, QStringLiteral("我的手机"));
        QCOMPARE(state.conversations().list().at(1).title, QStringLiteral("G"));
        QVERIFY(!state.conversations().error());
        QCOMPARE(install().badges.last(), 5);
    }

    // One bad row costs that row only: a malformed one is left out, and a title with an escaped
    // lone surrogate shows U+FFFD in its place.
    void aBadRowCostsOnlyItself()
    {
        AppState &state = startedSignedIn();
        server().answerNext(1, 200,
            R"([{"chat_id":7},{"chat_id":"g1","type":"group","title":"G\ud800","unread":4},
                {"chat_id":"g2","type":"group","title":"H","unread":"many"}])",
            "application/json", QStringLiteral("/veyra/api/chat/conversations"));
        test::await(state.conversations().refreshConversations());
        QVERIFY(!state.conversations().error());
        // The numeric chat_id row and the row whose unread is the string "many" are both dropped,
        // so three rows give one.
        QCOMPARE(state.conversations().list().size(), 1);
        QCOMPARE(state.conversations().list().at(0).title, QStringLiteral("G\uFFFD"));
    }

    // A failed load keeps the list, and its text says what failed: only a load that got no answer
    // blames the network.
    void failedConversationLoadKeepsTheList_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        const QString refused = QStringLiteral("会话列表加载失败，服务器拒绝了请求（%1）");
        const QString unreadable = QStringLiteral("会话列表加载失败，服务器的回应无法识别");
        QTest::newRow("server error") << QByteArray("500") << refused.arg(500);
        QTest::newRow("forbidden") << QByteArray("403") << refused.arg(403);
        QTest::newRow("not a list") << QByteArray(R"({"chat_id":"c1"})") << unreadable;
        QTest::newRow("null") << QByteArray("null") << unreadable;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << unreadable;
        QTest::newRow("larger than the program takes")
            << QByteArray("oversized") << QStringLiteral("会话列表加载失败，服务器的回应过大");
        QTest::newRow("no answer")
            << QByteArray("elsewhere") << QStringLiteral("会话列表加载失败，请检查网络后重试");
    }
    void failedConversationLoadKeepsTheList()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        AppState &state = startedSignedIn();
        const auto before = state.conversations().list().size();
        // The start-up load must have filled the list, or keeping its size would prove nothing.
        QVERIFY(before > 0);
        const QString path = QStringLiteral("/veyra/api/chat/conversations");
        bool isStatus = false;
        // A numeric answer is a status code served with an error body; otherwise the value names a
        // server behaviour or is itself a 200 body.
        const int status = answer.toInt(&isStatus);
        if (isStatus)
            server().answerNext(1, status, R"({"detail":"boom"})", "application/json", path);
        else if (answer == "oversized")
            server().overstateNext(1, ApiService::kAnswerLimit + 1, path);
        else if (answer == "elsewhere")
            // A redirect to another origin is never followed: the call ends without an answer.
            server().redirectNext(1, path, "https://127.0.0.1:1/veyra/api/chat/conversations");
        else
            server().answerNext(
                1, 200, answer, answer.startsWith('<') ? "text/html" : "application/json", path);
        test::await(state.conversations().refreshConversations());
        QCOMPARE(state.conversations().error(), std::optional<QString>(error));
        QCOMPARE(state.conversations().list().size(), before);
    }

    // The mark goes out over REST, then the push channel; the list is reloaded only for a listed
    // chat; the badge follows in both cases.
    void markRead_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("listed chat") << QStringLiteral(
            "g1") << QStringList { "POST /api/chat/read", "GET /api/chat/conversations" };
        QTest::newRow("chat not listed")
            << QStringLiteral("nowhere") << QStringList { "POST /api/chat/read" };
    }
    void markRead()
    {
        QFETCH(QString, chatId);
        QFETCH(QStringList, requests);
        AppState &state = startedSignedIn();
        server().clearRequests();
        // Client frames are recorded only from here on, so readFrames counts frames sent by this
        // mark alone.
        server().pushChannel().setRecordClientFrames(true);
        install().badges.clear();
        const QString userId = QString::fromUtf8(test::kAlice.id);
        // Counts read frames for this chat id, summing the boolean comparisons as 0 or 1.
        const auto readFrames = [&] {
            int count = 0;
            for (const Json &frame : server().pushChannel().clientFrames(userId))
                count += frame.value("type", "") == "read"
                    && frame.value("chat_id", "") == chatId.toStdString();
            return count;
        };
        // The frame goes out only after the REST mark was answered.
        server().holdNext(1, QStringLiteral("/veyra/api/chat/read"));
        auto task = state.conversations().markRead(chatId);
        // Once the REST answer is held, settling and finding no frame shows the frame waits for
        // that answer.
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        QVERIFY(test::settle());
        QCOMPARE(readFrames(), 0);
        server().releaseHeld();
        test::await(std::move(task));
        // The request list is compared whole: a listed chat adds the conversations reload, an
        // unlisted one adds nothing.
        QCOMPARE(requestLines(), requests);
        QVERIFY(test::waitUntil([&] { return readFrames() == 1; }));
        // A reload brings a second badge update; without it the mark's own update is the only one.
        QCOMPARE(install().badges.size(), requests.size() == 2 ? 2 : 1);
    }

    // An offline-sync mark another account left is not this account's since mark.
    void markOfAnotherAccountIsIgnored()
    {
        AppState &first = startedSignedIn();
        // The message is from Bob, incoming for Alice, so a toast and a sound are expected.
        runOfflineSync(
            R"([{"id":"m1","sender_id":"u1002","content":"x","created_at":"2026-03-14T09:00:09Z"}])",
            2);
        QCOMPARE(install().prefs().getString(kMarkKey),
            std::optional<QString>(QStringLiteral("2026-03-14T09:00:09Z")));
        test::await(first.logout());
        // Dropping the state makes the next startedSignedIn build a new AppState for Bob, while
        // the preference store still holds Alice's mark.
        m_state.reset();

        install().storeSignIn(test::kBob, QStringLiteral("pc-1"));
        server().clearRequests();
        startedSignedIn();
        const auto request = firstRequest(QStringLiteral("GET /api/chat/offline-messages"));
        QVERIFY(request);
        // Alice's mark is still stored, yet Bob's first sync sends no since.
        QCOMPARE(request->queryValue(QStringLiteral("since")), std::optional<QString>());

        // Once this account has a mark of its own, that one is used.
        runOfflineSync(
            R"([{"id":"m2","sender_id":"u1001","content":"y","created_at":"2026-03-14T09:00:10Z"}])",
            2);
        server().clearRequests();
        // A third sync, which must now send Bob's mark as since.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(test::waitUntil(
            [&] { return countOf(QStringLiteral("GET /api/chat/offline-messages")) == 1; }));
        QCOMPARE(firstRequest(QStringLiteral("GET /api/chat/offline-messages"))
                     ->queryValue(QStringLiteral("since")),
            std::optional<QString>(QStringLiteral("2026-03-14T09:00:10Z")));
    }

    // A locked desktop announces how much arrived, never what.
    void lockedDeviceToastCarriesTheCountOnly_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("one") << QByteArray(
            R"([{"id":"m1","sender_id":"u1002","sender_nickname":"Bob","content":"secret","created_at":"2026-03-14T09:00:01Z"}])")
                             << QStringLiteral("toast! 新消息: 收到 1 条新消息");
        QTest::newRow("two") << QByteArray(
            R"([{"id":"m1","sender_id":"u1002","content":"a","created_at":"2026-03-14T09:00:01Z"},
                {"id":"m2","sender_id":"u1003","sender_nickname":"Carol","content":"secret","created_at":"2026-03-14T09:00:02Z"}])")
                             << QStringLiteral("toast! 新消息: 收到 2 条新消息");
    }
    void lockedDeviceToastCarriesTheCountOnly()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        AppState &state = startedSignedIn();
        // A device answer flagged as locked; loadSelfDevice reports true when the answer carries a
        // device.
        server().answerNext(1, 200,
            R"({"device":{"id":"pc","device_type":"desktop","is_locked":true}})",
            "application/json", QStringLiteral("/veyra/api/devices/self"));
        QCOMPARE(test::await(state.devices().loadSelfDevice()), std::optional<bool>(true));
        QVERIFY(state.devices().selfDevice()->isLocked);
        runOfflineSync(body, 2);
        // Even a single message gets the generic title and a count line, with no sender name or
        // content.
        QCOMPARE(install().desktopCalls, (QStringList { toast, QStringLiteral("sound") }));
    }

    void selfDeviceWithoutDevice()
    {
        AppState &state = startedSignedIn();
        // The start-up load already set a self device, so clearing it below is observable.
        QVERIFY(state.devices().selfDevice());
        server().answerNext(1, 200, R"({"other_devices":[{"id":"p1","device_type":"mobile"}]})",
            "application/json", QStringLiteral("/veyra/api/devices/self"));
        // An answer without a device reports false, clears the self device and still takes the
        // other devices and an empty unlock list.
        QCOMPARE(test::await(state.devices().loadSelfDevice()), std::optional<bool>(false));
        QVERIFY(!state.devices().selfDevice());
        QCOMPARE(state.devices().otherDevices().size(), 1);
        QCOMPARE(state.devices().unlockRequests().size(), 0);

        server().answerNext(1, 500, R"({"detail":"boom"})", "application/json",
            QStringLiteral("/veyra/api/devices/self"));
        // A failed load reports an empty optional and keeps the other devices already loaded.
        QCOMPARE(test::await(state.devices().loadSelfDevice()), std::optional<bool>());
        QCOMPARE(state.devices().otherDevices().size(), 1);
    }

    void deviceListWithUnknownCurrentId()
    {
        AppState &state = startedSignedIn();
        // The current id matches no listed device, so there is no self device and both count as
        // others; the numeric device_id 7 is read as the text "7".
        server().answerNext(1, 200,
            R"({"devices":[{"id":"a","device_type":"desktop"},{"id":"b","device_type":"mobile"}],
                "current_device_id":"zzz","unlock_requests":[{"id":"r1","device_id":7}]})",
            "application/json", QStringLiteral("/veyra/api/devices"));
        test::await(state.devices().loadDevices());
        QVERIFY(!state.devices().selfDevice());
        QCOMPARE(state.devices().otherDevices().size(), 2);
        QCOMPARE(state.devices().unlockRequests().size(), 1);
        QCOMPARE(state.devices().unlockRequests().first().deviceId, QStringLiteral("7"));
        QVERIFY(!state.devices().devicesError());

        server().answerNext(1, 500, R"({"detail":"boom"})", "application/json",
            QStringLiteral("/veyra/api/devices"));
        // A failed load sets the devices error text and keeps the previous lists.
        test::await(state.devices().loadDevices());
        QCOMPARE(state.devices().devicesError(),
            std::optional<QString>(QStringLiteral("设备列表加载失败，请检查网络后重试")));
        QCOMPARE(state.devices().otherDevices().size(), 2);
    }

    // A device load refused because this device was signed out elsewhere sets the forced
    // sign-out text; any other refusal leaves it alone.
    void revokedDevice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("revoked");
        QTest::newRow("revoked") << 401
                                 << QByteArray(R"({"detail":"DEVICE_REVOKED: 已在手机上退出"})")
                                 << std::optional<QString>(QStringLiteral("已在手机上退出"));
        // Without a colon the whole detail is taken as the text.
        QTest::newRow("marker without colon")
            << 401 << QByteArray(R"({"detail":"DEVICE_REVOKED"})")
            << std::optional<QString>(QStringLiteral("DEVICE_REVOKED"));
        QTest::newRow("expired token")
            << 401 << QByteArray(R"({"detail":"token expired"})") << std::optional<QString>();
        QTest::newRow("not a 401")
            << 403 << QByteArray(R"({"detail":"DEVICE_REVOKED: x"})") << std::optional<QString>();
    }
    void revokedDevice()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, revoked);
        AppState &state = startedSignedIn();
        // Twice: a 401 is refreshed and asked once more.
        server().answerNext(
            2, status, body, "application/json", QStringLiteral("/veyra/api/devices/self"));
        // Both refusals end in failure, reported as an empty optional whatever the detail.
        QCOMPARE(test::await(state.devices().loadSelfDevice()), std::optional<bool>());
        QCOMPARE(state.devices().revokedMessage(), revoked);
    }
};

// Runs the suite without a GUI application object.
VEYRA_TEST_GUILESS_MAIN(TestAppStateLoads)
#include "tst_app_state_loads.moc"
