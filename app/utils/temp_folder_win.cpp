/*
 * Asks Windows for the user's temporary folder and trims its trailing separators; empty when the
 * call fails or the path is too long for the buffer.
 */
#include "utils/temp_folder_win.h"

#include <windows.h>

namespace veyra::win32 {

std::wstring userTempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        return {};
    std::wstring folder(buffer, length);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

} // namespace veyra::win32
