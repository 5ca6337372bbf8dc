#pragma once

// The shell's side of received files: the internet zone mark and showing a file in its folder.
// Win32 and the standard library only, so this compiles on its own with a Windows cross compiler.

#include <string>

namespace veyra::win32 {

// Writes the Zone.Identifier stream of `file` (an absolute path) with the internet zone and
// `hostUrl`, as browsers mark their downloads, so the shell and other programs warn before they
// run it or open it with its content enabled. False when the file system keeps no such stream.
bool markFromInternet(const std::wstring &file, const std::string &hostUrl);

// Opens the folder of `file` in Explorer with the file selected. Needs COM on the calling thread.
bool showInFolder(const std::wstring &file);

} // namespace veyra::win32
