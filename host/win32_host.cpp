#include "win32_host.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <shellapi.h>

namespace veyra::host::win32 {

namespace {

void openDebugConsole()
{
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
}

using DwmSetWindowAttributeFn = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

DwmSetWindowAttributeFn dwmSetWindowAttribute()
{
    // Bound once, at first use.
    static const DwmSetWindowAttributeFn fn = [] {
        HMODULE module = ::LoadLibraryW(L"dwmapi.dll");
        return module ? reinterpret_cast<DwmSetWindowAttributeFn>(
                   reinterpret_cast<void *>(::GetProcAddress(module, "DwmSetWindowAttribute")))
                      : nullptr;
    }();
    return fn;
}

} // namespace

void prepareConsole()
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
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

std::string wideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    int length = 0;
    while (length < 32767 && text[length] != L'\0')
        ++length;
    const int size = ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::string result(static_cast<size_t>(size), '\0');
    const int converted = ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text, length, result.data(), size, nullptr, nullptr);
    return converted == 0 ? std::string() : result;
}

std::vector<std::string> collectCommandLineArguments()
{
    int count = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(wideToUtf8(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

void applyTitleBarTheme(void *window)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return;
    const auto setAttribute = dwmSetWindowAttribute();
    if (!setAttribute)
        return;
    const BOOL dark = value == 0 ? TRUE : FALSE;
    constexpr DWORD kImmersiveDarkMode = 20;
    setAttribute(static_cast<HWND>(window), kImmersiveDarkMode, &dark, sizeof(dark));
}

} // namespace veyra::host::win32
