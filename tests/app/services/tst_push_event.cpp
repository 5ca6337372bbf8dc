/*
 * Checks how decodePushEvent turns a WebSocket event, a type plus optional JSON data, into a
 * PushEvent record, and when it drops the frame instead. A local describe() renders each record as
 * one line, quoting text fields and printing - for absent optionals, so each table row states the
 * whole decoded record as one string. frames() parses a server frame, takes its type from the
 * "type" field and decodes it under a debug-log capture. It then requires either the expected line
 * and no decoder report, or no event and exactly one report naming the type and the bad field.
 * channelEvents() covers the connection's own events, built from a type and optional small data.
 */
#include "services/push_event.h"
#include "support/suite.h"
#include "utils/debug_log.h"

#include <QTest>

using namespace veyra;

namespace {

// Quotes a present value so an empty text shows as "" and stays distinct from an absent one, which
// prints as a bare -.
QString text(const std::optional<QString> &value)
{
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("-");
}

// Prints a present number in decimal, or - when absent, so every optional numeric field has a
// visible placeholder as text() gives for texts.
QString number(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// One line per record, its fields in order.
QString describe(const PushEvent &event)
{
    // Dispatches on the record's alternative through PushVisitor, one lambda per record kind; each
    // returns the kind's label followed by its fields in the order the table rows spell them.
    return std::visit(
        PushVisitor {
            [](const push::Connected &) { return QStringLiteral("connected"); },
            [](const push::Reconnecting &) { return QStringLiteral("reconnecting"); },
            [](const push::Disconnected &) { return QStringLiteral("disconnected"); },
            [](const push::AuthFailed &e) {
                return QStringLiteral("authFailed ") + text(e.message);
            },
            [](const push::Pong &) { return QStringLiteral("pong"); },
            [](const push::Reconnected &) { return QStringLiteral("reconnected"); },
            [](const push::NewMessage &e) {
                // A new_message frame with no "message" map still decodes, to a record without a
                // message, rather than being dropped; the row "new message without message"
                // expects this.
                if (!e.message)
                    return QStringLiteral("newMessage none");
                const MessageModel &m = *e.message;
                // The multi-argument arg() fills %1 to %6 in one pass, so a content text that
                // itself holds %1 is not substituted again. Sender and content are optional and go
                // through text(); id, chat id and content type print bare.
                return QStringLiteral("newMessage %1 %2 %3 %4 %5 size=%6")
                    .arg(m.id, m.chatId, text(m.senderId), m.contentType, text(m.content),
                        number(e.mediaSize));
            },
            [](const push::Recalled &e) {
                // Both ids are optional here: a bare recalled frame reads as "recalled - -"
                // instead of being dropped.
                return QStringLiteral("recalled %1 %2").arg(text(e.chatId), text(e.messageId));
            },
            [](const push::Typing &e) {
                // The nickname is a plain text quoted by the pattern, so a frame without one reads
                // as "" rather than -.
                return QStringLiteral("typing %1 %2 \"%3\"").arg(e.chatId, e.userId, e.nickname);
            },
            [](const push::OnlineStatus &e) {
                return QStringLiteral("online %1 %2").arg(e.userId, e.online ? "yes" : "no");
            },
            [](const push::ReadReceipt &e) {
                // The chat id is required by the decoder but the reader is optional, hence text()
                // only on the second field.
                return QStringLiteral("readReceipt %1 %2").arg(e.chatId, text(e.userId));
            },
            [](const push::ServerError &e) { return QStringLiteral("error ") + text(e.detail); },
            [](const push::ChatRemoved &e) { return QStringLiteral("chatRemoved ") + e.chatId; },
            [](const push::GroupInfoUpdated &e) {
                // Name and announcement are each optional: absent prints -, while an announcement
                // set to JSON null reads as an empty text and prints "".
                return QStringLiteral("groupInfo %1 %2 %3")
                    .arg(e.chatId, text(e.name), text(e.announcement));
            },
            [](const push::PairedDeviceOnline &e) {
                // Device types are joined with | inside brackets, so an empty list shows as [].
                return QStringLiteral("pairedOnline %1 [%2]")
                    .arg(e.userId, e.deviceTypes.join(QLatin1Char('|')));
            },
            [](const push::PairedDeviceOffline &e) {
                return QStringLiteral("pairedOffline ") + e.userId;
            },
            [](const push::DeviceLocked &e) { return QStringLiteral("locked ") + text(e.reason); },
            [](const push::DeviceUnlocked &) { return QStringLiteral("unlocked"); },
            [](const push::DeviceUnlockRejected &e) {
                return QStringLiteral("unlockRejected ") + text(e.reason);
            },
            [](const push::DeviceRevoked &e) {
                return QStringLiteral("revoked ") + text(e.message);
            },
            [](const push::UnlockRequest &e) {
                // Only the note is optional; the request id and device name print bare.
                return QStringLiteral("unlockRequest %1 %2 %3")
                    .arg(e.request.id, e.request.deviceName, text(e.request.note));
            },
            [](const push::DeviceMuted &) { return QStringLiteral("muted"); },
            [](const push::DevicesChanged &) { return QStringLiteral("devicesChanged"); },
            [](const push::FriendRequest &e) {
                // The three ids are plain texts quoted by the pattern, so ids missing from the
                // frame show as ""; only the nickname can be absent.
                return QStringLiteral("friendRequest \"%1\" \"%2\" \"%3\" %4")
                    .arg(e.requestId, e.from, e.to, text(e.nickname));
            },
            [](const push::FriendAccepted &e) {
                return QStringLiteral("friendAccepted \"%1\" \"%2\" %3")
                    .arg(e.requestId, e.from, text(e.nickname));
            },
            [](const push::FriendDeleted &) { return QStringLiteral("friendDeleted"); },
            [](const push::Refused &e) { return QStringLiteral("refused %1").arg(e.status); },
        },
        event);
}

} // namespace

// How each frame the server pushes is read, and which frames cannot be read.
class TestPushEvent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a raw frame, the describe() line it must read as, and, for frames that must
    // be dropped, a text the single decoder report has to contain.
    void frames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("read"); // empty: dropped
        QTest::addColumn<QString>("problem"); // what the report names
        const auto row
            = [](const char *name, const char *frame, const char *read, const char *problem = "") {
                  // Rows naming no problem default it to empty, which any report contains; the
                  // problem matters only when read is empty.
                  QTest::newRow(name)
                      << QByteArray(frame) << QString::fromUtf8(read) << QString::fromUtf8(problem);
              };
        // Messages.
        row("new message",
            R"({"type":"new_message","message":{"id":"m1","chat_id":"g1","sender_id":"u2","content_type":"video","content":"v","media_size":2048}})",
            R"(newMessage m1 g1 "u2" video "v" size=2048)");
        // The media size is also looked for under file_size here, and under size and size_bytes
        // below. A numeric text such as "77" reads as the number 77; absent sender and content
        // print -, and the content type reads as text when the frame gives none.
        row("media size as text",
            R"({"type":"new_message","message":{"id":"m1","chat_id":"g1","file_size":"77"}})",
            R"(newMessage m1 g1 - text - size=77)");
        // A fractional size is truncated, not rounded: 12.7 reads as 12.
        row("media size as a fraction",
            R"({"type":"new_message","message":{"id":"m1","chat_id":"g1","size":12.7}})",
            "newMessage m1 g1 - text - size=12");
        // An unreadable size only empties that field (size=-); the message itself is kept.
        row("media size not a number",
            R"({"type":"new_message","message":{"id":"m1","chat_id":"g1","size_bytes":"big"}})",
            "newMessage m1 g1 - text - size=-");
        row("new message without message", R"({"type":"new_message","chat_id":"g1"})",
            "newMessage none");
        // By contrast a wrong type on the message map or on one of its texts drops the whole
        // frame, and the report names the offending key.
        row("message that is not a map", R"({"type":"new_message","message":"m6"})", "",
            "\"message\"");
        row("message with a numeric text",
            R"({"type":"new_message","message":{"id":"m1","chat_id":"g1","content":5}})", "",
            "\"content\"");
        row("recalled", R"({"type":"recalled","chat_id":"g1","message_id":"m3"})",
            R"(recalled "g1" "m3")");
        row("recalled without ids", R"({"type":"recalled"})", "recalled - -");
        // A numeric message id drops the frame although both ids may be absent: a missing field
        // and a mistyped one are treated differently.
        row("recalled with a numeric id", R"({"type":"recalled","chat_id":"g1","message_id":3})",
            "", "\"message_id\"");
        row("read receipt", R"({"type":"read_receipt","chat_id":"g1","user_id":"u2"})",
            R"(readReceipt g1 "u2")");
        row("read receipt without reader", R"({"type":"read_receipt","chat_id":"g1"})",
            "readReceipt g1 -");
        // A missing required field is reported as no "key", a mistyped one by the quoted key
        // alone.
        row("read receipt without chat", R"({"type":"read_receipt","user_id":"u2"})", "",
            "no \"chat_id\"");
        // Typing and presence.
        row("typing", R"({"type":"typing","chat_id":"g1","user_id":"u2","nickname":"Bob"})",
            R"(typing g1 u2 "Bob")");
        row("typing without nickname", R"({"type":"typing","chat_id":"g1","user_id":"u2"})",
            R"(typing g1 u2 "")");
        row("typing without user", R"({"type":"typing","chat_id":"g1"})", "", "no \"user_id\"");
        row("typing with a numeric chat", R"({"type":"typing","chat_id":5,"user_id":"u2"})", "",
            "\"chat_id\"");
        // online must be a JSON boolean; the text "yes" is refused, and a missing flag drops the
        // frame as well.
        row("online", R"({"type":"user_status","user_id":"u2","online":false})", "online u2 no");
        row("online as text", R"({"type":"user_status","user_id":"u2","online":"yes"})", "",
            "\"online\"");
        row("online without flag", R"({"type":"user_status","user_id":"u2"})", "", "no \"online\"");
        row("error", R"({"type":"error","detail":"bad frame"})", R"(error "bad frame")");
        row("pong", R"({"type":"pong"})", "pong");
        // Chats.
        row("chat removed", R"({"type":"chat_removed","chat_id":"g1","reason":"kicked"})",
            "chatRemoved g1");
        row("chat removed without chat", R"({"type":"chat_removed"})", "", "no \"chat_id\"");
        row("group renamed", R"({"type":"group_info_updated","chat_id":"g1","name":"新"})",
            R"(groupInfo g1 "新" -)");
        row("announcement cleared by null",
            R"({"type":"group_info_updated","chat_id":"g1","announcement":null})",
            R"(groupInfo g1 - "")");
        row("announcement set",
            R"({"type":"group_info_updated","chat_id":"g1","announcement":"hi"})",
            R"(groupInfo g1 - "hi")");
        row("announcement not a text",
            R"({"type":"group_info_updated","chat_id":"g1","announcement":1})", "",
            "\"announcement\"");
        // Devices.
        row("phone online",
            R"({"type":"paired_device_online","user_id":"u1","device_types":["desktop",null,3,{"a":1},"mobile"]})",
            R"(pairedOnline u1 [desktop|3|{"a":1}|mobile])");
        // A device_types value that is not a list gives an empty list, not a dropped frame. In the
        // row above, null entries are skipped, a number keeps its digits and an object its compact
        // JSON text.
        row("device types not a list",
            R"({"type":"paired_device_online","user_id":"u1","device_types":"mobile"})",
            "pairedOnline u1 []");
        row("phone online without user", R"({"type":"paired_device_online"})", "",
            "no \"user_id\"");
        row("phone offline", R"({"type":"paired_device_offline","user_id":"u1"})",
            "pairedOffline u1");
        row("locked", R"({"type":"device_locked","device_id":"d1","reason":"手机端锁定"})",
            R"(locked "手机端锁定")");
        // A reason given as a list drops the frame, though a missing reason, as in unlockRejected
        // -, does not.
        row("locked with a reason list", R"({"type":"device_locked","reason":["x"]})", "",
            "\"reason\"");
        row("unlocked", R"({"type":"device_unlocked","device_id":"d1"})", "unlocked");
        row("unlock refused", R"({"type":"device_unlock_rejected"})", "unlockRejected -");
        row("revoked", R"({"type":"device_revoked","message":"已退出"})", R"(revoked "已退出")");
        row("unlock request",
            R"({"type":"unlock_request","request":{"id":"r9","device_name":"Office","note":"开会"}})",
            R"(unlockRequest r9 Office "开会")");
        // The unlock request must be a map; a bare id text drops the frame.
        row("unlock request that is not a map", R"({"type":"unlock_request","request":"r9"})", "",
            "\"request\"");
        row("unlock request with a numeric note",
            R"({"type":"unlock_request","request":{"id":"r9","note":5}})", "", "\"note\"");
        row("muted", R"({"type":"device_muted","device_id":"d1","muted":true})", "muted");
        row("devices changed", R"({"type":"devices_changed"})", "devicesChanged");
        // Friends.
        row("friend request",
            R"({"type":"friend_request","request_id":"fr1","from":"u7","to":"u1","from_nickname":" Dan "})",
            R"(friendRequest "fr1" "u7" "u1" "Dan")");
        // Nicknames are trimmed (" Dan " reads as Dan) and blank ones are skipped, so a blank
        // nickname falls through to requester.nickname. If every candidate is blank or not a text,
        // as in the next row, the nickname is absent rather than the frame dropped.
        row("friend request named by its requester",
            R"({"type":"friend_request","nickname":"  ","requester":{"nickname":"Eve"}})",
            R"(friendRequest "" "" "" "Eve")");
        row("friend request with blank names",
            R"({"type":"friend_request","from_nickname":" ","sender_nickname":"","requester":{"nickname":5}})",
            R"(friendRequest "" "" "" -)");
        // The request id, unlike the nicknames, must be a text when present.
        row("friend request with a numeric id", R"({"type":"friend_request","request_id":5})", "",
            "\"request_id\"");
        row("friend accepted",
            R"({"type":"friend_accepted","request_id":"fr1","from":"u2","nickname":"Bob"})",
            R"(friendAccepted "fr1" "u2" "Bob")");
        row("friend deleted", R"({"type":"friend_deleted","from":"u2"})", "friendDeleted");
    }
    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, read);
        QFETCH(QString, problem);
        // The frames are checked as JSON first, so a failure below concerns the decoder and not
        // the table.
        const std::optional<Json> decoded = json::parse(frame);
        QVERIFY(decoded);
        // The event type comes from the frame's own "type" field; every row uses a type this
        // lookup knows.
        const std::optional<WsEventType> type
            = wsEventTypeOfFrame(json::toQString(decoded->at("type")));
        QVERIFY(type);
        // The capture is opened just before decoding so the decoder's report lands in it.
        DebugLogCapture log;

        const std::optional<PushEvent> event = decodePushEvent(WsEvent(*type, *decoded));

        // A dropped frame compares as an empty string, matching rows whose read column is empty.
        QCOMPARE(event ? describe(*event) : QString(), read);
        const QStringList reports = log.lines().filter(QStringLiteral("WebSocket.decodeEvent"));
        if (read.isEmpty()) {
            // Exactly one report per dropped frame, naming both the event type and the problem
            // text.
            QCOMPARE(reports.size(), 1);
            QVERIFY2(reports.first().contains(wsEventTypeName(*type))
                    && reports.first().contains(problem),
                qPrintable(reports.first()));
        } else {
            // A readable frame must produce no report, even when optional fields were missing or
            // unreadable, as in the size=- row.
            QCOMPARE(reports, QStringList());
        }
    }

    // The channel's own events carry no frame, or a small one of the channel's making.
    void channelEvents()
    {
        // Channel events are built from a type and optional data directly, with no frame parsing
        // or type lookup.
        const auto read = [](WsEventType type, std::optional<Json> data = std::nullopt) {
            const std::optional<PushEvent> event = decodePushEvent(WsEvent(type, std::move(data)));
            return event ? describe(*event) : QString();
        };
        QCOMPARE(read(WsEventType::connected), QStringLiteral("connected"));
        QCOMPARE(read(WsEventType::reconnecting), QStringLiteral("reconnecting"));
        QCOMPARE(read(WsEventType::disconnected), QStringLiteral("disconnected"));
        QCOMPARE(read(WsEventType::reconnected), QStringLiteral("reconnected"));
        // authFailed without data still decodes, with its message absent.
        QCOMPARE(read(WsEventType::authFailed), QStringLiteral("authFailed -"));
        QCOMPARE(read(WsEventType::authFailed, Json { { "message", "登录已失效" } }),
            QStringLiteral("authFailed \"登录已失效\""));
        // The refused status is an integer and prints as is.
        QCOMPARE(
            read(WsEventType::refused, Json { { "status", 429 } }), QStringLiteral("refused 429"));
        // A null device_id is tolerated; only the message is kept.
        QCOMPARE(read(WsEventType::deviceRevoked,
                     Json { { "device_id", nullptr }, { "message", "已在另一台设备退出" } }),
            QStringLiteral("revoked \"已在另一台设备退出\""));
        // Data that is not a map reads as an empty frame.
        QCOMPARE(read(WsEventType::deviceUnlockRejected, Json::array()),
            QStringLiteral("unlockRejected -"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestPushEvent)
#include "tst_push_event.moc"
