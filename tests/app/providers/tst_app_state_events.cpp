/*
 * Feeds push frames to a signed-in AppState, through the local server's push channel or by
 * emitting eventRaised on the channel, and checks the outcome. describe() turns the store into one
 * line per field so changes() lists what a frame altered. The install records toasts and sounds in
 * desktopCalls and badge values in badges, and a DebugLogCapture shows unreadable frames.
 * deliver() follows each frame with a marker and waits for it. init stores Alice's sign-in before
 * every slot, and cleanup settles pending handlers first. Other slots drive device commands, the
 * unlock-request flow and overlapping device loads held at the server.
 */
#include "app/providers/app_state_harness.h"
#include "config.h"
#include "devserver/route_support.h"
#include "support/await.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/debug_log.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <utility>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// Alice's user id: pushes addressed to it reach the signed-in state.
const QString kAliceId = QStringLiteral("u1001");

// The store's fields that push events change, one line each, for comparing before and after.
QStringList describe(const AppState &state)
{
    // Line order is fixed as chats, typing, online, paired, self, reject, revoked, prompt,
    // requests, friends, friendKey; changes() relies on it when comparing by position.
    QStringList lines;
    QStringList rows;
    // Rows keep list order, and a trailing * marks a pinned row; for example, g1=Team* is a pinned
    // group titled Team.
    for (const ConversationModel &row : state.conversations().list())
        rows << row.chatId + QLatin1Char('=') + row.title + (row.isPinned ? "*" : "");
    lines << QStringLiteral("chats ") + rows.join(QLatin1Char(','));
    QStringList typing;
    // Typing users are read only for chats in the list, so typing in an unlisted chat does not
    // appear here.
    for (const ConversationModel &row : state.conversations().list()) {
        const auto users = state.conversations().getTypingUsers(row.chatId);
        for (auto it = users.begin(); it != users.end(); ++it)
            typing << row.chatId + QLatin1Char('/') + it.key() + QLatin1Char('=') + it.value();
    }
    lines << QStringLiteral("typing ") + typing.join(QLatin1Char(','));
    QStringList online;
    // Sorted afterwards, so the line does not depend on the container's iteration order.
    for (auto it = state.conversations().onlineStatus().begin();
         it != state.conversations().onlineStatus().end(); ++it)
        online << it.key() + QLatin1Char('=') + (it.value() ? "1" : "0");
    online.sort();
    lines << QStringLiteral("online ") + online.join(QLatin1Char(','));
    QStringList paired;
    for (const auto &[chatId, type] : state.conversations().pairedDeviceTypes())
        paired << chatId + QLatin1Char('=') + type;
    lines << QStringLiteral("paired ") + paired.join(QLatin1Char(','));
    // A missing lock reason prints as -, and an unknown device as none.
    const auto &self = state.devices().selfDevice();
    lines << QStringLiteral("self ")
            + (self ? QStringLiteral("%1 locked=%2 reason=%3")
                          .arg(self->id, self->isLocked ? "1" : "0",
                              self->lockReason.value_or(QStringLiteral("-")))
                    : QStringLiteral("none"));
    lines << QStringLiteral("reject ") + state.devices().unlockRejectReason().value_or("-");
    lines << QStringLiteral("revoked ") + state.devices().revokedMessage().value_or("-");
    lines << QStringLiteral("prompt ")
            + (state.devices().pendingUnlockPrompt() ? state.devices().pendingUnlockPrompt()->id
                                                     : QStringLiteral("-"));
    QStringList requests;
    for (const UnlockRequestModel &request : state.devices().unlockRequests())
        requests << request.id;
    lines << QStringLiteral("requests ") + requests.join(QLatin1Char(','));
    lines << QStringLiteral("friends %1").arg(state.conversations().friendsVersion());
    lines << QStringLiteral("friendKey ")
            + state.conversations().lastFriendRequestKey().value_or("-");
    return lines;
}

// The lines of `after` that differ from `before`.
QStringList changes(const QStringList &before, const QStringList &after)
{
    // Compares by index, and value(i) gives an empty string past the end of before. For example,
    // before friends 0 and after friends 1 yields just friends 1.
    QStringList changed;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (before.value(i) != after.at(i))
            changed << after.at(i);
    }
    return changed;
}

// Shared with the task: a test that fails early leaves the task running.
using DoneFlag = std::shared_ptr<bool>;

