/*
 * Tests the device endpoints of ApiService against an in-process dev server, checking both the
 * HTTP request each client call builds and the frames the server pushes to the account. Before
 * every test function, and before every row of a data-driven one, init builds a fresh
 * DevServerFixture and signs in two clients as kAlice, one on her desktop and one on her phone, so
 * no test sees another's changes. The calls table checks request shape and answer row by row
 * through checkCallRow. The remaining tests chain calls from both clients and read the server's
 * per-account frame record and live sockets. The helpers in the anonymous namespace flatten
 * devices and frames into one-line strings, so a whole answer is compared with a single QCOMPARE.
 */
#include "api_call_test.h"
#include "models/device_model.h"
#include "support/suite.h"

#include <QWebSocket>

#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

// Seed devices of alice: her phone and her desktop.
const QString kPhone = QStringLiteral("d9001");
const QString kDesktop = QStringLiteral("d9002");
// The install ids passed at sign-in decide which seeded device a client becomes; init checks that
// they map to kPhone and kDesktop.
const QString kPhoneInstall = QStringLiteral("alice-phone-7f3a");
const QString kDesktopInstall = QStringLiteral("alice-desktop-51c2");

// Formats a device as "id type name" plus optional comma-joined flags in the fixed order current,
// muted, locked:reason. For example, the locked current desktop gives "d9002 desktop test-device
// current,locked:手机端锁定". A lock without a reason still gives "locked:".
QString deviceLine(const DeviceModel &d)
{
    QStringList flags;
    if (d.isCurrent)
        flags.append(QStringLiteral("current"));
    if (d.isMuted)
        flags.append(QStringLiteral("muted"));
    if (d.isLocked)
        flags.append(QStringLiteral("locked:") + d.lockReason.value_or(QString()));
    return d.id + QLatin1Char(' ') + d.deviceType + QLatin1Char(' ') + d.displayName
        + (flags.isEmpty() ? QString() : QLatin1Char(' ') + flags.join(QLatin1Char(',')));
}

// Keeps the array's own order, so expected strings also pin the order in which the server lists
// devices; an empty array gives an empty string.
QString deviceList(const Json &list)
{
    QStringList lines;
    for (const Json &item : list)
        lines.append(deviceLine(DeviceModel::fromJson(item)));
    return lines.join(QStringLiteral(" | "));
}

// For answers whose data is the device object itself rather than one wrapped under a "device" key.
// It reads data without checking, so it is only used in rows expecting status 200.
QString answerDevice(const ApiResponse &r)
{
    return deviceLine(DeviceModel::fromJson(*r.data));
}

// Reduces each frame to its type, followed by ":device_id" when the frame carries one. For
// example, a lock frame and a list-change frame give "device_locked:d9002 devices_changed".
QString frameTypes(const QList<Json> &frames)
{
    QStringList types;
    for (const Json &frame : frames) {
        QString line = json::toQString(frame.at("type"));
        if (frame.contains("device_id"))
            line += QLatin1Char(':') + json::toQString(frame.at("device_id"));
        types.append(line);
    }
    return types.join(QLatin1Char(' '));
}

} // namespace

class TestApiDevices : public QObject
{
    Q_OBJECT

private:
    // Owns the dev server that both clients talk to. It must outlive them, which is why cleanup
    // resets it last.
    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<ApiService> m_desktop; // alice on her desktop
    std::unique_ptr<ApiService> m_phone; // alice on her phone

    devserver::DevServer &server() { return m_fixture->server(); }
    // Reads the server's record for kAlice's id on every call, so calling it again after more
    // requests also shows the frames they pushed.
    QList<Json> frames() { return server().pushedFrames(QString::fromUtf8(kAlice.id)); }

private Q_SLOTS:
    // The desktop signs in with signIn's default device type and the phone passes "mobile". The
    // two QCOMPAREs make sure each install id landed on its seeded device before any test relies
    // on kDesktop or kPhone.
    void init()
    {
        m_fixture = std::make_unique<DevServerFixture>();
        m_desktop = std::make_unique<ApiService>();
        m_phone = std::make_unique<ApiService>();
        QCOMPARE(signIn(*m_desktop, kAlice, kDesktopInstall), kDesktop);
        QCOMPARE(signIn(*m_phone, kAlice, kPhoneInstall, QStringLiteral("mobile")), kPhone);
    }

    // Clients go first, then the fixture, so no client still refers to a destroyed server.
    void cleanup()
    {
        m_desktop.reset();
        m_phone.reset();
        m_fixture.reset();
    }

