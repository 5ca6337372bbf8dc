#pragma once

// The user's own temporary folder as Windows names it. Win32 and the standard library only, so
// this compiles on its own with a Windows cross compiler.

#include <string>

namespace veyra::win32 {

// Without a trailing separator; empty when the system names none.
std::wstring userTempFolder();

} // namespace veyra::win32
