/*
 * Binds the native-call table on Windows by loading winmm, user32 and kernel32 at run time and
 * resolving the twelve functions by name, then wrapping each in a lambda that converts between the
 * table's portable types and the Win32 ones. The static_asserts let FlashInfo and Window go
 * straight to Win32 through reinterpret_cast. Lookup records the first failure in the caller's
 * error string and turns every later step into a no-op, so the table is filled only when every
 * lookup succeeds, and the error names the first library or function that failed.
 */
#include "native_calls_win.h"

#include <windows.h>

#include <cstddef>

namespace veyra::win32 {

// flashWindowEx casts FlashInfo directly to PFLASHWINFO, so its size and every field offset must
// match exactly.
static_assert(sizeof(native::FlashInfo) == sizeof(FLASHWINFO));
static_assert(offsetof(native::FlashInfo, hwnd) == offsetof(FLASHWINFO, hwnd));
static_assert(offsetof(native::FlashInfo, dwFlags) == offsetof(FLASHWINFO, dwFlags));
static_assert(offsetof(native::FlashInfo, uCount) == offsetof(FLASHWINFO, uCount));
static_assert(offsetof(native::FlashInfo, dwTimeout) == offsetof(FLASHWINFO, dwTimeout));
// Window handles round-trip through uintptr_t, so it must be exactly as wide as HWND.
static_assert(sizeof(native::Window) == sizeof(HWND));

namespace {

using PlaySoundFn = BOOL(WINAPI *)(LPCWSTR, HMODULE, DWORD);
using FlashWindowExFn = BOOL(WINAPI *)(PFLASHWINFO);
using EnumWindowsFn = BOOL(WINAPI *)(WNDENUMPROC, LPARAM);
using GetWindowThreadProcessIdFn = DWORD(WINAPI *)(HWND, LPDWORD);
using IsWindowVisibleFn = BOOL(WINAPI *)(HWND);
using GetCurrentProcessIdFn = DWORD(WINAPI *)();
using GetConsoleWindowFn = HWND(WINAPI *)();
using LocalAllocFn = HLOCAL(WINAPI *)(UINT, SIZE_T);
using LocalFreeFn = HLOCAL(WINAPI *)(HLOCAL);
using ShowWindowFn = BOOL(WINAPI *)(HWND, int);
using SetForegroundWindowFn = BOOL(WINAPI *)(HWND);
using AllowSetForegroundWindowFn = BOOL(WINAPI *)(DWORD);

HWND toHwnd(native::Window window)
{
    return reinterpret_cast<HWND>(window);
}

// Lives on the stack of the enumWindows lambda and travels through LPARAM; it is valid only while
// that EnumWindows call runs.
struct EnumContext
{
    native::EnumWindowsProc proc;
    std::intptr_t parameter;
};

// Adapts Win32's callback signature to the table's; the callback's non-zero or zero answer goes
// back unchanged to continue or stop.
BOOL CALLBACK enumThunk(HWND window, LPARAM context)
{
    const auto *c = reinterpret_cast<const EnumContext *>(context);
    return c->proc(reinterpret_cast<native::Window>(window), c->parameter);
}

// GetLastError is read here, straight after the failing call, giving text such as "missing
// function LocalFree: Win32 error" followed by the code.
std::string lastErrorText(const char *what, const char *name)
{
    return std::string(what) + " " + name + ": Win32 error " + std::to_string(::GetLastError());
}

class Lookup
{
public:
    explicit Lookup(std::string &error)
        : m_error(error)
    { }

    // Once an error is recorded, later opens do nothing and return null, so the first failure is
    // the one reported.
    HMODULE open(const wchar_t *library, const char *name)
    {
        if (!m_error.empty())
            return nullptr;
        // The modules are never freed here; the bound lambdas keep calling into them for the rest
        // of the process.
        HMODULE module = ::LoadLibraryW(library);
        if (!module)
            m_error = lastErrorText("cannot load", name);
        return module;
    }

