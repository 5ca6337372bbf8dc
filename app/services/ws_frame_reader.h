#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// What the frames read so far completed: a message, a ping to answer, the server's close, or the
// reason the connection must be failed (with the close code to fail it with).
struct WsFrameEvent
{
    enum class Kind
    {
        Text,
        Binary,
        Ping,
        Close,
        Failure
    };

    Kind kind = Kind::Text;
    QString text {}; // a text message; the reason of a close or a failure
    QByteArray data {}; // a binary message; a ping's payload
    std::optional<int> code {}; // a close's code (none when the frame carried none); a failure's

    bool operator==(const WsFrameEvent &) const = default;
};

// Reads the frames a server sends on an open WebSocket connection (RFC 6455, no extensions) from
// its bytes as they arrive, and joins the frames of each message. The standard lets a server split
// a text message between frames anywhere, inside a character too: only the whole message has to
// be UTF-8, and that is what is checked. Anything the standard forbids fails the connection: a
// masked frame, reserved bits, an unknown opcode, a control frame that is fragmented or longer
// than 125 bytes, a continuation with nothing to continue, a close code no endpoint may send, and
// text that is not UTF-8. A frame or message over the limit fails it before its payload is held.
// After a close or a failure nothing more is read.
class WsFrameReader
{
public:
    explicit WsFrameReader(quint64 messageLimit);

    // Takes the bytes that arrived and answers what they completed, in order.
    QList<WsFrameEvent> read(QByteArrayView bytes);

private:
    struct Header
    {
        bool final = false;
        int opcode = 0;
        qsizetype size = 0; // of the header
        quint64 payload = 0;
    };

    // The header at the start of the unread bytes; none while it is incomplete or when it failed
    // the connection (then `events` holds the failure).
    std::optional<Header> header(QList<WsFrameEvent> &events);
    void take(const Header &header, QByteArrayView payload, QList<WsFrameEvent> &events);
    void takeClose(QByteArrayView payload, QList<WsFrameEvent> &events);
    void fail(int code, const QString &why, QList<WsFrameEvent> &events);

    quint64 m_limit;
    QByteArray m_unread;
    qsizetype m_start = 0; // where the unread frame begins in m_unread
    bool m_inMessage = false;
    bool m_textMessage = false;
    QByteArray m_message;
    bool m_stopped = false;
};

} // namespace veyra