// Awaits the task to its end and then sets the shared flag, so a slot can poll for completion
// without awaiting.
QCoro::Task<> runToEnd(QCoro::Task<> task, DoneFlag done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

// Push frames sent by the local server over the real push channel, and what the store makes of
// them; the device commands and the unlock-request flow.
class TestAppStateEvents : public test::AppStateTestBase
{
    Q_OBJECT

private:
    // Sends the frame, then a marker frame, and waits until the marker arrived: by then the frame
    // was handled (start-without-wait handlers aside).
    void deliver(AppState &state, const QByteArray &frame)
    {
        // The frame must be valid JSON; a parse failure fails the slot before anything is sent.
        const std::optional<Json> decoded = json::parse(frame);
        QVERIFY(decoded);
        server().push(kAliceId, *decoded);
        // Counts up over the whole run, so a marker from an earlier delivery cannot satisfy this
        // wait.
        static int marker = 0;
        const QString markerUser = QStringLiteral("marker-%1").arg(++marker);
        // A presence frame for a made-up user, which the store records in onlineStatus. Frames are
        // handled in order, so once the marker is seen the frame before it was handled too.
        server().push(kAliceId,
            Json { { "type", "user_status" }, { "user_id", markerUser.toStdString() },
                { "online", true } });
        QVERIFY(test::waitUntil(
            [&] { return state.conversations().onlineStatus().contains(markerUser); }));
    }

    // -1 when the chat is not in the list.
    static qint64 unreadOf(const AppState &state, const QString &chatId)
    {
        for (const ConversationModel &row : state.conversations().list()) {
            if (row.chatId == chatId)
                return row.unread;
        }
        return -1;
    }

    QStringList describeWithoutMarkers(const AppState &state)
    {
        // Strips the marker-* entries that deliver() adds to the online line, so they never show
        // up as changes; mid(7) skips the online prefix.
        QStringList lines = describe(state);
        for (QString &line : lines) {
            if (!line.startsWith(QLatin1String("online ")))
                continue;
            QStringList kept;
            for (const QString &entry : line.mid(7).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (!entry.startsWith(QLatin1String("marker-")))
                    kept << entry;
            }
            line = QStringLiteral("online ") + kept.join(QLatin1Char(','));
        }
        return lines;
    }

    // Starts a load of this device ("self") or of the device list ("list") that the server
    // answers with this device locked or not, held back when asked to; `done` is set when the
    // load completes.
    QCoro::Task<> startDeviceLoad(
        DeviceStore &devices, const QString &kind, bool locked, bool held, DoneFlag done)
    {
        // Requires a known self device, whose id makes the answer describe this device.
        const std::string id = devices.selfDevice()->id.toStdString();
        const Json device { { "id", id }, { "device_type", "desktop" }, { "is_current", true },
            { "is_locked", locked } };
        const bool self = kind == QLatin1String("self");
        // self answers in the single-device shape; list answers in the list shape, with
        // current_device_id naming this device.
        const Json body = self
            ? Json { { "device", device } }
            : Json { { "devices", Json::array({ device }) }, { "current_device_id", id } };
        const QString path = self ? QStringLiteral("/veyra/api/devices/self")
                                  : QStringLiteral("/veyra/api/devices");
        // The canned answer serves the next request on the path; when held, that answer also waits
        // for releaseHeld.
        server().answerNext(
            1, 200, QByteArray::fromStdString(body.dump()), "application/json", path);
        if (held)
            server().holdNext(1, path);
        // The returned task wraps the load, so done is set when the load finishes.
        if (self)
            return runToEnd(devices.reloadSelfDevice(), done);
        return runToEnd(devices.loadDevices(), done);
    }

private Q_SLOTS:
    void init()
    {
        startFixture();
        // Every slot starts from Alice's stored sign-in with device pc-1.
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
    }
    void cleanup()
    {
        // Handlers started without waiting finish before the fixture stops under them.
        QVERIFY(settle());
        stopFixture();
    }

    void frames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("changed"); // lines of describe() that change
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<bool>("reported");
        // row() adds one case; by default a frame raises no toast and is not reported.
        const auto row = [](const char *name, const char *frame, QStringList changed,
                             QStringList toasts = {}, bool reported = false) {
            QTest::newRow(name) << QByteArray(frame) << changed << toasts << reported;
        };
        row("typing", R"({"type":"typing","chat_id":"g1","user_id":"u1002","nickname":"Bob"})",
            { "typing g1/u1002=Bob" });
        // A missing field or a wrongly typed one gets the frame reported as unreadable, and
        // nothing changes.
        row("typing without user", R"({"type":"typing","chat_id":"g1"})", {}, {}, true);
        row("typing with a numeric chat id", R"({"type":"typing","chat_id":5,"user_id":"u2"})", {},
            {}, true);
        row("online status", R"({"type":"user_status","user_id":"u1002","online":false})",
            { "online u1002=0" });
        row("online status as text", R"({"type":"user_status","user_id":"u1002","online":"yes"})",
            {}, {}, true);
        row("read receipt", R"({"type":"read_receipt","chat_id":"g1","user_id":"u1002"})", {});
        // A phone among the device types adds a pinned row for the account's device_sync chat at
        // the top, with a fixed title, and records the type. A list with only a desktop changes
        // nothing.
        row("phone online",
            R"({"type":"paired_device_online","user_id":"u1001","device_types":["desktop","mobile"]})",
            { "chats CHATS(+device_sync:u1001=我的手机*)", "paired device_sync:u1001=mobile" });
        row("device list without a phone",
            R"({"type":"paired_device_online","user_id":"u1001","device_types":["desktop"]})", {});
        row("phone offline without pairing",
            R"({"type":"paired_device_offline","user_id":"u1001"})", {});
        row("locked", R"({"type":"device_locked","reason":"手机端锁定"})",
            { "self pc-1-id locked=1 reason=手机端锁定" });
        // A reason given as a list is not read as text, so the frame is dropped and reported.
        row("locked with a reason list", R"({"type":"device_locked","reason":["x"]})", {}, {},
            true);
        // Without a reason, the rejection shows a fixed text.
        row("unlock refused", R"({"type":"device_unlock_rejected"})",
            { "reject 运营者拒绝了解锁申请" });
        row("unlock refused with reason", R"({"type":"device_unlock_rejected","reason":"不行"})",
            { "reject 不行" });
        // Without a message, the revocation shows a fixed text.
        row("revoked", R"({"type":"device_revoked"})",
            { "revoked 你的账号在另一台设备上退出登录" });
        row("revoked with message", R"({"type":"device_revoked","message":"已退出"})",
            { "revoked 已退出" });
        // An unlock request sets the prompt, joins the request list and raises a forced toast
        // (toast!) with a sound; without a note, the toast uses fixed text.
        row("unlock request",
            R"({"type":"unlock_request","request":{"id":"r9","device_id":"d2","device_name":"Office PC","note":"开会用"}})",
            { "prompt r9", "requests r9" }, { "toast! Office PC 申请解锁: 开会用", "sound" });
        row("unlock request without note",
            R"({"type":"unlock_request","request":{"id":"r9","device_name":"Office PC"}})",
            { "prompt r9", "requests r9" },
            { "toast! Office PC 申请解锁: 电脑端请求继续使用，请批准或拒绝", "sound" });
        row("unlock request that is not a map", R"({"type":"unlock_request","request":"r9"})", {},
            {}, true);
        // The request key is the request id, or from|to when there is none. The nickname is
        // trimmed, and a missing one is replaced by fixed text.
        row("friend request",
            R"({"type":"friend_request","request_id":"fr1","from_nickname":" Dan "})",
            { "friends 1", "friendKey fr1" }, { "toast! 好友申请: Dan 请求加你为好友", "sound" });
        row("friend request without id or name",
            R"({"type":"friend_request","from":"u7","to":"u1001"})",
            { "friends 1", "friendKey u7|u1001" },
            { "toast! 好友申请: 有人 请求加你为好友", "sound" });
        // A request this account turned down, or a friendship it accepted itself, bumps the
        // friends version without a toast.
        row("friend request turned down by this account",
            R"({"type":"friend_request","request_id":"fr1","from":"u7","to":"u1001","status":"rejected"})",
            { "friends 1" });
        row("friend accepted",
            R"({"type":"friend_accepted","request_id":"fr1","requester":{"nickname":"Eve"}})",
            { "friends 1" }, { "toast! 好友已通过: Eve 已通过你的好友申请", "sound" });
        row("friend accepted without name", R"({"type":"friend_accepted"})", { "friends 1" },
            { "toast! 好友已通过: 对方已通过你的好友申请", "sound" });
        row("friend accepted by this account",
            R"({"type":"friend_accepted","request_id":"fr2","from":"u1001","nickname":"Alice"})",
            { "friends 1" });
        // A deletion bumps the version whoever sent it, and raises no toast.
        row("friend deleted", R"({"type":"friend_deleted","from":"u1002"})", { "friends 1" });
        row("friend deleted by this account", R"({"type":"friend_deleted","from":"u1001"})",
            { "friends 1" });
        // A rename changes the title and keeps the row's pin; without a name, nothing changes.
        row("group renamed", R"({"type":"group_info_updated","chat_id":"g1","name":"新名字"})",
            { "chats CHATS(g1=新名字)" });
        row("group renamed without name", R"({"type":"group_info_updated","chat_id":"g1"})", {});
        // Removing a listed chat drops its row; an unknown id, like an error frame, changes
        // nothing.
        row("chat removed", R"({"type":"chat_removed","chat_id":"g1"})", { "chats CHATS(-g1)" });
        row("unknown chat removed", R"({"type":"chat_removed","chat_id":"nowhere"})", {});
        row("error frame", R"({"type":"error","detail":"x"})", {});
    }
    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, toasts);
        QFETCH(bool, reported);
        AppState &state = startedSignedIn();
        // The expected rows name this device, so it must be known.
        QVERIFY(state.devices().selfDevice());
        const QString selfId = state.devices().selfDevice()->id;
        const QStringList before = describeWithoutMarkers(state);
        // Rows name the expected chat list by its change to the current one.
        for (QString &line : changed) {
            // The loop rewrites rows given as chats CHATS(...) into the full expected line. +row
            // puts a row at the top, -id removes one, and id=title retitles a row and keeps its
            // pin mark. For example, a current chats g1=A*,p1=B with CHATS(g1=C) becomes chats
            // g1=C*,p1=B.
            line.replace(QLatin1String("pc-1-id"), selfId);
            if (!line.startsWith(QLatin1String("chats CHATS(")))
                continue;
            // mid(12) drops chats CHATS( and chopped(1) drops the closing parenthesis.
            const QString change = line.mid(12).chopped(1);
            QString chats = before.first();
            if (change.startsWith(QLatin1Char('+'))) {
                // mid(6) drops the chats prefix of the current line.
                chats = QStringLiteral("chats ") + change.mid(1) + QLatin1Char(',') + chats.mid(6);
            } else if (change.startsWith(QLatin1Char('-'))) {
                const QString chatId = change.mid(1);
                QStringList rows = chats.mid(6).split(QLatin1Char(','));
                rows.removeIf([&](const QString &r) { return r.startsWith(chatId + '='); });
                chats = QStringLiteral("chats ") + rows.join(QLatin1Char(','));
            } else {
                // The chat id is the text before the first =.
                const QString chatId = change.section(QLatin1Char('='), 0, 0);
                QStringList rows = chats.mid(6).split(QLatin1Char(','));
                for (QString &r : rows) {
                    if (r.startsWith(chatId + '='))
                        r = change + (r.endsWith('*') ? "*" : "");
                }
                chats = QStringLiteral("chats ") + rows.join(QLatin1Char(','));
            }
            line = chats;
        }
        // Cleared so only this frame's toasts are compared.
        install().desktopCalls.clear();
        // Captures debug log lines while it lives, so decode reports can be found.
        DebugLogCapture log;

        deliver(state, frame);
        QVERIFY(settle()); // handlers that were started without waiting

        QStringList after = describeWithoutMarkers(state);
        QCOMPARE(changes(before, after), changed);
        QCOMPARE(install().desktopCalls, toasts);
        // A frame counts as reported when some log line names WebSocket.decodeEvent.
        const bool wasReported
            = !log.lines().filter(QStringLiteral("WebSocket.decodeEvent")).isEmpty();
        QCOMPARE(wasReported, reported);
    }

    void channelEvents()
    {
        AppState &state = startedSignedIn();
        // The channel gives up on a refused token: the sign-in text, unless a revocation came
        // first.
        server().push(
            kAliceId, Json { { "type", "device_revoked" }, { "message", "已在手机退出" } });
        QVERIFY(test::waitUntil([&] { return state.devices().revokedMessage().has_value(); }));
        // Raised directly on the channel, as when the server refuses the token.
        WsEvent authFailed(WsEventType::authFailed, Json { { "message", "token refused" } });
        Q_EMIT state.ws().eventRaised(authFailed);
        // The revocation text stays, and the refused-token text does not replace it.
        QCOMPARE(state.devices().revokedMessage(),
            std::optional<QString>(QStringLiteral("已在手机退出")));
        // Giving up on the channel reports disconnected to the keep-alive.
        QVERIFY(install().keepAlive.calls.endsWith(QStringLiteral("disconnected")));
    }

    // Each event is read on its own: one that cannot be read is reported and goes nowhere, and
    // the events around it still arrive.
    void aMalformedEventIsDroppedAlone()
    {
        AppState &state = startedSignedIn();
        DebugLogCapture log;
        // Emits typing events straight into the channel's signal, each with the given chat id.
        const auto typing = [&](Json chatId, const char *userId) {
            Q_EMIT state.ws().eventRaised(WsEvent(WsEventType::typing,
                Json { { "chat_id", std::move(chatId) }, { "user_id", userId } }));
        };
        typing("g1", "u2");
        // A numeric chat id cannot be read: u3 is dropped, while u2 before it and u4 after it are
        // both shown.
        typing(7, "u3");
        typing("g1", "u4");
        QStringList typingNow = state.conversations().getTypingUsers(QStringLiteral("g1")).keys();
        // Sorted so the check does not depend on key order.
        typingNow.sort();
        QCOMPARE(typingNow, (QStringList { "u2", "u4" }));
        const QStringList reports = log.lines().filter(QStringLiteral("WebSocket.decodeEvent"));
        // One report, naming the event type that failed.
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().contains(QLatin1String("WsEventType.typing")),
            qPrintable(reports.first()));
    }

    // Each typing event schedules its own removal: a later event postpones none of them.
    void typingMarkLastsFiveSecondsAfterTheEventThatShowedIt()
    {
        AppState &state = startedSignedIn();
        // The nickname shown for u1002 in g1, or an empty string when there is none.
        const auto shown = [&] {
            return state.conversations()
                .getTypingUsers(QStringLiteral("g1"))
                .value(QStringLiteral("u1002"));
        };
        const auto typing = [&](const char *nickname) {
            WsEvent event(WsEventType::typing,
                Json { { "chat_id", "g1" }, { "user_id", "u1002" }, { "nickname", nickname } });
            Q_EMIT state.ws().eventRaised(event);
            QVERIFY(test::waitUntil([&] { return shown() == QLatin1String(nickname); }));
        };
        // Trace: Bob at t=0 is due to go at 5s. Bobby at 3s replaces the name but schedules its
        // own removal for 8s. At 4.999s Bobby still shows, at 5s the user is gone, and at 9s the
        // second removal finds nothing. A new event at 9s shows Bob until 13.999s, and he is gone
        // at 14s.
        typing("Bob");
        // The install's clock drives the removal timers, so time moves here when advanced.
        install().clock.advance(3s);
        typing("Bobby");
        install().clock.advance(1999ms);
        QCOMPARE(shown(), QStringLiteral("Bobby"));
        // The first event's removal, 5s after it, clears the user although a later event came.
        install().clock.advance(1ms);
        QVERIFY(state.conversations().getTypingUsers(QStringLiteral("g1")).isEmpty());
        // The second event's own removal finds nothing left; only a new event shows the user.
        install().clock.advance(4s);
        QVERIFY(state.conversations().getTypingUsers(QStringLiteral("g1")).isEmpty());
        typing("Bob");
        install().clock.advance(4999ms);
        QCOMPARE(shown(), QStringLiteral("Bob"));
        install().clock.advance(1ms);
        QVERIFY(state.conversations().getTypingUsers(QStringLiteral("g1")).isEmpty());
    }

    // The toast decision of a new message, on frames the server pushes.
    void newMessageToast_data()
    {
        // setup names a device state or switch applied before the push; an empty setup leaves the
        // defaults.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("toasts");
        // Toasts read nickname: preview, and an image shows a fixed label instead of content.
        QTest::newRow("image in a group") << QByteArray(
            R"({"chat_id":"g1","sender_id":"u1002","sender_nickname":"Bob","content_type":"image"})")
                                          << QString()
                                          << QStringList { "toast Bob: [图片]", "sound" };
        // A file's content, here its name, is shown; with no nickname, the name part is empty.
        QTest::newRow("file shows its content") << QByteArray(
            R"({"chat_id":"g1","sender_id":"u1002","content_type":"file","content":"a.pdf"})")
                                                << QString()
                                                << QStringList { "toast : a.pdf", "sound" };
        // A chat missing from the list still toasts.
        QTest::newRow("chat not listed")
            << QByteArray(R"({"chat_id":"elsewhere","sender_id":"u1002","content":"hi"})")
            << QString() << QStringList { "toast : hi", "sound" };
        // Own messages raise no toast; neither do messages on a muted or locked device, or in a
        // group with the group switch off.
        QTest::newRow("own message")
            << QByteArray(R"({"chat_id":"g1","sender_id":"u1001","content":"mine"})") << QString()
            << QStringList();
        QTest::newRow("muted device")
            << QByteArray(R"({"chat_id":"g1","sender_id":"u1002","content":"hi"})")
            << QStringLiteral("muted") << QStringList();
        QTest::newRow("locked device")
            << QByteArray(R"({"chat_id":"g1","sender_id":"u1002","content":"hi"})")
            << QStringLiteral("locked") << QStringList();
        QTest::newRow("group switch off")
            << QByteArray(R"({"chat_id":"g1","sender_id":"u1002","content":"hi"})")
            << QStringLiteral("groups off") << QStringList();
    }
    void newMessageToast()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, setup);
        QFETCH(QStringList, toasts);
        AppState &state = startedSignedIn();
        // Serves a self-device answer with the mute or lock flag and loads it, so the store knows
        // that state before the message.
        if (setup == QLatin1String("muted") || setup == QLatin1String("locked")) {
            const Json device { { "device",
                { { "id", "pc" }, { "device_type", "desktop" },
                    { "is_muted", setup == QLatin1String("muted") },
                    { "is_locked", setup == QLatin1String("locked") } } } };
            server().answerNext(1, 200, QByteArray::fromStdString(device.dump()),
                "application/json", QStringLiteral("/veyra/api/devices/self"));
            QVERIFY(test::await(state.devices().loadSelfDevice()));
        } else if (setup == QLatin1String("groups off")) {
            // Turns group notifications off and leaves private ones on.
            QVERIFY(test::await(state.account().setNotifyGlobals(false, true)));
        }
        install().desktopCalls.clear();
        install().badges.clear();
        // notificationsShown rises by one for each toast shown.
        const int shown = state.notificationsShown();
        server().push(
            kAliceId, Json { { "type", "new_message" }, { "message", *json::parse(message) } });
        // A badge update marks the end of the message handler; settle lets its remaining work
        // finish before the calls are compared.
        QVERIFY(test::waitUntil([&] { return !install().badges.isEmpty(); }));
        QVERIFY(settle());
        QCOMPARE(install().desktopCalls, toasts);
        QCOMPARE(state.notificationsShown(), shown + (toasts.isEmpty() ? 0 : 1));
    }

    // A burst of messages asks for the list a bounded number of times, however long the burst:
    // while one reload runs, the others wait for the one that follows it. Every message is counted
    // in the list; the chat alerts once, for the first of them.
    void aBurstOfMessagesCoalescesListReloads()
    {
        constexpr int kBurst = 40;
        AppState &state = startedSignedIn();
        // Unread count of g1 before the burst; the burst must add exactly kBurst to it.
        const qint64 unreadBefore = unreadOf(state, QStringLiteral("g1"));
        install().desktopCalls.clear();
        install().badges.clear();
        server().clearRequests();
        // The first reload is held until the whole burst has arrived.
        server().holdNext(1, QStringLiteral("/veyra/api/chat/conversations"));
        // The server's own record of chat g1; the burst is posted into it from u1002.
        devserver::DevChat *chat = server().state().chats().chatById(QStringLiteral("g1"));
        QVERIFY(chat);
        for (int i = 0; i < kBurst; ++i) {
            devserver::DevMessage message;
            message.senderId = QStringLiteral("u1002");
            message.content = QStringLiteral("消息 %1").arg(i);
            devserver::postMessage(server(), *chat, std::move(message));
        }
        // The first list reload has reached the server and is held.
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        // Settling lets the message handlers run while that reload waits.
        QVERIFY(test::settle());
        // Once released, the held reload answers, and the waiting handlers share the reload that
        // follows it.
        server().releaseHeld();
        // Each message's handler asks for the badge as it ends, after the reloads' own asks.
        QVERIFY(test::waitUntil([&] { return install().badges.size() >= kBurst; }));
        QVERIFY(settle());

        const int reloads = countOf(QStringLiteral("GET /api/chat/conversations"));
        // The held reload plus one after it, with room for one more by timing: 2 to 3 reloads for
        // 40 messages.
        QVERIFY2(reloads >= 2 && reloads <= 3, qPrintable(QString::number(reloads)));
        // One toast, for message 0; the sender's name comes from the server's data.
        QCOMPARE(install().desktopCalls,
            (QStringList { QStringLiteral("toast Bob Chen: 消息 0"), QStringLiteral("sound") }));
        QCOMPARE(state.notificationsShown(), 1);
        QCOMPARE(unreadOf(state, QStringLiteral("g1")), unreadBefore + kBurst);
        // The last badge equals the list's total unread.
        QCOMPARE(install().badges.constLast(), state.conversations().totalUnread());
    }

    // Within a short window a chat alerts once, whatever comes in it; another chat alerts for
    // itself meanwhile, and the forced toasts are not held back. Once the window has passed, the
    // chat's next message alerts again.
    void aChatAlertsOnceInAWindow()
    {
        AppState &state = startedSignedIn();
        install().desktopCalls.clear();
        // Pushes a message, then waits for the badge update its handler ends with, and settles.
        const auto send = [&](const QString &chatId, const QString &content) {
            const int badges = int(install().badges.size());
            server().push(kAliceId,
                Json { { "type", "new_message" },
                    { "message",
                        { { "chat_id", chatId.toStdString() }, { "sender_id", "u1002" },
                            { "sender_nickname", "Bob" },
                            { "content", content.toStdString() } } } });
            QVERIFY(test::waitUntil([&] { return install().badges.size() > badges; }));
            QVERIFY(settle());
        };
        // Takes the recorded calls and empties the list, so each check sees what came since the
        // last one.
        const auto alerts = [&] { return std::exchange(install().desktopCalls, {}); };
        const QStringList sounded { QStringLiteral("sound") };

        send(QStringLiteral("g1"), QStringLiteral("一"));
        QCOMPARE(alerts(), QStringList { QStringLiteral("toast Bob: 一") } + sounded);
        // Three more in g1 within the window: silent.
        for (const char *text : { "二", "三", "四" })
            send(QStringLiteral("g1"), QString::fromUtf8(text));
        send(QStringLiteral("p1"), QStringLiteral("私聊"));
        QCOMPARE(alerts(), QStringList { QStringLiteral("toast Bob: 私聊") } + sounded);
        // A friend request is a forced toast, not held back by the window.
        deliver(state, R"({"type":"friend_request","request_id":"fr5","from_nickname":"Dan"})");
        QVERIFY(settle());
        QCOMPARE(alerts(),
            QStringList { QStringLiteral("toast! 好友申请: Dan 请求加你为好友") } + sounded);

        // The clock has not moved since the first g1 alert, so kWindow minus 1ms is still inside
        // that window.
        install().clock.advance(ChatAlertWindow::kWindow - 1ms);
        send(QStringLiteral("g1"), QStringLiteral("五"));
        QCOMPARE(alerts(), QStringList());
        // One more millisecond and the window has passed.
        install().clock.advance(1ms);
        send(QStringLiteral("g1"), QStringLiteral("六"));
        QCOMPARE(alerts(), QStringList { QStringLiteral("toast Bob: 六") } + sounded);
        // Three: g1 twice and p1 once; the forced friend-request toast is not counted.
        QCOMPARE(state.notificationsShown(), 3);
    }

    // A message another account sends through the server reaches the store over the push
    // channel and raises a toast.
    void messageFromAnotherAccountRaisesAToast()
    {
        AppState &state = startedSignedIn();
        install().desktopCalls.clear();
        // A second client, signed in as Bob, sends through the real API.
        ApiService bob;
        const ApiResponse signIn = test::await(bob.login(QString::fromUtf8(test::kBob.loginId),
            QString::fromUtf8(test::kBob.password), false, {}));
        QVERIFY(signIn.isSuccess());
        // lenientString reads access_token from the login answer.
        bob.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        const ApiResponse sent = test::await(bob.sendMessage(QStringLiteral("g1"),
            QStringLiteral("text"), MessageSendFields { .content = QStringLiteral("开会了") }));
        QVERIFY2(sent.isSuccess(), qPrintable(sent.error.value_or(QString())));
        // The push reaches Alice's state as a toast ending with the text, followed by the sound.
        QVERIFY(test::waitUntil([&] { return install().desktopCalls.size() >= 2; }));
        QCOMPARE(install().desktopCalls.first().endsWith(QStringLiteral(": 开会了")), true);
        QCOMPARE(install().desktopCalls.at(1), QStringLiteral("sound"));
        QCOMPARE(state.notificationsShown(), 1);
    }

    // After a start from a stored sign-in, a message that came live is found again by the offline
    // sync of the first return to the foreground: one message, one toast. The other way round
    // too: a message an offline sync announced stays silent when its push frame comes after.
    void aMessageIsAnnouncedOnce()
    {
        AppState &state = startedSignedIn();
        install().desktopCalls.clear();
        ApiService bob;
        const ApiResponse signIn = test::await(bob.login(QString::fromUtf8(test::kBob.loginId),
            QString::fromUtf8(test::kBob.password), false, {}));
        QVERIFY(signIn.isSuccess());
        bob.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        const ApiResponse sent = test::await(bob.sendMessage(QStringLiteral("g1"),
            QStringLiteral("text"), MessageSendFields { .content = QStringLiteral("只提醒一次") }));
        QVERIFY(sent.isSuccess());
        QVERIFY(test::waitUntil([&] { return install().desktopCalls.size() >= 2; }));

        // Cleared so the waits below count the requests of the return to the foreground.
        server().clearRequests();
        // The first return to the foreground runs an offline sync and a list reload.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(test::waitUntil([&] {
            return countOf(QStringLiteral("GET /api/chat/offline-messages")) >= 1
                && countOf(QStringLiteral("GET /api/chat/conversations")) >= 1;
        }));
        QVERIFY(settle());
        // The offline sync finds the live message again but does not toast it a second time.
        QCOMPARE(install().desktopCalls.filter(QStringLiteral("toast")).size(), 1);
        QCOMPARE(state.notificationsShown(), 1);

        const QByteArray message
            = R"({"id":"m-later","chat_id":"g1","sender_id":"u1002","sender_nickname":"Bob","content":"先同步"})";
        // The next offline fetch returns a message not yet seen live.
        server().answerNext(1, 200, "[" + message + "]", "application/json",
            QStringLiteral("/veyra/api/chat/offline-messages"));
        install().desktopCalls.clear();
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(test::waitUntil([&] { return install().desktopCalls.size() >= 2; }));
        // An offline-sync announcement is a forced toast (toast!).
        QCOMPARE(install().desktopCalls.first(), QStringLiteral("toast! Bob: 先同步"));
        install().badges.clear();
        // The same message, by id, then arrives live and stays silent.
        server().push(
            kAliceId, Json { { "type", "new_message" }, { "message", *json::parse(message) } });
        QVERIFY(test::waitUntil([&] { return !install().badges.isEmpty(); }));
        QVERIFY(settle());
        QCOMPARE(install().desktopCalls.filter(QStringLiteral("toast")).size(), 1);
    }

    void deviceSyncRows()
    {
        AppState &state = startedSignedIn();
        // Served for the next two list requests. The device_sync row's server title is replaced by
        // a fixed label.
        server().answerNext(2, 200,
            R"([{"chat_id":"device_sync:u1001","type":"device_sync","title":"Phone","last_message":{"id":"m1","content":"x"}},
                {"chat_id":"g1","type":"group","title":"G"}])",
            "application/json", QStringLiteral("/veyra/api/chat/conversations"));
        test::await(state.conversations().refreshConversations());
        QCOMPARE(describe(state).first(), QStringLiteral("chats device_sync:u1001=我的手机,g1=G"));

        // A phone that comes online moves its row to the top, pinned, with what it held.
        deliver(state,
            R"({"type":"paired_device_online","user_id":"u1001","device_types":["mobile"]})");
        QCOMPARE(describe(state).first(), QStringLiteral("chats device_sync:u1001=我的手机*,g1=G"));
        // The pinned row keeps the last message it had.
        QVERIFY(state.conversations().list().first().lastMessage);
        // A reload that lacks the row puts it back; it keeps its last message on going offline.
        test::await(state.conversations().refreshConversations());
        deliver(state, R"({"type":"paired_device_offline","user_id":"u1001"})");
        QCOMPARE(describe(state).first(), QStringLiteral("chats device_sync:u1001=我的手机,g1=G"));

        // Known only from an event, the phone gets its own pinned row, which goes with it.
        server().answerNext(
            1, 200, "[]", "application/json", QStringLiteral("/veyra/api/chat/conversations"));
        deliver(state,
            R"({"type":"paired_device_online","user_id":"u1001","device_types":["mobile"]})");
        // The refresh gets the empty answer served above, yet the phone's row, known from the
        // event, stays pinned.
        test::await(state.conversations().refreshConversations());
        QCOMPARE(describe(state).first(), QStringLiteral("chats device_sync:u1001=我的手机*"));
        // The event records mobile for the account's device_sync chat. device_sync:u9, which has
        // no row, also reports mobile; a group reports none.
        QCOMPARE(state.conversations().getPairedDeviceType(QStringLiteral("device_sync:u1001")),
            std::optional<QString>(QStringLiteral("mobile")));
        QCOMPARE(state.conversations().getPairedDeviceType(QStringLiteral("device_sync:u9")),
            std::optional<QString>(QStringLiteral("mobile")));
        QCOMPARE(state.conversations().getPairedDeviceType(QStringLiteral("g1")),
            std::optional<QString>());
        // When the phone goes offline, the row known from the event goes too, leaving the list
        // empty.
        deliver(state, R"({"type":"paired_device_offline","user_id":"u1001"})");
        QCOMPARE(describe(state).first(), QStringLiteral("chats "));
    }

    // The server tells this desktop when the account's phone opens and closes its push channel,
    // and tells friends when an account comes and goes.
    void presenceFrames()
    {
        // Makes the push channel send presence frames when sockets open and close.
        server().pushChannel().setAnnouncePresence(true);
        AppState &state = startedSignedIn();
        // A client signed in as Alice with a mobile device description plays the phone.
        ApiService phone;
        const ApiResponse signIn = test::await(
            phone.login(QStringLiteral("alice"), QStringLiteral("alice-demo-pass"), false,
                Json { { "install_id", "phone-1" }, { "device_type", "mobile" },
                    { "device_name", "Alice 的手机" } }));
        const QString token = json::lenientString(*signIn.data, "access_token").value_or("");
        const QString deviceId = json::lenientString(*signIn.data, "device_id").value_or("");
        // The phone's own push socket; its URL names the device id from that login.
        QWebSocket socket;
        socket.open(
            QUrl(AppConfig::wsUrl(kAliceId, token) + QStringLiteral("&device_id=") + deviceId));
        QVERIFY(test::waitUntil([&] {
            return state.conversations()
                       .getPairedDeviceType(QStringLiteral("device_sync:u1001"))
                       .has_value()
                && !state.conversations().pairedDeviceTypes().isEmpty();
        }));
        // The phone's row is at the top of the list.
        QCOMPARE(state.conversations().list().first().chatId, QStringLiteral("device_sync:u1001"));
        // Closing the socket clears the paired types.
        socket.close();
        QVERIFY(
            test::waitUntil([&] { return state.conversations().pairedDeviceTypes().isEmpty(); }));

        // Bob, a friend, signs on and off.
        const ApiResponse bob = test::await(phone.login(QString::fromUtf8(test::kBob.loginId),
            QString::fromUtf8(test::kBob.password), false, {}));
        // The same ApiService is now signed in as Bob; his socket opening and closing is seen as
        // his presence.
        QWebSocket bobSocket;
        bobSocket.open(QUrl(AppConfig::wsUrl(QString::fromUtf8(test::kBob.id),
            json::lenientString(*bob.data, "access_token").value_or(""))));
        QVERIFY(test::waitUntil([&] {
            return state.conversations().onlineStatus().value(QString::fromUtf8(test::kBob.id))
                == true;
        }));
        bobSocket.close();
        // Offline means present in the map with false, not absent from it.
        QVERIFY(test::waitUntil([&] {
            return state.conversations().onlineStatus().contains(QString::fromUtf8(test::kBob.id))
                && !state.conversations().onlineStatus().value(QString::fromUtf8(test::kBob.id));
        }));
    }

    void statusLineCountsAPhoneKnownFromAnEvent()
    {
        AppState &state = startedSignedIn();
        // An answer with no device and an empty other_devices list, for which loadSelfDevice gives
        // false.
        server().answerNext(1, 200, R"({"other_devices":[]})", "application/json",
            QStringLiteral("/veyra/api/devices/self"));
        QCOMPARE(test::await(state.devices().loadSelfDevice()), std::optional<bool>(false));
        const QString alone = state.devices().deviceStatusLineText(state.conversations());
        // A phone known from a push event changes the status line, although the device answer
        // listed no phone.
        deliver(state,
            R"({"type":"paired_device_online","user_id":"u1001","device_types":["mobile"]})");
        QVERIFY(state.devices().deviceStatusLineText(state.conversations()) != alone);
        // The phone is not taken as a desktop peer.
        QVERIFY(!state.devices().desktopPeer());
    }

    void deviceCommands()
    {
        AppState &state = startedSignedIn();
        const QString selfId = state.devices().selfDevice()->id;
        // Success reloads the list.
        server().clearRequests();
        QCOMPARE(test::await(state.devices().renameDevice(selfId, QStringLiteral("书房"))),
            std::optional<QString>());
        // A successful rename reloads the device list, which then shows the new name.
        QVERIFY(requestLines().contains(QStringLiteral("GET /api/devices")));
        QCOMPARE(state.devices().selfDevice()->displayName, QStringLiteral("书房"));
        QCOMPARE(test::await(state.devices().setDeviceMute(selfId, false, true)),
            std::optional<QString>());
        // After the mute call succeeds, this device reads as muted.
        QVERIFY(state.devices().selfDevice()->isMuted);
    }

    // A refusal with a detail shows that detail; without one, each command has its own fixed text.
    void deviceCommandFailures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("lock refused")
            << "lock" << 403 << QByteArray(R"({"detail":"无权锁定"})") << "无权锁定";
        QTest::newRow("lock") << "lock" << 500 << QByteArray() << "锁定失败";
        QTest::newRow("unlock") << "unlock" << 500 << QByteArray() << "解锁失败";
        QTest::newRow("sign out") << "logout" << 500 << QByteArray() << "退出失败";
        QTest::newRow("rename") << "rename" << 500 << QByteArray() << "重命名失败";
        QTest::newRow("mute") << "mute" << 500 << QByteArray() << "设置失败";
        QTest::newRow("resolve") << "resolve" << 500 << QByteArray() << "处理失败";
        QTest::newRow("request unlock") << "request" << 500 << QByteArray() << "申请失败";
    }
    void deviceCommandFailures()
    {
        QFETCH(QString, command);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        AppState &state = startedSignedIn();
        const QString id = state.devices().selfDevice()->id;
        // The canned failure goes on the command's path: the mute endpoint, the unlock-requests
        // path, or this device's own path.
        server().answerNext(1, status, body, "application/json",
            command == QLatin1String("mute") ? QStringLiteral("/veyra/api/devices/mute")
                : command == QLatin1String("resolve")
                ? QStringLiteral("/veyra/api/devices/unlock-requests/")
                : QStringLiteral("/veyra/api/devices/") + id);
        // Cleared so the last request checked below is one made by the command.
        server().clearRequests();
        std::optional<QString> answer;
        if (command == QLatin1String("lock"))
            answer = test::await(state.devices().lockDevice(id));
        else if (command == QLatin1String("unlock"))
            answer = test::await(state.devices().unlockDevice(id));
        else if (command == QLatin1String("logout"))
            answer = test::await(state.devices().remoteLogoutDevice(id));
        else if (command == QLatin1String("rename"))
            answer = test::await(state.devices().renameDevice(id, QStringLiteral("x")));
        else if (command == QLatin1String("mute"))
            answer = test::await(state.devices().setDeviceMute(std::nullopt, true, true));
        else if (command == QLatin1String("resolve"))
            answer = test::await(state.devices().resolveUnlockRequest(QStringLiteral("r1"), true));
        else
            answer = test::await(state.devices().requestUnlock(QStringLiteral("请解锁")));
        QCOMPARE(answer, std::optional<QString>(text));
        // The list (or, after an unlock request, this device) is reloaded whatever the answer.
        QVERIFY(requestLines().last().startsWith(QLatin1String("GET /api/devices")));
    }

    void unlockRequestFlow()
    {
        AppState &state = startedSignedIn();
        // Before this device is known, nothing is asked.
        server().answerNext(
            1, 200, R"({})", "application/json", QStringLiteral("/veyra/api/devices/self"));
        // An empty answer leaves this device unknown.
        test::await(state.devices().loadSelfDevice());
        server().clearRequests();
        // Without a known device, requestUnlock returns a fixed text and sends nothing.
        QCOMPARE(test::await(state.devices().requestUnlock(std::nullopt)),
            std::optional<QString>(QStringLiteral("本机还没登记为登录设备，无法申请解锁")));
        QCOMPARE(requestLines(), QStringList());
        // A real load makes this device known.
        test::await(state.devices().loadSelfDevice());
        const QString selfId = state.devices().selfDevice()->id;

        // Locked from another device, this one asks to be unlocked.
        ApiService phone;
        // A second client signs in as Alice's phone and locks this desktop; the lock arrives over
        // the push channel.
        const ApiResponse signIn = test::await(
            phone.login(QStringLiteral("alice"), QStringLiteral("alice-demo-pass"), false,
                Json { { "install_id", "phone-1" }, { "device_type", "mobile" },
                    { "device_name", "Alice 的手机" } }));
        phone.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        QVERIFY(test::await(phone.lockDevice(selfId)).isSuccess());
        QVERIFY(test::waitUntil([&] { return state.devices().selfDevice()->isLocked; }));
        // A locked device's socket carries no presence frames, so no marker follows this one.
        server().push(kAliceId, Json { { "type", "device_unlock_rejected" }, { "reason", "old" } });
        QVERIFY(test::waitUntil([&] { return state.devices().unlockRejectReason().has_value(); }));
        // A new request succeeds and clears the earlier rejection.
        QCOMPARE(test::await(state.devices().requestUnlock(QStringLiteral("开会要用"))),
            std::optional<QString>());
        QVERIFY(!state.devices().unlockRejectReason());

        // The answer comes from the phone; this device hears it over the push channel.
        const ApiResponse requests = test::await(phone.listDevices());
        // The phone finds the pending request in its device list and approves it.
        const std::optional<Json> pending = json::lenientArray(*requests.data, "unlock_requests");
        QVERIFY(pending && !pending->empty());
        const QString requestId = json::lenientString(pending->at(0), "id").value_or(QString());
        QVERIFY(test::await(phone.resolveUnlockRequest(requestId, true, std::nullopt)).isSuccess());
        QVERIFY(test::waitUntil([&] { return !state.devices().selfDevice()->isLocked; }));
        // The device list that the unlock makes the store fetch again must not land on the
        // requests below.
        QVERIFY(settle());

        // A prompt for another device's request is resolved here, or dismissed.
        deliver(
            state, R"({"type":"unlock_request","request":{"id":"r-x","device_name":"Office"}})");
        // An unlock prompt for another device's request.
        QCOMPARE(state.devices().pendingUnlockPrompt()->id, QStringLiteral("r-x"));
        QSignalSpy changed(&state.devices(), &DeviceStore::devicesChanged);
        // Dismissing clears the prompt with one notification.
        state.devices().dismissUnlockPrompt();
        QVERIFY(!state.devices().pendingUnlockPrompt());
        QCOMPARE(changed.count(), 1);
        deliver(
            state, R"({"type":"unlock_request","request":{"id":"r-x","device_name":"Office"}})");
        // Delivered again, the request is listed once.
        QCOMPARE(state.devices().unlockRequests().size(), 1);
        // The server does not know r-x, so resolving returns its refusal text, and the prompt is
        // gone either way.
        QCOMPARE(test::await(state.devices().resolveUnlockRequest(QStringLiteral("r-x"), false)),
            std::optional<QString>(QStringLiteral("解锁申请不存在")));
        QVERIFY(!state.devices().pendingUnlockPrompt());
    }

    // Push events start device loads that overlap. One asked while this device was locked and
    // one asked after the phone unlocked it: whichever answer comes last, the newer decides, the
    // lock never comes back, and the older load completes only once the newer has.
    void theNewestDeviceLoadDecides_data()
    {
        // older always answers locked and newer unlocked; the rows vary which kind of load each is
        // and which answers first.
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<bool>("olderAnsweredFirst");
        QTest::newRow("this device, answered last") << "self"
                                                    << "self" << false;
        QTest::newRow("list, answered last") << "list"
                                             << "list" << false;
        QTest::newRow("list, answered after this device") << "list"
                                                          << "self" << false;
        QTest::newRow("this device, answered after the list") << "self"
                                                              << "list" << false;
        QTest::newRow("this device, answered first") << "self"
                                                     << "self" << true;
        QTest::newRow("list, answered before this device") << "list"
                                                           << "self" << true;
    }
    void theNewestDeviceLoadDecides()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(bool, olderAnsweredFirst);
        AppState &state = startedSignedIn();
        DeviceStore &devices = state.devices();
        // Set if any device notification showed the device locked.
        bool lockShown = false;
        // Connection context: the connection ends with this object when the slot returns, before
        // the captured locals go out of scope.
        const QObject watching;
        connect(&devices, &DeviceStore::devicesChanged, &watching,
            [&] { lockShown = lockShown || devices.isLocked(); });

        const auto olderDone = std::make_shared<bool>(false);
        // The older load answers locked and is held at the server.
        const QCoro::Task<> olderLoad = startDeviceLoad(devices, older, true, true, olderDone);
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        const auto newerDone = std::make_shared<bool>(false);
        // The newer load answers unlocked, and is held too when the older must answer first.
        const QCoro::Task<> newerLoad
            = startDeviceLoad(devices, newer, false, olderAnsweredFirst, newerDone);
        if (olderAnsweredFirst) {
            QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 2; }));
            // Releases the older answer first; even after settling, the older load has not
            // completed, as it waits for the newer.
            server().releaseHeld(1);
            QVERIFY(settle());
            QVERIFY(!*olderDone);
        } else {
            // The newer answer is not held, so it completes while the older one is still held.
            QVERIFY(test::waitUntil([&] { return *newerDone; }));
        }
        server().releaseHeld();
        QVERIFY(test::waitUntil([&] { return *olderDone && *newerDone; }));
        QVERIFY(settle());
        // Whether the older locked answer came first or last, the lock is neither kept nor shown.
        QVERIFY(!devices.isLocked());
        QVERIFY(!lockShown);
    }

    // The lock event is newer than any answer on its way: a load asked before it does not undo it.
    void aLoadAskedBeforeTheLockDoesNotUndoIt()
    {
        AppState &state = startedSignedIn();
        DeviceStore &devices = state.devices();
        const auto done = std::make_shared<bool>(false);
        // A self load answering unlocked, held at the server.
        const QCoro::Task<> load
            = startDeviceLoad(devices, QStringLiteral("self"), false, true, done);
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        // The lock arrives while that answer waits.
        deliver(state, R"({"type":"device_locked","reason":"开会"})");
        QVERIFY(devices.isLocked());
        server().releaseHeld();
        QVERIFY(test::waitUntil([&] { return *done; }));
        // The older answer, released afterwards, leaves the lock and its reason in place.
        QVERIFY(devices.isLocked());
        QCOMPARE(devices.selfDevice()->lockReason, std::optional<QString>(QStringLiteral("开会")));
    }

    // While this device is locked, a forced toast shows no text anybody wrote.
    void lockedDeviceHidesTheUnlockNote()
    {
        AppState &state = startedSignedIn();
        // Locked, with no reason given.
        deliver(state, R"({"type":"device_locked"})");
        install().desktopCalls.clear();
        deliver(state,
            R"({"type":"unlock_request","request":{"id":"r1","device_name":"PC2","note":"私事"}})");
        QVERIFY(test::waitUntil([&] { return install().desktopCalls.size() >= 2; }));
        QVERIFY(settle());
        // While the device is locked, the note is replaced by the fixed request text.
        QCOMPARE(install().desktopCalls,
            (QStringList { "toast! PC2 申请解锁: 电脑端请求继续使用，请批准或拒绝", "sound" }));
    }
};

// The moc include after it is needed because this Q_OBJECT class is declared in a .cpp file.
VEYRA_TEST_GUILESS_MAIN(TestAppStateEvents)
#include "tst_app_state_events.moc"
