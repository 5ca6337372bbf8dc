#pragma once

// DPAPI for the current user, without UI. Win32 and the standard library only, so this compiles
// on its own with a Windows cross compiler.

#include <optional>
#include <string>

namespace veyra::win32 {

std::optional<std::string> dpapiProtect(const std::string &plain);
std::optional<std::string> dpapiUnprotect(const std::string &blob);

} // namespace veyra::win32
