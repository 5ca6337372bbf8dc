#pragma once

#include "desktop/platform/native_functions.h"

#include <QString>

namespace veyra {

// The native-call table on systems without Win32, built from what WindowsNative expects of each
// function: WAV playback through the sound library (Qt Multimedia, loaded when the first sound
// plays), this process's own top-level windows, the window system's urgency hint for a flash,
// and no console window.
bool bindStandInNativeFunctions(native::Functions &functions, std::string &error);

// The sound library beside the program: data/sound.so.
QString defaultSoundLibraryPath();
// The same table, playing through the sound library at the given path. When that library cannot
// be loaded, playing a sound throws with the reason.
native::Binder standInNativeBinder(const QString &soundLibraryPath);

} // namespace veyra
