#include "services/ws_frame_reader.h"

#include <QStringDecoder>
#include <QtEndian>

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
    return opcode & 0x8;
}

// The codes a close frame may carry: those the standard and its registry define for an endpoint
// to send, and the ranges left to libraries and applications.
bool isSendableCloseCode(int code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014)
        || (code >= 3000 && code <= 4999);
}

// The text of a whole message or a close reason, or none when it is not UTF-8. A message ending
// inside a character is not; a byte order mark at its start is part of the text.
std::optional<QString> utf8Text(QByteArrayView bytes)
{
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

QList<WsFrameEvent> WsFrameReader::read(QByteArrayView bytes)
{
    QList<WsFrameEvent> events;
    if (m_stopped)
        return events;
    m_unread.append(bytes);
    while (!m_stopped) {
        const std::optional<Header> next = header(events);
        if (!next || quint64(m_unread.size() - m_start - next->size) < next->payload)
            break;
        const QByteArrayView payload(
            m_unread.constData() + m_start + next->size, qsizetype(next->payload));
        m_start += next->size + qsizetype(next->payload);
        take(*next, payload, events);
    }
    // Only the incomplete frame stays, so each byte is moved at most once more.
    m_unread.remove(0, m_start);
    m_start = 0;
    return events;
}

std::optional<WsFrameReader::Header> WsFrameReader::header(QList<WsFrameEvent> &events)
{
    const qsizetype available = m_unread.size() - m_start;
    if (available < 2)
        return std::nullopt;
    const auto *at = reinterpret_cast<const uchar *>(m_unread.constData() + m_start);
    Header header { .final = bool(at[0] & 0x80), .opcode = at[0] & 0x0F, .size = 2 };
    if (at[0] & 0x70) {
        fail(kProtocolError, QStringLiteral("reserved bits set without an extension"), events);
        return std::nullopt;
    }
    if (at[1] & 0x80) {
        fail(kProtocolError, QStringLiteral("a masked frame from the server"), events);
        return std::nullopt;
    }
    switch (header.opcode) {
    case kContinuation:
        if (!m_inMessage) {
            fail(kProtocolError, QStringLiteral("a continuation with nothing to continue"), events);
            return std::nullopt;
        }
        break;
    case kText:
    case kBinary:
        if (m_inMessage) {
            fail(kProtocolError, QStringLiteral("a new message inside a fragmented one"), events);
            return std::nullopt;
        }
        break;
    case kClose:
    case kPing:
    case kPong:
        if (!header.final) {
            fail(kProtocolError, QStringLiteral("a fragmented control frame"), events);
            return std::nullopt;
        }
        break;
    default:
        fail(kProtocolError, QStringLiteral("unknown opcode %1").arg(header.opcode), events);
        return std::nullopt;
    }

    header.payload = at[1] & 0x7F;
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
            fail(kProtocolError, QStringLiteral("a payload length with its top bit set"), events);
            return std::nullopt;
        }
    }
    if (isControl(header.opcode) && header.payload > kControlPayloadLimit) {
        fail(kProtocolError, QStringLiteral("a control frame longer than 125 bytes"), events);
        return std::nullopt;
    }
    if (!isControl(header.opcode) && header.payload > m_limit - quint64(m_message.size())) {
        fail(kTooBig, QStringLiteral("a message over the limit"), events);
        return std::nullopt;
    }
    return header;
}

void WsFrameReader::take(const Header &header, QByteArrayView payload, QList<WsFrameEvent> &events)
{
    switch (header.opcode) {
    case kPing:
        events.append({ .kind = WsFrameEvent::Kind::Ping, .data = payload.toByteArray() });
        return;
    case kPong:
        return;
    case kClose:
        takeClose(payload, events);
        return;
    default:
        break;
    }
    if (header.opcode != kContinuation) {
        m_inMessage = true;
        m_textMessage = header.opcode == kText;
    }
    m_message.append(payload);
    if (!header.final)
        return;
    m_inMessage = false;
    const QByteArray message = std::exchange(m_message, {});
    if (!m_textMessage) {
        events.append({ .kind = WsFrameEvent::Kind::Binary, .data = message });
        return;
    }
    std::optional<QString> text = utf8Text(message);
    if (!text) {
        fail(kNotUtf8, QStringLiteral("a text message that is not UTF-8"), events);
        return;
    }
    events.append({ .kind = WsFrameEvent::Kind::Text, .text = std::move(*text) });
}

void WsFrameReader::takeClose(QByteArrayView payload, QList<WsFrameEvent> &events)
{
    WsFrameEvent close { .kind = WsFrameEvent::Kind::Close };
    if (payload.size() == 1) {
        fail(kProtocolError, QStringLiteral("a close frame of one byte"), events);
        return;
    }
    if (payload.size() >= 2) {
        const int code = qFromBigEndian<quint16>(payload.data());
        if (!isSendableCloseCode(code)) {
            fail(kProtocolError, QStringLiteral("close code %1, which no endpoint sends").arg(code),
                events);
            return;
        }
        const std::optional<QString> reason = utf8Text(payload.sliced(2));
        if (!reason) {
            fail(kNotUtf8, QStringLiteral("a close reason that is not UTF-8"), events);
            return;
        }
        close.code = code;
        close.text = *reason;
    }
    events.append(close);
    m_stopped = true;
    m_unread.clear();
    m_start = 0;
}

void WsFrameReader::fail(int code, const QString &why, QList<WsFrameEvent> &events)
{
    events.append({ .kind = WsFrameEvent::Kind::Failure, .text = why, .code = code });
    m_stopped = true;
    m_unread.clear();
    m_start = 0;
    m_message.clear();
}

} // namespace veyra
