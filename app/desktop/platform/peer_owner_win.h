#pragma once

// The account behind the other end of a loopback TCP connection. Win32 and the standard library
// only, so this compiles on its own with a Windows cross compiler.

#include <cstdint>

namespace veyra::win32 {

enum class Owner
{
    ThisUser,
    OtherUser,
    Unknown,
};

// Addresses and ports in host order, as the accepted connection sees them: the peer's end is the
// system's connection whose local side is `peerAddress`:`peerPort`. Its owning process's user is
// compared with this process's; a process this user may not look into is another user's.
Owner loopbackPeerOwner(std::uint32_t peerAddress, std::uint16_t peerPort,
    std::uint32_t localAddress, std::uint16_t localPort);

} // namespace veyra::win32
