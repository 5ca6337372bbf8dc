/*
 * Answers which account owns the far end of an accepted loopback TCP connection, with one
 * implementation per platform chosen at compile time. On Windows it passes the two addresses and
 * ports to win32::loopbackPeerOwner and maps that answer onto PeerOwner. Elsewhere it asks the
 * kernel's socket-diagnostics netlink interface for the one IPv4 socket whose local end is the
 * peer's, then compares that socket's uid with this process's. Any failure along the way yields
 * Unknown rather than a guess.
 */
#include "desktop/peer_owner.h"

#include <QTcpSocket>

#ifdef Q_OS_WIN
#include "desktop/platform/peer_owner_win.h"
#else
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace veyra {

#ifdef Q_OS_WIN

// Addresses go in as host-order IPv4 values, the same form the Windows side builds from its
// connection table before comparing.
PeerOwner loopbackPeerOwner(const QTcpSocket &connection)
{
    switch (win32::loopbackPeerOwner(connection.peerAddress().toIPv4Address(),
        connection.peerPort(), connection.localAddress().toIPv4Address(), connection.localPort())) {
    case win32::Owner::ThisUser:
        return PeerOwner::ThisUser;
    case win32::Owner::OtherUser:
        return PeerOwner::OtherUser;
    case win32::Owner::Unknown:
        break;
    }
    return PeerOwner::Unknown;
}

#else

namespace {

// Closes the netlink socket on every return path below; a negative fd, as a failed socket() gives,
// is left alone.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

PeerOwner loopbackPeerOwner(const QTcpSocket &connection)
{
    bool isV4 = false;
    const quint32 peer = connection.peerAddress().toIPv4Address(&isV4);
    const quint32 local = connection.localAddress().toIPv4Address();
    // Only the peer's kind is checked: the request below is built for AF_INET, so an IPv6 peer
    // ends as Unknown before any socket is opened.
    if (!isV4)
        return PeerOwner::Unknown;
    const Descriptor diag { ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG) };
    if (diag.fd < 0)
        return PeerOwner::Unknown;
    // The kernel answers while the request is sent; the limit only guards against a system that
    // does not.
    const timeval limit { 1, 0 };
    ::setsockopt(diag.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // One socket looked up by its four-tuple: the peer's end, whose local side is our remote.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // All bits set asks for sockets in every TCP state, so a peer that is already closing is still
    // found.
    message.request.idiag_states = ~0U;
    // The socket looked up is the peer's, so its source port and address are the peer's and its
    // destination is ours; both go in network order, and IPv4 uses only the first word of each
    // address array.
    message.request.id.idiag_sport = htons(connection.peerPort());
    message.request.id.idiag_dport = htons(connection.localPort());
    message.request.id.idiag_src[0] = htonl(peer);
    message.request.id.idiag_dst[0] = htonl(local);
    // No cookie is known, so the kernel matches on the four-tuple alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel),
            sizeof kernel)
        != ssize_t(sizeof message))
        return PeerOwner::Unknown;

    alignas(nlmsghdr) char answer[8192];
    const ssize_t received = ::recv(diag.fd, answer, sizeof answer, 0);
    if (received <= 0)
        return PeerOwner::Unknown;
    // NLMSG_NEXT lowers the remaining length as it advances, so it needs a mutable int copy.
    int length = int(received);
    for (auto *header = reinterpret_cast<nlmsghdr *>(answer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
        // Error records (the kernel's reply when no socket matches) and records too short to hold
        // an inet_diag_msg are skipped; the first full diagnostic record decides.
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY
            || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
        // A socket owned by root counts as OtherUser unless this process also runs as root.
        return found->idiag_uid == ::getuid() ? PeerOwner::ThisUser : PeerOwner::OtherUser;
    }
    return PeerOwner::Unknown;
}

#endif

} // namespace veyra