    // Each row gives a call, the expected method, path, query list, body bytes, status and a
    // summary of the answer. Every row runs as the desktop client, so d9002 is the current device
    // throughout. `none` summarises error rows by the error text alone.
    void calls_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/devices");
        const AnswerSummary none = [](const ApiResponse &r) { return errorOf(r); };

        // The install id equals kDesktopInstall, so the server keeps d9002 and the answer has no
        // access_token, which the summary reports as "same tokens". The body carries a device_type
        // and platform that the call does not take as arguments.
        QTest::newRow("register again keeps the device and its tokens")
            << ApiCall([](ApiService &a) {
                   return a.registerDevice(QStringLiteral("1.0.40"), QStringLiteral("LIN-PC"),
                       QStringLiteral("alice-desktop-51c2"));
               })
            << QByteArray("POST") << api + "/register" << QStringList()
            << QByteArray(R"({"install_id":"alice-desktop-51c2","device_type":"desktop",)"
                          R"("device_name":"LIN-PC","platform":"windows","app_version":"1.0.40"})")
            << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       const DeviceModel device = DeviceModel::fromJson(r.data->at("device"));
                       return json::toQString(r.data->at("device_id")) + QLatin1Char(' ')
                           + device.platform.value_or(QString()) + QLatin1Char(' ')
                           + device.appVersion.value_or(QString())
                           + (r.data->contains("access_token") ? " new tokens" : " same tokens");
                   },
                   "d9002 windows 1.0.40 same tokens");
        // An unknown install id creates a new device that the answer marks current, with both
        // tokens as strings. The non-ASCII name is sent unescaped.
        QTest::newRow("register a new install issues tokens for it")
            << ApiCall([](ApiService &a) {
                   return a.registerDevice(
                       QStringLiteral("1.0.40"), QStringLiteral("我的电脑"), QStringLiteral("i-2"));
               })
            << QByteArray("POST") << api + "/register" << QStringList()
            << QByteArray(
                   R"({"install_id":"i-2","device_type":"desktop",)"
                   R"("device_name":"我的电脑","platform":"windows","app_version":"1.0.40"})")
            << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       const DeviceModel device = DeviceModel::fromJson(r.data->at("device"));
                       return device.deviceType + QLatin1Char(' ') + device.displayName
                           + (device.isCurrent ? " current" : "")
                           + (r.data->at("access_token").is_string()
                                       && r.data->at("refresh_token").is_string()
                                   ? " new tokens"
                                   : " same tokens");
                   },
                   "desktop 我的电脑 current new tokens");
        // The summary expects other_devices to leave out the calling device, so only d9001 appears
        // after the slash, and no unlock requests are pending.
        QTest::newRow("self")
            << ApiCall([](ApiService &a) { return a.getSelfDevice(); }) << QByteArray("GET")
            << api + "/self" << QStringList() << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       return deviceLine(DeviceModel::fromJson(r.data->at("device"))) + " / "
                           + deviceList(r.data->at("other_devices")) + " / "
                           + QString::number(r.data->at("pending_unlock_requests").size());
                   },
                   "d9002 desktop test-device current / d9001 mobile test-device / 0");
        // The expected string pins the server's order, d9001 before d9002, while current_device_id
        // and the current flag both point at the caller.
        QTest::newRow("list")
            << ApiCall([](ApiService &a) { return a.listDevices(); }) << QByteArray("GET") << api
            << QStringList() << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       return json::toQString(r.data->at("current_device_id")) + " / "
                           + deviceList(r.data->at("devices")) + " / "
                           + QString::number(r.data->at("unlock_requests").size());
                   },
                   "d9002 / d9001 mobile test-device | d9002 desktop test-device current / 0");
        // Renaming another device of the same account is allowed; answerDevice reads the renamed
        // device from the top level of data.
        QTest::newRow("rename") << ApiCall([](ApiService &a) {
            return a.renameDevice(QStringLiteral("d9001"), QStringLiteral("小雨的新手机"));
        }) << QByteArray("PATCH")
                                << api + "/d9001" << QStringList()
                                << QByteArray(R"({"device_name":"小雨的新手机"})") << 200
                                << summaryIs(answerDevice, "d9001 mobile 小雨的新手机");
        // The two spaces go out unchanged, so any blank check happens on the server, and the 422
        // text comes back through errorOf as it is.
        QTest::newRow("rename to blank is refused with the server's text")
            << ApiCall([](ApiService &a) {
                   return a.renameDevice(QStringLiteral("d9001"), QStringLiteral("  "));
               })
            << QByteArray("PATCH") << api + "/d9001" << QStringList()
            << QByteArray(R"({"device_name":"  "})") << 422
            << summaryIs(none, "设备名称须为1到64个字符");
        // The arguments are (all devices, device id, muted): false, "d9001", true becomes muted
        // true for one device. The answer lists the affected ids.
        QTest::newRow("mute one device")
            << ApiCall([](ApiService &a) {
                   return a.setDeviceMute(false, QStringLiteral("d9001"), true);
               })
            << QByteArray("POST") << api + "/mute" << QStringList()
            << QByteArray(R"({"muted":true,"device_id":"d9001","all_devices":false})") << 200
            << summaryIs(
                   [](const ApiResponse &r) { return QString::fromUtf8(json::dump(*r.data)); },
                   R"({"muted":true,"device_ids":["d9001"]})");
        // With std::nullopt the device_id key is left out entirely rather than sent as null, and
        // the answer lists every device of the account.
        QTest::newRow("unmute all devices sends no device id")
            << ApiCall([](ApiService &a) { return a.setDeviceMute(true, std::nullopt, false); })
            << QByteArray("POST") << api + "/mute" << QStringList()
            << QByteArray(R"({"muted":false,"all_devices":true})") << 200
            << summaryIs(
                   [](const ApiResponse &r) { return QString::fromUtf8(json::dump(*r.data)); },
                   R"({"muted":false,"device_ids":["d9001","d9002"]})");
        // lockDevice takes only an id and supplies the reason itself. Here the desktop locks
        // itself, so the answer shows it both current and locked.
        QTest::newRow("lock sends the fixed reason")
            << ApiCall([](ApiService &a) { return a.lockDevice(QStringLiteral("d9002")); })
            << QByteArray("POST") << api + "/d9002/lock" << QStringList()
            << QByteArray(R"({"reason":"手机端锁定"})") << 200
            << summaryIs(answerDevice, "d9002 desktop test-device current,locked:手机端锁定");
        // The expected body is an empty QByteArray, distinct from the "{}" sent by the
        // unlock-request row below.
        QTest::newRow("unlock sends no body")
            << ApiCall([](ApiService &a) { return a.unlockDevice(QStringLiteral("d9001")); })
            << QByteArray("POST") << api + "/d9001/unlock" << QStringList() << QByteArray() << 200
            << summaryIs(answerDevice, "d9001 mobile test-device");
        QTest::newRow("remote sign-out sends no body")
            << ApiCall([](ApiService &a) { return a.remoteLogoutDevice(QStringLiteral("d9001")); })
            << QByteArray("POST") << api + "/d9001/logout" << QStringList() << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) { return QString::fromUtf8(json::dump(*r.data)); },
                   R"({"device_id":"d9001"})");
        // Without a note the body is still "{}". The fresh seed leaves d9002 unlocked, hence 409.
        QTest::newRow("unlock request without note sends an empty object")
            << ApiCall([](ApiService &a) {
                   return a.requestDeviceUnlock(QStringLiteral("d9002"), std::nullopt);
               })
            << QByteArray("POST") << api + "/d9002/unlock-request" << QStringList()
            << QByteArray("{}") << 409 << summaryIs(none, "设备未锁定");
        // A missing reason drops the key, leaving approve alone. The unknown request id ur404
        // yields 404 before anything else is checked.
        QTest::newRow("refusal without reason sends approve alone")
            << ApiCall([](ApiService &a) {
                   return a.resolveUnlockRequest(QStringLiteral("ur404"), false, std::nullopt);
               })
            << QByteArray("POST") << api + "/unlock-requests/ur404/resolve" << QStringList()
            << QByteArray(R"({"approve":false})") << 404 << summaryIs(none, "解锁申请不存在");
        QTest::newRow("approval with reason") << ApiCall([](ApiService &a) {
            return a.resolveUnlockRequest(QStringLiteral("ur404"), true, QStringLiteral("ok"));
        }) << QByteArray("POST") << api + "/unlock-requests/ur404/resolve"
                                              << QStringList()
                                              << QByteArray(R"({"approve":true,"reason":"ok"})")
                                              << 404 << summaryIs(none, "解锁申请不存在");
        // d9003 is not one of kAlice's devices, so the server answers 403 rather than 404.
        QTest::newRow("another account's device is refused")
            << ApiCall([](ApiService &a) { return a.lockDevice(QStringLiteral("d9003")); })
            << QByteArray("POST") << api + "/d9003/lock" << QStringList()
            << QByteArray(R"({"reason":"手机端锁定"})") << 403 << summaryIs(none, "无权操作该设备");
        // The id is percent-encoded as one segment, "../d9001" becoming "..%2Fd9001", so it cannot
        // step up the path and reach d9001; the server finds no such device.
        QTest::newRow("an id stays one path segment")
            << ApiCall([](ApiService &a) { return a.unlockDevice(QStringLiteral("../d9001")); })
            << QByteArray("POST") << api + "/..%2Fd9001/unlock" << QStringList() << QByteArray()
            << 404 << summaryIs(none, "设备不存在");
    }

    // init and cleanup wrap every row, so the lock row, for example, does not leave d9002 locked
    // for the unlock-request row.
    void calls() { checkCallRow(server(), *m_desktop); }

    // The phone acts on the desktop. The expected frames show that lock and unlock are each
    // followed by devices_changed while mute is not; frame 0 carries the fixed reason and frame 2
    // the muted value.
    void lockAndUnlockReachOnlyTheLockedDevice()
    {
        QCOMPARE(test::await(m_phone->lockDevice(kDesktop)).statusCode, 200);
        QCOMPARE(test::await(m_phone->setDeviceMute(false, kDesktop, true)).statusCode, 200);
        QCOMPARE(test::await(m_phone->unlockDevice(kDesktop)).statusCode, 200);

        QCOMPARE(frameTypes(frames()),
            QStringLiteral("device_locked:d9002 devices_changed device_muted:d9002 "
                           "device_unlocked:d9002 devices_changed"));
        QCOMPARE(QString::fromUtf8(json::dump(frames().at(0))),
            QStringLiteral(
                R"({"type":"device_locked","device_id":"d9002","reason":"手机端锁定"})"));
        QCOMPARE(QString::fromUtf8(json::dump(frames().at(2))),
            QStringLiteral(R"({"type":"device_muted","device_id":"d9002","muted":true})"));
    }

    // answerFrame is the exact JSON pushed after resolution, with the reason key present only when
    // one was given; lockedAfter is the desktop's lock state afterwards.
    void unlockRequestIsAnsweredByTheOtherDevice_data()
    {
        QTest::addColumn<bool>("approve");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<QString>("answerFrame");
        QTest::addColumn<bool>("lockedAfter");
        QTest::newRow("approved") << true << std::optional<QString>()
                                  << R"({"type":"device_unlocked","device_id":"d9002"})" << false;
        QTest::newRow("refused with reason")
            << false << std::optional<QString>(QStringLiteral("下班时间"))
            << R"({"type":"device_unlock_rejected","device_id":"d9002","reason":"下班时间"})"
            << true;
        QTest::newRow("refused without reason")
            << false << std::optional<QString>()
            << R"({"type":"device_unlock_rejected","device_id":"d9002"})" << true;
    }

    // The phone locks the desktop, the desktop asks to be unlocked, and the phone resolves the
    // request; the test then checks the pushed frames, the desktop's lock state and a second
    // resolution.
    void unlockRequestIsAnsweredByTheOtherDevice()
    {
        QFETCH(bool, approve);
        QFETCH(std::optional<QString>, reason);
        QFETCH(QString, answerFrame);
        QFETCH(bool, lockedAfter);
        QCOMPARE(test::await(m_phone->lockDevice(kDesktop)).statusCode, 200);

        const ApiResponse asked
            = test::await(m_desktop->requestDeviceUnlock(kDesktop, QStringLiteral("急用电脑")));
        QCOMPARE(asked.statusCode, 200);
        // The request frame is the latest one pushed, and it carries the full request, whose id is
        // used for resolving later.
        const Json pushed = frames().last();
        QCOMPARE(json::toQString(pushed.at("type")), QStringLiteral("unlock_request"));
        const UnlockRequestModel request = UnlockRequestModel::fromJson(pushed.at("request"));
        QCOMPARE(request.deviceId, kDesktop);
        QCOMPARE(request.deviceType, QStringLiteral("desktop"));
        QCOMPARE(request.note, QStringLiteral("急用电脑"));

        // The phone sees it pending; the asking desktop does not list its own request.
        const ApiResponse phoneSelf = test::await(m_phone->getSelfDevice());
        QCOMPARE(phoneSelf.data->at("pending_unlock_requests").size(), size_t(1));
        QCOMPARE(
            test::await(m_desktop->listDevices()).data->at("unlock_requests").size(), size_t(0));

        QCOMPARE(test::await(m_phone->resolveUnlockRequest(request.id, approve, reason)).statusCode,
            200);
        // An approval pushes one more frame after device_unlocked, so the answer sits second from
        // last; a refusal's frame is last.
        QCOMPARE(QString::fromUtf8(
                     json::dump(frames().at(approve ? frames().size() - 2 : frames().size() - 1))),
            answerFrame);
        const ApiResponse self = test::await(m_desktop->getSelfDevice());
        QCOMPARE(DeviceModel::fromJson(self.data->at("device")).isLocked, lockedAfter);

        // A request already resolved gives 409 with the server's text, whatever the new decision
        // is.
        const ApiResponse again = test::await(m_phone->resolveUnlockRequest(request.id, true, {}));
        QCOMPARE(again.statusCode, 409);
        QCOMPARE(again.error, QStringLiteral("该申请已处理"));
    }

    // Opens a real WebSocket as the desktop, then has the phone sign the desktop out, and checks
    // the close, the frames received, and that the desktop's token stops working.
    void remoteSignOutRevokesTheDeviceAndItsSocket()
    {
        const QString token = *m_desktop->accessToken();
        QWebSocket socket;
        // The socket identifies the account in the path and the token, device type and device id
        // in the query, matching the desktop client's session.
        QUrl url(QStringLiteral("wss://%1/veyra/ws/%2?token=%3&device_type=desktop&device_id=%4")
                     .arg(m_fixture->host(), QString::fromUtf8(kAlice.id), token, kDesktop));
        QStringList received;
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [&received](const QString &text) { received.append(text); });
        socket.open(url);
        QVERIFY(test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // Waiting for the server to register the socket as well as for the client state keeps the
        // online check below from racing the connection.
        QVERIFY(test::waitUntil(
            [&] { return !server().sockets(QString::fromUtf8(kAlice.id)).isEmpty(); }));

        // Online is the device whose socket is open, not every device of the account.
        QStringList online;
        // Only d9002 has a socket, so it alone should be reported online even though d9001 is
        // signed in.
        const ApiResponse devices = test::await(m_phone->listDevices());
        for (const Json &item : devices.data->at("devices")) {
            const DeviceModel device = DeviceModel::fromJson(item);
            if (device.isOnline)
                online.append(device.id);
        }
        QCOMPARE(online, QStringList { kDesktop });

        // A frame for another device does not reach this one.
        QCOMPARE(test::await(m_desktop->setDeviceMute(false, kPhone, true)).statusCode, 200);
        QCOMPARE(test::await(m_phone->remoteLogoutDevice(kDesktop)).statusCode, 200);

        QVERIFY(
            test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        // The server closes the revoked device's socket with its own close code and sends a
        // device_revoked frame first.
        QCOMPARE(int(socket.closeCode()), 4402);
        QVERIFY(received.contains(QStringLiteral(
            R"({"type":"device_revoked","device_id":"d9002","message":"你的账号在另一台设备上退出登录"})")));
        for (const QString &text : std::as_const(received))
            QVERIFY2(!text.contains(QLatin1String("device_muted")), qPrintable(text));

        // The signed-out device's token now fails with the revocation text; the phone carries on.
        const ApiResponse refused = test::await(m_desktop->listDevices());
        // The revoked desktop's token is refused with 401 and an error prefixed "DEVICE_REVOKED:".
        // The phone's list then holds only itself, still muted from the call above.
        QCOMPARE(refused.statusCode, 401);
        QVERIFY(refused.error->startsWith(QLatin1String("DEVICE_REVOKED:")));
        const ApiResponse listed = test::await(m_phone->listDevices());
        QCOMPARE(deviceList(listed.data->at("devices")),
            QStringLiteral("d9001 mobile test-device current,muted"));
    }

    // A second account signs in (its result is not checked) and tries four changes to kAlice's
    // desktop. Each must get 403, and no frame may reach kAlice's record.
    void anotherAccountCannotTouchTheDevices()
    {
        ApiService bob;
        signIn(bob, kBob, QStringLiteral("bob-pc"));
        for (const auto &call :
            std::initializer_list<ApiCall> {
                [](ApiService &a) { return a.renameDevice(QStringLiteral("d9002"), "x"); },
                [](ApiService &a) { return a.unlockDevice(QStringLiteral("d9002")); },
                [](ApiService &a) { return a.remoteLogoutDevice(QStringLiteral("d9002")); },
                [](ApiService &a) { return a.setDeviceMute(false, QStringLiteral("d9002"), true); },
            }) {
            const ApiResponse response = test::await(call(bob));
            QCOMPARE(response.statusCode, 403);
        }
        QVERIFY(frames().isEmpty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
VEYRA_TEST_GUILESS_MAIN(TestApiDevices)
#include "tst_api_devices.moc"
