#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace veyra {

// One open push connection, as the channel needs it. Incoming frames arrive as signals, followed
// by `failed` and/or `ended`; the channel acts on whichever of the two comes first.
class WsConnection : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Sends one text frame. Throws when the frame cannot be sent (for example after the end).
    virtual void send(const QString &text) = 0;
    // Starts the closing handshake without a close code. Never throws.
    virtual void close() = 0;
    // After `ended`: the close code the server sent, or none when no close frame came.
    virtual std::optional<int> closeCode() const = 0;

Q_SIGNALS:
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &data);
    // The line failed, or the client gave it up (a server breaking the protocol, a server that
    // does not read). The description names what went wrong and who closed; it never carries
    // the connection's URL query.
    void failed(const QString &description);
    void ended();
};

// How an opening fails when the server answered the handshake with an HTTP status other than 101.
// The status alone tells a refused sign-in (401, 403) from other refusals: the description also
// quotes the server's reason phrase, which may say anything.
class WsHandshakeRefused : public std::runtime_error
{
public:
    WsHandshakeRefused(int status, const QString &description)
        : std::runtime_error(description.toStdString())
        , m_status(status)
    { }

    int status() const { return m_status; }

private:
    int m_status;
};

// Handed to an opening handshake so that whoever waits for it can give up: `abort` ends the attempt
// and closes its socket.
class WsOpenAbort : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void abort()
    {
        if (m_aborted)
            return;
        m_aborted = true;
        Q_EMIT aborted();
    }
    bool isAborted() const { return m_aborted; }

Q_SIGNALS:
    void aborted();

private:
    bool m_aborted = false;
};

} // namespace veyra
