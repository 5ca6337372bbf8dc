#pragma once

class QTcpSocket;

namespace veyra {

// Who opened a connection that came in over the loopback interface.
enum class PeerOwner
{
    ThisUser,
    OtherUser,
    Unknown, // the system would not say, or the peer is gone already
};

// Asks the system which account owns the other end of an accepted loopback connection: on Linux
// the socket table (inet_diag), on Windows the owning process of the connection and its token.
PeerOwner loopbackPeerOwner(const QTcpSocket &connection);

} // namespace veyra
