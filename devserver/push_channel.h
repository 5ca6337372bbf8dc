#pragma once

#include "devserver/exchange.h"
#include "utils/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSslSocket;
class QTcpSocket;
class QWebSocket;

namespace veyra::devserver {

class DevState;
struct DevDevice;

// The server side of the push channel: the open sockets of each user, and for tests a record of
// the frames pushed to them and of the frames they sent. It answers "ping" with "pong" and hands
// every other client frame to the handler registered for its type; a frame nobody handles is
// dropped. A locked device's socket gets only the device frames that concern a locked device, and
// its own frames other than pings are refused.
//
// What a line holds of the server is bounded whoever is at the other end: an account opens at
// most kMaxLinesPerAccount lines, a line whose client leaves more than kMaxUnsentBytes unread is
// dropped, with all that waited for it, and so is one that answers none of the pings the server
// sends every kPushPingInterval (store_bounds.h) before the next.
//
// Test switches make it record frames, stay silent, close a user's sockets with a code, refuse the
// next handshakes, and send what a client has to survive: a binary frame or any text at all.
class PushChannel : public QObject
{
    Q_OBJECT

public:
    // Runs on the server's thread for each client frame of its type; `frame` is the whole decoded
    // object. A handler that throws gets the sender an "error" frame with the exception's text.
    using ClientFrameHandler = std::function<void(const QString &userId, const Json &frame)>;

    // A client sends pings, read marks and typing notices: a chat id at its bound, every
    // character escaped, takes under 1 KiB. A longer frame or message closes its socket with 1009.
    static constexpr qint64 kClientFrameLimit = 16 * 1024;
    // While a record is switched on, it keeps the latest this many frames of each user.
    static constexpr qsizetype kRecordedFrames = 1000;
    // Every install of an account keeps one line open: far more than anyone runs at once. A
    // handshake past it is refused with 429, which a client answers by trying again later, while
    // the lines already open go on; closing an older line instead would have its client reconnect
    // and close the next, round and round.
    static constexpr qsizetype kMaxLinesPerAccount = 20;
    // What may wait for one line that the system could not hand to its client, in bytes: the
    // client reads every push as it comes (each a few kilobytes, a card at most 256 KiB), so this
    // much means that it does not read, and the line is dropped, as the client drops a server
    // that does not read what it sends.
    static constexpr qint64 kMaxUnsentBytes = 1024 * 1024;

    explicit PushChannel(DevState &state, QObject *parent = nullptr);
    ~PushChannel() override;

    // Checks the opening handshake of "/veyra/ws/<user id>?token=..." that arrived over the
    // connection: none lets it through, else the answer that refuses it (401 for a missing,
    // unknown, expired or other user's token, 403 for a disabled account or a "device_id" other
    // than the token's device, 429 for an account with kMaxLinesPerAccount lines open or let
    // through). The socket belongs to the device its token was issued for.
    std::optional<DevResponse> checkHandshake(
        const DevRequest &request, QTcpSocket *connection, const QDateTime &now);
    // Takes a socket whose handshake was let through, with the connection it runs over; one that
    // finds its token no longer valid meanwhile is closed.
    void adopt(std::unique_ptr<QWebSocket> socket, QSslSocket *connection, const QDateTime &now);

    // Sends the frame to each of the user's open sockets (with a device id, only to the sockets of
    // that device), and records it while pushed frames are recorded.
    void push(const QString &userId, const Json &frame, const QString &deviceId = {});
    // Whether the device has a push socket open.
    bool isDeviceOnline(const QString &userId, const QString &deviceId) const;
    QList<Json> pushedFrames(const QString &userId) const { return m_pushed.value(userId); }
    QList<QWebSocket *> sockets(const QString &userId) const { return m_sockets.value(userId); }

    // One handler per frame type; a later registration replaces the earlier one.
    void setClientFrameHandler(const QString &type, ClientFrameHandler handler);
    // The JSON objects the user's sockets sent while client frames were recorded, pings included,
    // in the order received.
    QList<Json> clientFrames(const QString &userId) const { return m_received.value(userId); }

