/*
 * Drives a development server fixture over HTTPS and its WebSocket push channel to check how a
 * desktop behaves once a phone of the same account has locked it. Each test signs the devices in
 * with distinct install ids and has the phone lock the desktop. It then probes what the desktop's
 * token still reaches, what its socket carries, who may answer its unlock requests and how long an
 * unlock note may be. Requests go through call, which waits for the reply and reduces it to a
 * status and the JSON detail string, while lock flags and open requests are read straight from the
 * server's DevState.
 */
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/suite.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QWebSocket>

using namespace veyra;
using namespace veyra::devserver;

namespace {

// The outcome of one request: the HTTP status and the server's detail message, which stays empty
// when the body is not a JSON object with a string detail.
struct LockAnswer
{
    // Stays 0 when the reply carries no HTTP status code, for example when the connection itself
    // failed.
    int status = 0;
    QString detail;
};

// The exact detail the server sends when it refuses a call because the caller's device is locked;
// rows expecting 403 must match it, so a 403 for any other reason still fails them.
const QString kLockRefusal = QStringLiteral("设备已锁定（手机端锁定），请先申请解锁");

} // namespace

// What a locked device's token still reaches, and who may free a locked device.
class TestDeviceLock : public QObject
{
    Q_OBJECT

private:
    // Built in init and dropped in cleanup, so every test function and every data row starts on a
    // server with no locks or requests.
    std::unique_ptr<test::DevServerFixture> m_fixture;
    // Shared by every request of a test; each reply it creates is released with deleteLater once
    // read.
    QNetworkAccessManager m_http;

    // Server state, used to check lock flags and unlock requests without a further HTTP call.
    DevState &state() { return m_fixture->server().state(); }

    // Sends any method to a path on the fixture's host as the bearer of token and blocks until the
    // reply finishes. Detail is taken only from a string field of a JSON object, so a body that is
    // not JSON, such as a media response, leaves it empty instead of failing.
    LockAnswer call(const QByteArray &method, const QString &path, const QByteArray &token,
        const QByteArray &body = {})
    {
        QNetworkRequest request { QUrl(QStringLiteral("https://") + m_fixture->host() + path) };
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = m_http.sendCustomRequest(request, method, body);
        // Status and body are only complete once the reply has finished.
        test::waitUntil([reply] { return reply->isFinished(); });
        const QByteArray bytes = reply->readAll();
        const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        LockAnswer answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            {} };
        if (parsed.is_object() && parsed.contains("detail") && parsed.at("detail").is_string())
            answer.detail = QString::fromStdString(parsed.at("detail").get<std::string>());
        // Deferred deletion; the reply is not touched after this line.
        reply->deleteLater();
        return answer;
    }

    // Signs in with a device of this install id; its tokens are tied to it.
    QByteArray signIn(const test::SeedAccount &account, const char *installId, QString *deviceId,
        const char *deviceType = "desktop")
    {
        // Logs the account in with a device whose name equals its install id, so two calls with
        // different install ids give two separate devices of one account. deviceId must point to a
        // string; a reply missing device_id or access_token leaves that value as an empty string.
        const Json credentials { { "login_id", account.loginId }, { "password", account.password },
            { "device",
                Json { { "install_id", installId }, { "device_type", deviceType },
                    { "device_name", installId } } } };
        QNetworkRequest request { QUrl(QStringLiteral("https://") + m_fixture->host()
            + QStringLiteral("/veyra/api/auth/login")) };
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply = m_http.post(request, QByteArray::fromStdString(credentials.dump()));
        test::waitUntil([reply] { return reply->isFinished(); });
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        const Json body = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        *deviceId = QString::fromStdString(body.value("device_id", std::string()));
        return QByteArray::fromStdString(body.value("access_token", std::string()));
    }

    // Posts to a per-device command route; device("d7", "lock", t) posts to
    // /veyra/api/devices/d7/lock.
    LockAnswer device(const QString &deviceId, const char *command, const QByteArray &token,
        const QByteArray &body = {})
    {
        return call("POST",
            QStringLiteral("/veyra/api/devices/%1/%2").arg(deviceId, QLatin1String(command)), token,
            body);
    }

    // Approval sends only approve true; rejection also sends a reason.
    LockAnswer resolve(const QString &requestId, bool approve, const QByteArray &token)
    {
        return call("POST",
            QStringLiteral("/veyra/api/devices/unlock-requests/%1/resolve").arg(requestId), token,
            approve ? R"({"approve":true})" : R"({"approve":false,"reason":"不行"})");
    }

    // Asks to unlock the device, then searches the server's open requests of the test account
    // kAlice for one on that device. Returns its id only when the ask got a 200 and such a request
    // exists, otherwise an empty string, so it only suits devices signed in as kAlice.
    QString askUnlock(const QString &deviceId, const QByteArray &token)
    {
        const LockAnswer asked = device(deviceId, "unlock-request", token, "{}");
        const QList<const DevUnlockRequest *> open
            = state().unlockRequests().openFor(QString::fromUtf8(test::kAlice.id), QString());
        for (const DevUnlockRequest *request : open) {
            if (request->deviceId == deviceId && asked.status == 200)
                return request->id;
        }
        return {};
    }

    // The device must exist in the server state; its entry is read without a check.
    bool isLocked(const QString &deviceId) { return state().deviceById(deviceId)->isLocked; }

