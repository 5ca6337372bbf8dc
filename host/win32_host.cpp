/*
 * Holds the Win32 calls of the host. Each function reads the system state it needs, and a decision
 * function from host_rules.h picks the outcome. System functions that may be absent are bound at
 * run time on first use, and each lookup is kept for the process. If one cannot be bound, that
 * step is skipped, or monitorDpiAt answers 96.
 */
#include "win32_host.h"

#include "host_rules.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <shellapi.h>

namespace veyra::host::win32 {

namespace {

constexpr int kProgramIconResource = 101;

void openDebugConsole()
{
    // Fails when the process already has a console; then the existing streams stay as they are.
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // The C++ streams follow the reopened C streams.
    std::ios::sync_with_stdio();
    // Clears any failure flags the streams took on before they had a console, so later output is
    // not suppressed.
    std::cout.clear();
    std::cerr.clear();
}

// Loads the library and looks up the name, giving null if either step fails. The module is never
// freed, so a bound pointer stays valid for the process.
template<typename Fn> Fn boundFunction(const wchar_t *library, const char *name)
{
    HMODULE module = ::LoadLibraryW(library);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void *>(::GetProcAddress(module, name)))
                  : nullptr;
}

using DwmSetWindowAttributeFn = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);

} // namespace

void prepareConsole()
{
    const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    // The parent's console is tried first; the result, together with whether a debugger is
    // present, decides whether to open a new console.
    if (consoleChoice(attached, ::IsDebuggerPresent() != FALSE) == ConsoleChoice::OpenOwnConsole)
        openDebugConsole();
}

void enterComApartment()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void leaveComApartment()
{
    ::CoUninitialize();
}

std::vector<std::string> collectCommandLineArguments()
{
    int count = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Without a parsed command line there are no arguments at all.
    if (!argv)
        return {};
    std::vector<std::u16string> commandLine;
    for (int i = 0; i < count; ++i) {
        // wchar_t is UTF-16 on Windows.
        commandLine.emplace_back(reinterpret_cast<const char16_t *>(argv[i]));
    }
    ::LocalFree(argv);
    return argumentsAfterProgramName(commandLine);
}

unsigned monitorDpiAt(int x, int y)
{
    // Bound once on the first call and kept for every later one.
    static const auto getDpiForMonitor
        = boundFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    // Nearest monitor, so a point outside every screen still gets one.
    HMONITOR monitor = ::MonitorFromPoint(POINT { x, y }, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 96;
    UINT dpiY = 96;
    constexpr int kEffectiveDpi = 0;
    if (!getDpiForMonitor || getDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY) != S_OK)
        return 96;
    // Only the horizontal DPI is reported.
    return dpiX;
}

void applyTitleBarTheme(void *window)
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
        RRF_RT_ANY, &type, &value, &size);
    RegistryValueKind kind = RegistryValueKind::Missing;
    // A value read in full counts as a DWORD only when both its type and its four-byte size match.
    // ERROR_MORE_DATA means a larger value of another type. Any other failure counts as missing.
    if (status == ERROR_SUCCESS)
        kind = type == REG_DWORD && size == sizeof(DWORD) ? RegistryValueKind::Dword
                                                          : RegistryValueKind::OtherType;
    else if (status == ERROR_MORE_DATA)
        kind = RegistryValueKind::OtherType;
    const std::optional<bool> dark = darkTitleBar(kind, value);
    // No answer from the rule leaves the title bar as the system draws it.
    if (!dark)
        return;
    static const auto setAttribute
        = boundFunction<DwmSetWindowAttributeFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (!setAttribute)
        return;
    const BOOL enabled = *dark ? TRUE : FALSE;
    constexpr DWORD kImmersiveDarkMode = 20;
    setAttribute(static_cast<HWND>(window), kImmersiveDarkMode, &enabled, sizeof(enabled));
}

void applyProgramIcon(void *window)
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(kProgramIconResource));
    // Without the icon resource, the window keeps the icon it has.
    if (!icon)
        return;
    const auto hwnd = static_cast<HWND>(window);
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// The message must point to an MSG.
bool isColourChangeMessage(const void *message)
{
    return static_cast<const MSG *>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

bool isFontChangeMessage(const void *message)
{
    return static_cast<const MSG *>(message)->message == WM_FONTCHANGE;
}

} // namespace veyra::host::win32
