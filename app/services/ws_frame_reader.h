#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
//
// Events are taken one at a time, so that whoever reads acts on each before the next is read:
// bytes that complete a million pings cost no more memory than one. Besides the bytes given and
// not yet read, the reader holds only the frame it is inside: a control frame of at most 125
// bytes, or the payload of the message being joined, which goes into the message as it arrives.
class WsFrameReader
{
public:
    explicit WsFrameReader(quint64 messageLimit);

    // Adds bytes that arrived; ignored after a close or a failure. Give more when next() answers
    // none, so that what is held stays within what one call gives.
    void append(QByteArrayView bytes);
    // The next event that the bytes given so far complete; none when more bytes are needed, and
    // after a close or a failure.
    std::optional<WsFrameEvent> next();
    // The bytes given and not yet read, and the message being joined.
    qsizetype heldBytes() const { return m_unread.size() - m_start + m_message.size(); }

private:
    struct Header
    {
        bool final = false;
        int opcode = 0;
        qsizetype size = 0; // of the header
        quint64 payload = 0;
    };

    qsizetype available() const { return m_unread.size() - m_start; }
    // The header at the start of the unread bytes; none while it is incomplete or when it failed
    // the connection (then `failure` holds why).
    std::optional<Header> header(std::optional<WsFrameEvent> &failure);
    WsFrameEvent takeClose(QByteArrayView payload);
    WsFrameEvent completeMessage();
    WsFrameEvent fail(int code, const QString &why);
    void stop();

    quint64 m_limit;
    QByteArray m_unread;
    qsizetype m_start = 0; // where the unread bytes begin in m_unread
    bool m_inMessage = false;
    bool m_textMessage = false;
    QByteArray m_message;
    bool m_inPayload = false; // inside a data frame's payload
    bool m_finalFrame = false; // of that data frame
    quint64 m_payloadLeft = 0;
    bool m_stopped = false;
};

} // namespace veyra
