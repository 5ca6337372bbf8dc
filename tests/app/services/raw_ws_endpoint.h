#pragma once

#include "support/ws_server_side.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <deque>
#include <memory>
#include <utility>

namespace veyra::test {

// A push endpoint that speaks the protocol by hand, so that a test chooses every byte: it answers
// each opening handshake as it is told (in turn, else with `answer`) and then writes exactly the
// bytes it is given. One that does not read stops taking what the client sends once the handshake
// is in, as a server whose reading is stuck.
struct RawWsEndpoint
{
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    std::deque<QByteArray> firstAnswers; // "{accept}" stands for the key's proof
    QByteArray answer;
    QByteArray toSend;
    bool reads = true;
    QList<QByteArray> handshakes; // the opening requests, in turn
    QByteArray received; // what the client sent after its handshake

    RawWsEndpoint()
        : answer("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                 "Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n")
    {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            received.clear();
            auto request = std::make_shared<QByteArray>();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, request] {
                if (!request->endsWith("\r\n\r\n")) {
                    *request += peer->readAll();
                    const qsizetype end = request->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    received = request->mid(end + 4);
                    request->truncate(end + 4);
                    handshakes << *request;
                    answerHandshake(*request);
                    return;
                }
                if (reads)
                    received += peer->readAll();
            });
        });
    }
    QString url() const
    {
        return QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET")
            .arg(server.serverPort());
    }

private:
    void answerHandshake(const QByteArray &request)
    {
        QByteArray next = answer;
        if (!firstAnswers.empty()) {
            next = std::move(firstAnswers.front());
            firstAnswers.pop_front();
        }
        peer->write(next.replace("{accept}", wsAcceptProof(request)) + toSend);
        // The system's buffers then fill up, and the client's writes wait.
        if (!reads)
            peer->setReadBufferSize(1);
    }
};

// The frames a client sent, each as its opcode and unmasked payload. Payloads of up to 125 bytes.
inline QList<std::pair<int, QByteArray>> clientFrames(const QByteArray &bytes)
{
    QList<std::pair<int, QByteArray>> frames;
    for (qsizetype at = 0; at + 6 <= bytes.size();) {
        const int size = bytes[at + 1] & 0x7F;
        const QByteArray mask = bytes.mid(at + 2, 4);
        QByteArray payload = bytes.mid(at + 6, size);
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        frames.append({ bytes[at] & 0x0F, payload });
        at += 6 + size;
    }
    return frames;
}

} // namespace veyra::test