private Q_SLOTS:
    // QtTest calls this before each test function and before each data row.
    void init() { m_fixture = std::make_unique<test::DevServerFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // One or more calls of every family, made with the token of a desktop its phone locked.
    // "<self>" and "<phone>" stand for the two devices' ids.
    void lockedTokenReachesOnlyWhatItNeeds_data()
    {
        // True picks the admin account, whose console routes would otherwise be refused for
        // lacking rights rather than for the lock.
        QTest::addColumn<bool>("console");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // Placeholders in path and body are replaced with real ids by the test before sending.
        QTest::addColumn<int>("status"); // 403 means refused for the lock

        // console defaults to false, so only the three console rows sign in as the admin.
        const auto row = [](const char *name, const QByteArray &method, const char *path,
                             const QByteArray &body, int status, bool console = false) {
            QTest::newRow(name) << console << method << QString::fromUtf8(path) << body << status;
        };
        // What a locked device needs.
        row("own device status", "GET", "/veyra/api/devices/self", {}, 200);
        row("device list", "GET", "/veyra/api/devices", {}, 200);
        row("own account", "GET", "/veyra/api/users/me", {}, 200);
        // Uses install id pc-1, the same one the test signs the locked desktop in with.
        row("describe itself again", "POST", "/veyra/api/devices/register",
            R"({"install_id":"pc-1","device_type":"desktop","device_name":"pc-1"})", 200);
        row("ask to be unlocked", "POST", "/veyra/api/devices/<self>/unlock-request", "{}", 200);
        row("sign itself out", "POST", "/veyra/api/devices/<self>/logout", {}, 200);
        // Everything else.
        row("conversations", "GET", "/veyra/api/chat/conversations", {}, 403);
        row("history", "GET", "/veyra/api/chat/history?chat_id=p1", {}, 403);
        row("offline messages", "GET", "/veyra/api/chat/offline-messages", {}, 403);
        row("chat information", "GET", "/veyra/api/chat/info?chat_id=p1", {}, 403);
        row("read list", "GET", "/veyra/api/chat/read-list?message_id=m1", {}, 403);
        row("send", "POST", "/veyra/api/chat/send", R"({"chat_id":"p1","content":"x"})", 403);
        row("forward", "POST", "/veyra/api/chat/forward", "{}", 403);
        row("search", "GET", "/veyra/api/chat/search?q=a", {}, 403);
        row("export", "GET", "/veyra/api/chat/export?chat_id=p1", {}, 403);
        row("group members", "GET", "/veyra/api/chat/group/g1/members", {}, 403);
        row("favorites", "GET", "/veyra/api/chat/favorites", {}, 403);
        row("moments feed", "GET", "/veyra/api/moments/feed", {}, 403);
        row("post a moment", "POST", "/veyra/api/moments/create", R"({"content":"x"})", 403);
        row("bots", "GET", "/veyra/api/bot/list", {}, 403);
        row("create a bot", "POST", "/veyra/api/bot/create", R"({"name":"x"})", 403);
        row("friends", "GET", "/veyra/api/friends/list", {}, 403);
        row("pending requests", "GET", "/veyra/api/friends/pending", {}, 403);
        row("another profile", "GET", "/veyra/api/users/profile/u1002", {}, 403);
        row("change password", "POST", "/veyra/api/users/change-password",
            R"({"old_password":"alice-demo-pass","new_password":"another-pass"})", 403);
        row("message-center marks", "GET", "/veyra/api/users/message-center-state", {}, 403);
        row("partner ticket", "POST", "/veyra/api/sso/sign", "{}", 403);
        row("upload", "POST", "/veyra/api/upload/image", {}, 403);
        row("media", "GET", "/veyra/media/none.jpg", {}, 403);
        row("insights", "POST", "/veyra/api/insights", "{}", 403);
        // The body names the locked desktop itself; the test replaces the placeholder in the body
        // too.
        row("mute itself", "POST", "/veyra/api/devices/mute",
            R"({"muted":true,"device_id":"<self>"})", 403);
        row("rename itself", "PATCH", "/veyra/api/devices/<self>", R"({"device_name":"x"})", 403);
        row("unlock itself", "POST", "/veyra/api/devices/<self>/unlock", {}, 403);
        // Acting on the unlocked phone is refused as well, so a locked device cannot lock or sign
        // out the device that locked it.
        row("lock the phone", "POST", "/veyra/api/devices/<phone>/lock", "{}", 403);
        row("sign the phone out", "POST", "/veyra/api/devices/<phone>/logout", {}, 403);
        row("ask for the phone", "POST", "/veyra/api/devices/<phone>/unlock-request", "{}", 403);
        row("mute every device", "POST", "/veyra/api/devices/mute",
            R"({"muted":true,"all_devices":true})", 403);
        row("console statistics", "GET", "/veyra/api/admin/stats", {}, 403, true);
        row("console users", "GET", "/veyra/api/admin/users", {}, 403, true);
        row("console messages", "GET", "/veyra/api/admin/messages", {}, 403, true);
    }

    // Runs once per row on a fresh server: the phone locks the desktop, the desktop's token makes
    // the row's call, then the phone repeats the same call.
    void lockedTokenReachesOnlyWhatItNeeds()
    {
        QFETCH(bool, console);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const test::SeedAccount &account = console ? test::kAdmin : test::kAlice;
        QString self;
        QString phone;
        // Both devices belong to one account; distinct install ids make them two devices.
        const QByteArray token = signIn(account, "pc-1", &self);
        const QByteArray phoneToken = signIn(account, "phone-1", &phone, "mobile");
        // The lock must succeed first, or every later probe would test an unlocked desktop.
        QCOMPARE(device(self, "lock", phoneToken, R"({"reason":"手机端锁定"})").status, 200);
        path.replace(QLatin1String("<self>"), self).replace(QLatin1String("<phone>"), phone);
        // No body refers to the phone, so only the self placeholder is replaced there.
        body.replace("<self>", self.toUtf8());

        const LockAnswer answer = call(method, path, token, body);
        // Refusals must carry the lock text; an accepted call need only match the expected status.
        if (status == 403) {
            QCOMPARE(answer.status, 403);
            QCOMPARE(answer.detail, kLockRefusal);
        } else {
            QCOMPARE(answer.status, status);
        }
        // The desktop's call, refused or not, must have left the phone present and unlocked.
        QVERIFY(state().deviceById(phone) && !isLocked(phone));

        // The phone, unlocked, is never refused for a lock.
        const LockAnswer fromPhone = call(method, path, phoneToken, body);
        // Only rules out a lock refusal; the phone's own status is not checked, since fake ids
        // such as p1 may fail for other reasons.
        QVERIFY2(fromPhone.detail != kLockRefusal, qPrintable(fromPhone.detail));
    }

    // The locked device's socket stays open for what frees it, and carries nothing else: no chat
    // event reaches it, and its own read marks are refused. Once free, it hears everything again.
    void lockedDeviceStillGetsItsPushChannel()
    {
        QString self;
        QString phone;
        const QByteArray token = signIn(test::kAlice, "pc-1", &self);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1", &phone, "mobile");
        // Locks the desktop before its socket opens, so the socket is opened by an already locked
        // device.
        QCOMPARE(device(self, "lock", phoneToken, "{}").status, 200);
        QWebSocket socket;
        QStringList received;
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [&received](const QString &text) { received.append(text); });
        // The token and the device id travel in the query string, which ties the socket to the
        // locked desktop.
        socket.open(QUrl(QStringLiteral("wss://%1/veyra/ws/%2?token=%3&device_id=%4")
                             .arg(m_fixture->host(), QString::fromUtf8(test::kAlice.id),
                                 QString::fromLatin1(token), self)));
        QVERIFY(test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        const QString alice = QString::fromUtf8(test::kAlice.id);
        // Waits for the server to list the device online, so pushes sent next are not lost before
        // the socket is registered.
        QVERIFY(test::waitUntil(
            [&] { return m_fixture->server().pushChannel().isDeviceOnline(alice, self); }));
        // Counts a type as heard when any received frame contains it in quotes; heard("moment")
        // looks for "moment" with its quotes anywhere in a frame.
        const auto heard = [&received](const char *type) {
            const QString quoted = QStringLiteral("\"%1\"").arg(QLatin1String(type));
            return std::any_of(received.cbegin(), received.cend(),
                [&quoted](const QString &text) { return text.contains(quoted); });
        };

        // Frames reach one socket in order: once the last arrived, the others had their chance.
        for (const char *type : { "new_message", "recalled", "read_receipt", "typing",
                 "friend_request", "moment", "user_status", "device_muted", "devices_changed" })
            m_fixture->server().push(alice, Json { { "type", type } });
        // devices_changed is pushed last, so hearing it means every earlier frame had its chance
        // to arrive.
        QVERIFY(test::waitUntil([&] { return heard("devices_changed"); }));
        // device_muted is the other type that must pass the lock.
        QVERIFY(heard("device_muted"));
        for (const char *type : { "new_message", "recalled", "read_receipt", "typing",
                 "friend_request", "moment", "user_status" })
            QVERIFY2(!heard(type), type);

        // A read mark sent from the locked device must be answered with an error frame.
        socket.sendTextMessage(QStringLiteral(R"({"type":"read","chat_id":"c-1"})"));
        QVERIFY(test::waitUntil([&] { return heard("error"); }));
        // The newest frame must be that error and carry the lock text.
        QVERIFY(received.constLast().contains(QStringLiteral("设备已锁定")));

        // The phone frees the desktop over REST; the socket must then be told with
        // device_unlocked.
        QCOMPARE(device(self, "unlock", phoneToken).status, 200);
        QVERIFY(test::waitUntil([&] { return heard("device_unlocked"); }));
        // After the unlock, the same chat event that was held back now arrives.
        m_fixture->server().push(alice, Json { { "type", "new_message" } });
        QVERIFY(test::waitUntil([&] { return heard("new_message"); }));
    }

    // Two desktops locked by the phone: neither frees the other or itself, whatever the way; the
    // phone's approval frees exactly the one it approves.
    void twoLockedDesktopsCannotFreeEachOther()
    {
        QString first;
        QString second;
        QString phone;
        // Three devices of one account; the phone locks both desktops next.
        const QByteArray firstToken = signIn(test::kAlice, "pc-1", &first);
        const QByteArray secondToken = signIn(test::kAlice, "pc-2", &second);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1", &phone, "mobile");
        QCOMPARE(device(first, "lock", phoneToken, "{}").status, 200);
        QCOMPARE(device(second, "lock", phoneToken, "{}").status, 200);

        // The second desktop's open request gives the locked first desktop something to try to
        // answer.
        const QString secondAsks = askUnlock(second, secondToken);
        QVERIFY(!secondAsks.isEmpty());
        // The other locked desktop may neither approve nor reject, and the requester may not
        // approve its own request.
        QCOMPARE(resolve(secondAsks, true, firstToken).status, 403);
        QCOMPARE(resolve(secondAsks, false, firstToken).status, 403);
        QCOMPARE(resolve(secondAsks, true, secondToken).status, 403);
        // Direct unlock is refused in every direction between the two locked desktops.
        QCOMPARE(device(second, "unlock", firstToken).status, 403);
        QCOMPARE(device(second, "unlock", secondToken).status, 403);
        QCOMPARE(device(first, "unlock", secondToken).status, 403);
        // The locked first desktop may neither lock nor sign out the phone.
        for (const char *command : { "lock", "logout" })
            QCOMPARE(device(phone, command, firstToken, "{}").status, 403);
        QVERIFY(isLocked(first) && isLocked(second) && !isLocked(phone));
        // None of the refused answers may close the second desktop's request.
        QVERIFY(state().unlockRequests().byId(secondAsks)->resolved == false);

        const QString firstAsks = askUnlock(first, firstToken);
        // Only the phone's approval of the first desktop's request counts, and it frees that
        // desktop alone.
        QCOMPARE(resolve(firstAsks, true, phoneToken).status, 200);
        QVERIFY(!isLocked(first));
        QVERIFY(isLocked(second));
        // The freed desktop's token regains chat routes while the other one is still refused.
        QCOMPARE(
            call("GET", QStringLiteral("/veyra/api/chat/conversations"), firstToken).status, 200);
        QCOMPARE(
            call("GET", QStringLiteral("/veyra/api/chat/conversations"), secondToken).status, 403);
        // The phone's rejection reaches the other one's request; it stays locked.
        QCOMPARE(resolve(secondAsks, false, phoneToken).status, 200);
        QVERIFY(isLocked(second));
    }

    // A device registered after a lock may neither free the locked device nor answer its request.
    void deviceRegisteredSinceCannotAnswer()
    {
        QString desktop;
        QString phone;
        const QByteArray desktopToken = signIn(test::kAlice, "pc-1", &desktop);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1", &phone, "mobile");
        QCOMPARE(device(desktop, "lock", phoneToken, "{}").status, 200);
        const QString asked = askUnlock(desktop, desktopToken);
        QString later;
        // pc-3 joins after both the lock and the request exist.
        const QByteArray laterToken = signIn(test::kAlice, "pc-3", &later);
        QCOMPARE(resolve(asked, false, laterToken).status, 403);
        QCOMPARE(resolve(asked, true, laterToken).status, 403);
        QVERIFY(isLocked(desktop));
        // The phone, present when the lock was made, can still reject the same request.
        QCOMPARE(resolve(asked, false, phoneToken).status, 200);
    }

    // A note goes up to what the locked device's field takes: 100 characters as the user counts
    // them, and no more UTF-16 units than a line edit holds.
    void unlockNotesKeepTheFieldsBound_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("status");
        const QString emoji = QStringLiteral("😀");
        // Each of these letters is one UTF-16 unit, so 100 letters are 100 units.
        QTest::newRow("100 letters") << QString(100, u'留') << 200;
        QTest::newRow("101 letters") << QString(101, u'留') << 422;
        // Each emoji is a surrogate pair, so 100 emoji are 200 units yet still accepted: the limit
        // counts characters, not units.
        QTest::newRow("100 emoji of two units each") << emoji.repeated(100) << 200;
        QTest::newRow("101 emoji") << emoji.repeated(101) << 422;
        // One letter with 1000 combining accents counts as a single character of 1001 units and is
        // accepted.
        QTest::newRow("one character of many marks")
            << QStringLiteral("a") + QString(1000, QChar(0x0301)) << 200;
        // Still one character, but 40001 units are more than the field holds, so it is refused.
        QTest::newRow("one character of more units than the field holds")
            << QStringLiteral("a") + QString(40000, QChar(0x0301)) << 422;
        // Far beyond both limits at once.
        QTest::newRow("2,000,000 letters") << QString(2'000'000, u'x') << 422;
    }
    void unlockNotesKeepTheFieldsBound()
    {
        QFETCH(QString, note);
        QFETCH(int, status);
        QString desktop;
        QString phone;
        const QByteArray desktopToken = signIn(test::kAlice, "pc-1", &desktop);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1", &phone, "mobile");
        QCOMPARE(device(desktop, "lock", phoneToken, "{}").status, 200);
        // The note is sent as UTF-8 inside a JSON object under the key note.
        const QByteArray body
            = QByteArray::fromStdString(Json { { "note", note.toStdString() } }.dump());
        // The desktop asks for its own unlock, which a locked device may do, so only the note
        // decides the status.
        const LockAnswer asked = device(desktop, "unlock-request", desktopToken, body);
        QCOMPARE(asked.status, status);
        const QList<const DevUnlockRequest *> open
            = state().unlockRequests().openFor(QString::fromUtf8(test::kAlice.id), QString());
        // An accepted note opens exactly one request; a refused one must leave none open.
        QCOMPARE(open.size(), status == 200 ? 1 : 0);
        if (status != 200)
            QCOMPARE(asked.detail, QStringLiteral("留言过长"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDeviceLock)
#include "tst_device_lock.moc"
