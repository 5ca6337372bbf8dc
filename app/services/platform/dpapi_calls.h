#pragma once

// The two DPAPI calls the protector makes, in standard-library types only, so the Qt side builds
// and is tested on every system and the Win32 side (dpapi_win.cpp) stays free of Qt.

#include <optional>
#include <string>

namespace veyra::win32 {

struct DpapiCalls
{
    // Seals bytes for the current user, without UI; none when Windows refuses.
    std::optional<std::string> (*protect)(const std::string &plain) = nullptr;
    // None when the blob is not one of this user's or is damaged.
    std::optional<std::string> (*unprotect)(const std::string &blob) = nullptr;
};

// CryptProtectData and CryptUnprotectData of crypt32, bound at first use. Windows only.
DpapiCalls systemDpapiCalls();

} // namespace veyra::win32