    // The channel's pings go out on this clock, the system's unless a test sets another.
    void setClock(Clock &clock);

    // Test switches.
    // While silent nothing goes out of its own accord: pings stay unanswered, the server sends
    // none and closes no line for not answering, pushed frames are recorded but not sent, and
    // handlers' error frames are dropped.
    void setSilent(bool silent) { m_silent = silent; }
    // Both off by default: every user can make the server push and can send frames, so a record
    // left on grows with them (up to kRecordedFrames per user). Switching one off drops its record.
    void setRecordPushed(bool record);
    void setRecordClientFrames(bool record);
    // Presence frames ("user_status" to friends, "paired_device_online" and
    // "paired_device_offline" to the account's devices) as sockets open and close. Off unless
    // switched on, so tests that count frames see only their own.
    void setAnnouncePresence(bool announce) { m_announcePresence = announce; }
    bool announcesPresence() const { return m_announcePresence; }
    bool isSilent() const { return m_silent; }
    // Starts the closing handshake with this code on each of the user's sockets, or only on those
    // opened with this "device_id".
    void closeSockets(
        const QString &userId, int code, const std::optional<QString> &deviceId = std::nullopt);
    // The next `count` handshakes on the push path are refused with this status, whatever their
    // token.
    void refuseNextHandshakes(int count, int status);
    // Sent as they are to the user's open sockets, also while silent, and recorded nowhere.
    void sendText(const QString &userId, const QString &text);
    void sendBinary(const QString &userId, const QByteArray &data);

Q_SIGNALS:
    // After a handshake was let through and its socket is open.
    void socketOpened(const QString &userId);
    // After a socket of the user opened (open true) or closed, with the "device_id" it was opened
    // with (empty when none).
    void deviceSocketChanged(const QString &userId, const QString &deviceId, bool open);

private:
    void receive(QWebSocket *socket, const QString &userId, const QString &text);
    // Sends and drops the line if its client leaves too much unread.
    void write(QWebSocket *socket, const QString &text);
    void writeBinary(QWebSocket *socket, const QByteArray &data);
    void dropIfUnread(QWebSocket *socket);
    void forget(QWebSocket *socket, const QString &userId);
    // The account's lines, those open and those let through that are not open yet.
    qsizetype linesOf(const QString &userId);
    void startPinging();
    // Closes the lines that answered nothing since the last ping, and pings the others.
    void pingLines();
    // The device of the token the socket opened with; empty for a token tied to none.
    QString socketDeviceId(const QWebSocket *socket) const;
    // The socket's device while it is locked, else none.
    const DevDevice *lockedDevice(const QWebSocket *socket) const;

    DevState &m_state;
    QHash<QString, QList<QWebSocket *>> m_sockets;
    QHash<const QWebSocket *, QString> m_socketDevices;
    QHash<const QWebSocket *, QPointer<QSslSocket>> m_connections;
    // For each account, the connections of the handshakes let through whose socket is not open
    // yet: the server writes its answer and opens the socket a turn later, so handshakes that
    // arrive together would all pass a count of the open lines alone.
    QHash<QString, QList<QPointer<QTcpSocket>>> m_opening;
    Clock *m_clock = &Clock::system();
    std::unique_ptr<ClockTimer> m_pingTimer; // while a line is open
    QSet<const QWebSocket *> m_unanswered; // pinged, and nothing heard from since
    QHash<QString, QList<Json>> m_pushed;
    QHash<QString, QList<Json>> m_received;
    QHash<QString, ClientFrameHandler> m_handlers;
    bool m_silent = false;
    bool m_recordPushed = false;
    bool m_recordReceived = false;
    bool m_announcePresence = false;
    int m_refusals = 0;
    int m_refusalStatus = 401;
};

} // namespace veyra::devserver
