#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

namespace veyra::test {

// The server's proof of the key in a WebSocket opening request, for its "Sec-WebSocket-Accept".
inline QByteArray wsAcceptProof(const QByteArray &request)
{
    const qsizetype key = request.indexOf("Sec-WebSocket-Key: ") + 19;
    return QCryptographicHash::hash(
        request.mid(key, request.indexOf('\r', key) - key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
        QCryptographicHash::Sha1)
        .toBase64();
}

// An unmasked frame as a server writes it; `first` holds the final bit and the opcode. Payloads
// of up to 125 bytes.
inline QByteArray serverFrame(int first, QByteArrayView payload)
{
    return QByteArray(1, char(first)) + char(payload.size()) + payload.toByteArray();
}

} // namespace veyra::test
