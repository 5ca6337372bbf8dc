#pragma once

// The host's rules that do not depend on the system, in standard C++ only, so that the Windows
// code and the tests of any system run the same code.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veyra::host {

// A command-line argument is read as at most this many UTF-16 units; the rest is cut off.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// UTF-16 up to its terminating zero (at most kMaxArgumentUnits units) as UTF-8. A text that is
// not valid UTF-16 (an unpaired surrogate, also one left by the cut) gives the empty text, as
// does no text.
std::string wideToUtf8(const char16_t *text);

// The arguments after the program name, each through wideToUtf8, each in its place.
std::vector<std::string> argumentsAfterProgramName(const std::vector<std::u16string> &commandLine);

// What the process does for its standard streams at start.
enum class ConsoleChoice
{
    UseParentConsole, // attached to the console of the process that started it
    OpenOwnConsole, // none to attach to, but a debugger is watching
    NoConsole, // output to the standard streams is lost
};
ConsoleChoice consoleChoice(bool attachedToParentConsole, bool debuggerPresent);

// A window rectangle in device pixels.
struct WindowRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowRect &, const WindowRect &) = default;
};

// Logical origin and size scaled by dpi / 96, each product cut toward zero.
WindowRect scaledWindowRect(int x, int y, int width, int height, unsigned dpi);

// How the "AppsUseLightTheme" registry value was found.
enum class RegistryValueKind
{
    Missing,
    Dword,
    OtherType,
};

// Whether the title bar is to be dark: none (leave the system's choice) unless the value is a
// 32-bit number; then dark for 0, light for anything else.
std::optional<bool> darkTitleBar(RegistryValueKind kind, std::uint32_t value);

} // namespace veyra::host
