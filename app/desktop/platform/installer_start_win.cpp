/*
 * Starts a program through ShellExecuteExW, so the shell decides whether an elevation prompt
 * appears, after joining the arguments into one parameter string quoted the way the C runtime
 * splits a command line. The result says whether the start worked, carries the process id when the
 * shell hands back a process handle, and holds the system's message on failure.
 */
#include "desktop/platform/installer_start_win.h"

#include "desktop/platform/system_message_win.h"

#include <windows.h>

#include <shellapi.h>

namespace veyra::win32 {

std::wstring quoteArgument(const std::wstring &argument)
{
    // Plain arguments pass unchanged; an empty one still gets quotes, or it would vanish from the
    // command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    // Backslashes are counted, not copied, until the next character shows whether they precede a
    // quote: before one they are doubled plus one to escape it, so a\"b becomes "a\\\"b".
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

ProcessStart startDetachedElevatable(
    const std::wstring &program, const std::vector<std::wstring> &arguments)
{
    std::wstring parameters;
    for (const std::wstring &argument : arguments) {
        if (!parameters.empty())
            parameters.push_back(L' ');
        parameters += quoteArgument(argument);
    }

    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof(info);
    // NOCLOSEPROCESS asks for the process handle, NOASYNC waits until the launch is done, and
    // FLAG_NO_UI keeps the shell's own error dialogs away so failures come back through
    // GetLastError.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return ProcessStart { false, 0, systemMessage(GetLastError()) };

    ProcessStart start { true, 0, {} };
    // The shell may hand back no handle; processId then stays 0. The handle is closed at once
    // because only the id is kept.
    if (info.hProcess) {
        start.processId = GetProcessId(info.hProcess);
        CloseHandle(info.hProcess);
    }
    return start;
}

} // namespace veyra::win32
