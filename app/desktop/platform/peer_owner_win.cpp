/*
 * Finds which account owns the far end of a loopback TCP connection on Windows. It reads the
 * system's IPv4 TCP connection table with owning process ids, picks the row whose local end is the
 * peer's end, opens that process and compares the user SID in its token with this process's.
 * GetExtendedTcpTable is resolved once from iphlpapi.dll in System32. A table that cannot be read
 * or a row that cannot be found gives Unknown; a process or token that cannot be read counts as
 * another user's.
 */
#include "desktop/platform/peer_owner_win.h"

// The socket declarations must come before the rest of the system's headers.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

namespace veyra::win32 {

namespace {

using GetExtendedTcpTableFn = DWORD(WINAPI *)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);

GetExtendedTcpTableFn extendedTcpTable()
{
    // Resolved once per process through a function-local static; a missing library or function
    // stays null, and every call then answers Unknown.
    static const GetExtendedTcpTableFn function = [] {
        HMODULE library = ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return library ? reinterpret_cast<GetExtendedTcpTableFn>(
                   reinterpret_cast<void *>(::GetProcAddress(library, "GetExtendedTcpTable")))
                       : nullptr;
    }();
    return function;
}

// Closes the handle on every return path; a null handle is left alone.
struct Handle
{
    HANDLE handle = nullptr;
    ~Handle()
    {
        if (handle)
            ::CloseHandle(handle);
    }
};

// The user's SID of a process's token, as bytes; empty when it cannot be read.
std::vector<unsigned char> userOf(HANDLE process)
{
    Handle token;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token.handle))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token.handle, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.handle, TokenUser, buffer.data(), size, &size))
        return {};
    const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.data());
    // The SID points into buffer, so its bytes are copied out before buffer goes away.
    const DWORD length = ::GetLengthSid(user->User.Sid);
    const auto *sid = static_cast<const unsigned char *>(user->User.Sid);
    return std::vector<unsigned char>(sid, sid + length);
}

// The table keeps addresses and ports in network order (big-endian); Windows runs little-endian.
std::uint16_t hostPort(DWORD networkPort)
{
    // Only the low word counts: port 12345 arrives as 0x3930 and comes back as 0x3039.
    return static_cast<std::uint16_t>(((networkPort & 0xff) << 8) | ((networkPort >> 8) & 0xff));
}

std::uint32_t hostAddress(DWORD networkAddress)
{
    return ((networkAddress & 0xff) << 24) | ((networkAddress & 0xff00) << 8)
        | ((networkAddress >> 8) & 0xff00) | ((networkAddress >> 24) & 0xff);
}

} // namespace

Owner loopbackPeerOwner(std::uint32_t peerAddress, std::uint16_t peerPort,
    std::uint32_t localAddress, std::uint16_t localPort)
{
    const GetExtendedTcpTableFn table = extendedTcpTable();
    if (!table)
        return Owner::Unknown;
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    // Starting from an insufficient-buffer result with size 0 makes the first pass a size query
    // with a null buffer; each later pass resizes to the size the last call reported.
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between asking its size and reading it.
    for (int tries = 0; tries < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++tries) {
        buffer.resize(size);
        result = table(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
            TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    // A table still growing after four tries, or any other error, gives Unknown.
    if (result != NO_ERROR)
        return Owner::Unknown;
    const auto *rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    DWORD pid = 0;
    bool found = false;
    // Matched from the peer's side: that socket's local end is the peer and its remote end is us;
    // the first match ends the search.
    for (DWORD i = 0; i < rows->dwNumEntries && !found; ++i) {
        const MIB_TCPROW_OWNER_PID &row = rows->table[i];
        if (hostAddress(row.dwLocalAddr) == peerAddress && hostPort(row.dwLocalPort) == peerPort
            && hostAddress(row.dwRemoteAddr) == localAddress
            && hostPort(row.dwRemotePort) == localPort) {
            pid = row.dwOwningPid;
            found = true;
        }
    }
    if (!found)
        return Owner::Unknown;
    Handle process { ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) };
    // A process that cannot be opened counts as OtherUser rather than Unknown.
    if (!process.handle)
        return Owner::OtherUser;
    const std::vector<unsigned char> theirs = userOf(process.handle);
    const std::vector<unsigned char> ours = userOf(::GetCurrentProcess());
    if (theirs.empty())
        return Owner::OtherUser;
    // A SID of our own that cannot be read never matches, so that also gives OtherUser.
    return !ours.empty() && theirs == ours ? Owner::ThisUser : Owner::OtherUser;
}

} // namespace veyra::win32
