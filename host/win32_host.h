#pragma once

// Windows-only steps of the host. This header and its source use Win32 and the standard library
// only, so they compile on their own with a Windows cross compiler.

#include <string>
#include <vector>

namespace veyra::host::win32 {

// Attaches to the parent's console; without one, opens a console only under a debugger.
void prepareConsole();
void enterComApartment();
void leaveComApartment();

// The arguments after the program name, read from the process's own command line as UTF-16.
std::vector<std::string> collectCommandLineArguments();
// Invalid UTF-16 (an unpaired surrogate) gives the empty text.
std::string wideToUtf8(const wchar_t *text);

// Dark or light title bar after the user's "AppsUseLightTheme" choice; a missing value leaves
// the system's default.
void applyTitleBarTheme(void *window);

} // namespace veyra::host::win32
