/*
 * Turns the server's bytes into WebSocket events step by step. append stores bytes, and each
 * next() call parses from the read position: it streams a data frame's payload into the message
 * being joined, and returns a control frame only once all of it is held. header() checks each
 * frame's first bytes against the message state before any payload is taken. A close or failure
 * calls stop, which drops every buffer.
 */
#include "services/ws_frame_reader.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace veyra {

namespace {

enum Opcode
{
    kContinuation = 0x0,
    kText = 0x1,
    kBinary = 0x2,
    kClose = 0x8,
    kPing = 0x9,
    kPong = 0xA
};

constexpr int kProtocolError = 1002;
constexpr int kNotUtf8 = 1007;
constexpr int kTooBig = 1009;
constexpr quint64 kControlPayloadLimit = 125;

bool isControl(int opcode)
{
    // The standard reserves opcodes 0x8 to 0xF for control frames, so bit 3 alone tells them from
    // data frames.
    return opcode & 0x8;
}

// The codes a close frame may carry: those the standard and its registry define for an endpoint
// to send, and the ranges left to libraries and applications.
bool isSendableCloseCode(int code)
{
    // Left out are 1004 to 1006, 1015 and everything from 1016 to 2999, so a close carrying 1005
    // fails the connection with 1002.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014)
        || (code >= 3000 && code <= 4999);
}

// The text of a whole message or a close reason, or none when it is not UTF-8. A message ending
// inside a character is not; a byte order mark at its start is part of the text.
std::optional<QString> utf8Text(QByteArrayView bytes)
{
    // Stateless keeps no partial character for a later call, so bytes cut inside a character count
    // as an error instead of waiting for more.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

WsFrameReader::WsFrameReader(quint64 messageLimit)
    : m_limit(messageLimit)
{ }

void WsFrameReader::append(QByteArrayView bytes)
{
    if (!m_stopped)
        m_unread.append(bytes);
}

std::optional<WsFrameEvent> WsFrameReader::next()
{
    while (!m_stopped) {
        if (m_inPayload) {
            // Takes as much of the payload as has arrived: with 100 bytes left and 40 available,
            // 40 go into the message and 60 stay owed until later calls.
            const auto taken = qsizetype(std::min(m_payloadLeft, quint64(available())));
            m_message.append(m_unread.constData() + m_start, taken);
            m_start += taken;
            m_payloadLeft -= quint64(taken);
            if (m_payloadLeft > 0)
                break;
            m_inPayload = false;
            // A non-final frame leaves the message open; the loop reads the next header, which
            // must then be a continuation.
            if (m_finalFrame)
                return completeMessage();
            continue;
        }
        std::optional<WsFrameEvent> failure;
        const std::optional<Header> next = header(failure);
        if (failure)
            return failure;
        if (!next)
            break;
        if (isControl(next->opcode)) {
            // header() answered only with a complete header, so the subtraction is never negative;
            // a control frame waits until its whole payload (at most 125 bytes) is held.
            if (quint64(available() - next->size) < next->payload)
                break;
            const QByteArrayView payload(
                m_unread.constData() + m_start + next->size, qsizetype(next->payload));
            m_start += next->size + qsizetype(next->payload);
            if (next->opcode == kPing)
                return WsFrameEvent { .kind = WsFrameEvent::Kind::Ping,
                    .data = payload.toByteArray() };
            if (next->opcode == kClose)
                return takeClose(payload);
            continue; // a pong: nothing to do
        }
        // For a data frame only the header is consumed here; its payload arrives through the
        // branch above, possibly over many calls.
        m_start += next->size;
        if (next->opcode != kContinuation) {
            m_inMessage = true;
            m_textMessage = next->opcode == kText;
        }
        m_inPayload = true;
        m_finalFrame = next->final;
        m_payloadLeft = next->payload;
    }
    // Only the start of a frame stays (a header, a control frame), so each byte moves at most
    // once more.
    m_unread.remove(0, m_start);
    m_start = 0;
    return std::nullopt;
}

std::optional<WsFrameReader::Header> WsFrameReader::header(std::optional<WsFrameEvent> &failure)
{
    const qsizetype available = this->available();
    if (available < 2)
        return std::nullopt;
    const auto *at = reinterpret_cast<const uchar *>(m_unread.constData() + m_start);
    Header header { .final = bool(at[0] & 0x80), .opcode = at[0] & 0x0F, .size = 2 };
    // These checks need only the first two bytes, so a bad frame fails even before its extended
    // length has arrived.
    if (at[0] & 0x70) {
        failure = fail(kProtocolError, QStringLiteral("reserved bits set without an extension"));
        return std::nullopt;
    }
    if (at[1] & 0x80) {
        failure = fail(kProtocolError, QStringLiteral("a masked frame from the server"));
        return std::nullopt;
    }
    switch (header.opcode) {
    case kContinuation:
        if (!m_inMessage) {
            failure
                = fail(kProtocolError, QStringLiteral("a continuation with nothing to continue"));
            return std::nullopt;
        }
        break;
    case kText:
    case kBinary:
        if (m_inMessage) {
            failure = fail(kProtocolError, QStringLiteral("a new message inside a fragmented one"));
            return std::nullopt;
        }
        break;
    case kClose:
    case kPing:
    case kPong:
        if (!header.final) {
            failure = fail(kProtocolError, QStringLiteral("a fragmented control frame"));
            return std::nullopt;
        }
        break;
    default:
        failure = fail(kProtocolError, QStringLiteral("unknown opcode %1").arg(header.opcode));
        return std::nullopt;
    }

    header.payload = at[1] & 0x7F;
    // 126 and 127 mean the length follows in 2 or 8 big-endian bytes: 0x7E, then 0x01 0x00, gives
    // 256 with a 4-byte header.
    if (header.payload == 126) {
        if (available < 4)
            return std::nullopt;
        header.payload = qFromBigEndian<quint16>(at + 2);
        header.size = 4;
    } else if (header.payload == 127) {
        if (available < 10)
            return std::nullopt;
        header.payload = qFromBigEndian<quint64>(at + 2);
        header.size = 10;
        if (header.payload >> 63) {
            failure = fail(kProtocolError, QStringLiteral("a payload length with its top bit set"));
            return std::nullopt;
        }
    }
    if (isControl(header.opcode) && header.payload > kControlPayloadLimit) {
        failure = fail(kProtocolError, QStringLiteral("a control frame longer than 125 bytes"));
        return std::nullopt;
    }
    // Compares against the room left in the message. Each accepted frame passed this test, so the
    // joined size never exceeds the limit and the subtraction cannot wrap. With a limit of 1000
    // and 900 joined, a 200-byte frame fails with 1009 before its payload is read.
    if (!isControl(header.opcode) && header.payload > m_limit - quint64(m_message.size())) {
        failure = fail(kTooBig, QStringLiteral("a message over the limit"));
        return std::nullopt;
    }
    return header;
}

WsFrameEvent WsFrameReader::completeMessage()
{
    m_inMessage = false;
    // Empties the joined buffer; with m_inMessage cleared, the next text or binary frame may open
    // a new message.
    const QByteArray message = std::exchange(m_message, {});
    if (!m_textMessage)
        return { .kind = WsFrameEvent::Kind::Binary, .data = message };
    std::optional<QString> text = utf8Text(message);
    if (!text)
        return fail(kNotUtf8, QStringLiteral("a text message that is not UTF-8"));
    return { .kind = WsFrameEvent::Kind::Text, .text = std::move(*text) };
}

WsFrameEvent WsFrameReader::takeClose(QByteArrayView payload)
{
    WsFrameEvent close { .kind = WsFrameEvent::Kind::Close };
    // A code needs two bytes, so one byte is invalid; an empty payload is a close without a code,
    // which leaves code unset.
    if (payload.size() == 1)
        return fail(kProtocolError, QStringLiteral("a close frame of one byte"));
    if (payload.size() >= 2) {
        const int code = qFromBigEndian<quint16>(payload.data());
        if (!isSendableCloseCode(code))
            return fail(
                kProtocolError, QStringLiteral("close code %1, which no endpoint sends").arg(code));
        const std::optional<QString> reason = utf8Text(payload.sliced(2));
        if (!reason)
            return fail(kNotUtf8, QStringLiteral("a close reason that is not UTF-8"));
        close.code = code;
        close.text = *reason;
    }
    // The payload view points into the unread buffer, so the code and reason are read before
    // stop() releases it.
    stop();
    return close;
}

WsFrameEvent WsFrameReader::fail(int code, const QString &why)
{
    // Stopping first makes every later next() answer none and append ignore its bytes; the event
    // carries the close code, such as 1002, to fail the connection with.
    stop();
    return { .kind = WsFrameEvent::Kind::Failure, .text = why, .code = code };
}

void WsFrameReader::stop()
{
    m_stopped = true;
    m_unread = {};
    m_start = 0;
    m_message = {};
}

} // namespace veyra
