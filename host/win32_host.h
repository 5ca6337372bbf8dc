#pragma once

// Windows-only steps of the host. This header and its source use Win32 and the standard library
// only, so they compile on their own with a Windows cross compiler. Their decisions are the plain
// rules of host_rules.h.

#include <string>
#include <vector>

namespace veyra::host::win32 {

// Attaches to the parent's console; without one, opens a console only under a debugger.
void prepareConsole();
void enterComApartment();
void leaveComApartment();

// The arguments after the program name, read from the process's own command line as UTF-16.
std::vector<std::string> collectCommandLineArguments();

// The DPI of the monitor nearest to the point (in device pixels); 96 when it cannot be asked.
unsigned monitorDpiAt(int x, int y);

// Dark or light title bar after the user's "AppsUseLightTheme" choice; a missing value, or one
// of another type, leaves the system's default.
void applyTitleBarTheme(void *window);
// The program's icon resource as the window's icon, large and small.
void applyProgramIcon(void *window);

// Whether a native message (an MSG) tells that the system's colours or its fonts changed.
bool isColourChangeMessage(const void *message);
bool isFontChangeMessage(const void *message);

} // namespace veyra::host::win32