    // A null module, whose load already failed, yields null without overwriting the earlier error.
    template<typename Fn> Fn find(HMODULE module, const char *name)
    {
        if (!m_error.empty() || !module)
            return nullptr;
        auto *address = reinterpret_cast<void *>(::GetProcAddress(module, name));
        if (!address)
            m_error = lastErrorText("missing function", name);
        return reinterpret_cast<Fn>(address);
    }

private:
    // A reference to the caller's string, so a Lookup must not outlive the error argument it was
    // built with.
    std::string &m_error;
};

} // namespace

bool bindNativeFunctions(native::Functions &functions, std::string &error)
{
    // Cleared first because Lookup treats any non-empty text as an earlier failure.
    error.clear();
    Lookup lookup(error);
    HMODULE winmm = lookup.open(L"winmm.dll", "winmm.dll");
    HMODULE user32 = lookup.open(L"user32.dll", "user32.dll");
    HMODULE kernel32 = lookup.open(L"kernel32.dll", "kernel32.dll");

    auto playSound = lookup.find<PlaySoundFn>(winmm, "PlaySoundW");
    auto flash = lookup.find<FlashWindowExFn>(user32, "FlashWindowEx");
    auto enumWindows = lookup.find<EnumWindowsFn>(user32, "EnumWindows");
    auto threadProcessId
        = lookup.find<GetWindowThreadProcessIdFn>(user32, "GetWindowThreadProcessId");
    auto isVisible = lookup.find<IsWindowVisibleFn>(user32, "IsWindowVisible");
    auto processId = lookup.find<GetCurrentProcessIdFn>(kernel32, "GetCurrentProcessId");
    auto consoleWindow = lookup.find<GetConsoleWindowFn>(kernel32, "GetConsoleWindow");
    auto localAlloc = lookup.find<LocalAllocFn>(kernel32, "LocalAlloc");
    auto localFree = lookup.find<LocalFreeFn>(kernel32, "LocalFree");
    auto showWindow = lookup.find<ShowWindowFn>(user32, "ShowWindow");
    auto setForeground = lookup.find<SetForegroundWindowFn>(user32, "SetForegroundWindow");
    auto allowForeground
        = lookup.find<AllowSetForegroundWindowFn>(user32, "AllowSetForegroundWindow");
    // One check covers all three loads and twelve lookups; on failure the table is left untouched,
    // so no entry gets a null function pointer.
    if (!error.empty())
        return false;

    functions.playSoundW
        = [playSound](const char16_t *sound, std::intptr_t module, std::uint32_t flags) {
              return static_cast<std::int32_t>(playSound(reinterpret_cast<LPCWSTR>(sound),
                  reinterpret_cast<HMODULE>(module), static_cast<DWORD>(flags)));
          };
    functions.flashWindowEx = [flash](native::FlashInfo *info) {
        return static_cast<std::int32_t>(flash(reinterpret_cast<PFLASHWINFO>(info)));
    };
    functions.enumWindows = [enumWindows](native::EnumWindowsProc proc, std::intptr_t parameter) {
        // The context's address goes to EnumWindows as LPARAM and comes back in enumThunk.
        EnumContext context { proc, parameter };
        return static_cast<std::int32_t>(
            enumWindows(enumThunk, reinterpret_cast<LPARAM>(&context)));
    };
    functions.getWindowThreadProcessId
        = [threadProcessId](native::Window window, std::uint32_t *pid) {
              // value is copied out whatever the call did, so pid must not be null; the thread id
              // is the answer, 0 on failure.
              DWORD value = 0;
              const DWORD thread = threadProcessId(toHwnd(window), &value);
              *pid = value;
              return static_cast<std::uint32_t>(thread);
          };
    functions.isWindowVisible = [isVisible](native::Window window) {
        return static_cast<std::int32_t>(isVisible(toHwnd(window)));
    };
    functions.getCurrentProcessId = [processId] { return static_cast<std::uint32_t>(processId()); };
    functions.getConsoleWindow
        = [consoleWindow] { return reinterpret_cast<native::Window>(consoleWindow()); };
    functions.localAlloc = [localAlloc](std::uint32_t flags, std::size_t bytes) {
        return static_cast<void *>(localAlloc(flags, bytes));
    };
    // Answers null on success and the memory back on failure, as LocalFree does.
    functions.localFree
        = [localFree](void *memory) { return static_cast<void *>(localFree(memory)); };
    functions.showWindow = [showWindow](native::Window window, std::int32_t command) {
        return static_cast<std::int32_t>(showWindow(toHwnd(window), command));
    };
    functions.setForegroundWindow = [setForeground](native::Window window) {
        return static_cast<std::int32_t>(setForeground(toHwnd(window)));
    };
    functions.allowSetForegroundWindow = [allowForeground](std::uint32_t pid) {
        return static_cast<std::int32_t>(allowForeground(static_cast<DWORD>(pid)));
    };
    return true;
}

} // namespace veyra::win32
