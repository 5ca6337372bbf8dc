#pragma once

// The system's own words for a Win32 error code. Win32 and the standard library only, so this
// compiles on its own with a Windows cross compiler.

#include <string>

namespace veyra::win32 {

// "error <code>: <the system's message>", or "error <code>" when the system has none.
std::wstring systemMessage(unsigned long code);

} // namespace veyra::win32
