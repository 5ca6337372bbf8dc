#pragma once

// The twelve Win32 functions that WindowsNative calls, as a table it binds once. Standard library
// only: the Windows binder fills it from the system libraries, the stand-in from Qt, and tests
// from a recording fake. Any of them may throw; WindowsNative turns that into a false answer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace veyra::native {

// A window handle; 0 is none.
using Window = std::uintptr_t;

// Non-zero to go on, 0 to stop.
using EnumWindowsProc = std::int32_t (*)(Window window, std::intptr_t parameter);

// The layout of Win32's FLASHWINFO.
struct FlashInfo
{
    std::uint32_t cbSize;
    Window hwnd;
    std::uint32_t dwFlags;
    std::uint32_t uCount;
    std::uint32_t dwTimeout;
};

struct Functions
{
    std::function<std::int32_t(const char16_t *sound, std::intptr_t module, std::uint32_t flags)>
        playSoundW;
    std::function<std::int32_t(FlashInfo *info)> flashWindowEx;
    std::function<std::int32_t(EnumWindowsProc proc, std::intptr_t parameter)> enumWindows;
    std::function<std::uint32_t(Window window, std::uint32_t *processId)> getWindowThreadProcessId;
    std::function<std::int32_t(Window window)> isWindowVisible;
    std::function<std::uint32_t()> getCurrentProcessId;
    std::function<Window()> getConsoleWindow;
    std::function<void *(std::uint32_t flags, std::size_t bytes)> localAlloc;
    std::function<void *(void *memory)> localFree;
    std::function<std::int32_t(Window window, std::int32_t command)> showWindow;
    std::function<std::int32_t(Window window)> setForegroundWindow;
    std::function<std::int32_t(std::uint32_t processId)> allowSetForegroundWindow;
};

// Fills the table; on failure answers false and says which library or function is missing.
using Binder = std::function<bool(Functions &functions, std::string &error)>;

} // namespace veyra::native
