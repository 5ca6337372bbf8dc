#pragma once

// Starting a program as a process of its own through the shell, so that an installer that asks
// for elevation gets the consent prompt. Win32 and the standard library only, so this compiles on
// its own with a Windows cross compiler.

#include <string>
#include <vector>

namespace veyra::win32 {

struct ProcessStart
{
    bool started = false;
    unsigned long processId = 0;
    std::wstring error;
};

// Each argument is quoted as the C runtime parses a command line.
std::wstring quoteArgument(const std::wstring &argument);
ProcessStart startDetachedElevatable(
    const std::wstring &program, const std::vector<std::wstring> &arguments);

} // namespace veyra::win32
