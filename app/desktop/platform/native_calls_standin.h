#pragma once

#include "desktop/platform/native_functions.h"

namespace veyra {

// The native-call table on systems without Win32, built from what WindowsNative expects of each
// function: WAV playback through Qt Multimedia, this process's own top-level windows, the window
// system's urgency hint for a flash, and no console window.
bool bindStandInNativeFunctions(native::Functions &functions, std::string &error);

} // namespace veyra
