/*
 * Writes the internet zone mark into a file's Zone.Identifier stream, and opens a file's folder
 * with it selected; the stream's path is first turned into the extended-length form.
 */
#include "desktop/platform/received_file_win.h"

#include <windows.h>

#include <shlobj.h>

namespace veyra::win32 {

namespace {

// The stream's name makes the path longer than a plain file's, so it takes the form that is not
// held to MAX_PATH.
std::wstring extendedPath(const std::wstring &path)
{
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    // A UNC path drops its two leading backslashes, so \\server\share\a.txt becomes
    // \\?\UNC\server\share\a.txt.
    if (path.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

} // namespace

bool markFromInternet(const std::wstring &file, const std::string &hostUrl)
{
    const std::string text = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + hostUrl + "\r\n";
    const std::wstring stream = extendedPath(file) + L":Zone.Identifier";
    // CREATE_ALWAYS replaces any mark the file already has.
    HANDLE handle = ::CreateFileW(
        stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL wrote
        = ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const BOOL closed = ::CloseHandle(handle);
    // A short write or a failed close counts as failure, so a partly written mark is never
    // reported as written.
    return wrote && closed && written == text.size();
}

bool showInFolder(const std::wstring &file)
{
    PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(file.c_str());
    if (!item)
        return false;
    const HRESULT result = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ::ILFree(item);
    return SUCCEEDED(result);
}

} // namespace veyra::win32
