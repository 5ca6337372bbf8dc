#pragma once

// Binds the native-call table from winmm.dll, user32.dll and kernel32.dll by name. Win32 and the
// standard library only, so this compiles on its own with a Windows cross compiler.

#include "desktop/platform/native_functions.h"

namespace veyra::win32 {

bool bindNativeFunctions(native::Functions &functions, std::string &error);

} // namespace veyra::win32
