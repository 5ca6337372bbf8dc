#pragma once

#include <QString>

namespace veyra {

// Files from other people are chosen and named by their sender. These rules decide what the
// program hands to the system's program for a type, and what name such a file gets on disk.

// Which system's limits on length a name must keep. Characters and device names are kept out on
// both systems, so a name stays valid wherever the file is copied to.
enum class FileNameLimits
{
    Posix, // 200 bytes of UTF-8 per name; paths of up to 4095 bytes
    Windows, // 200 UTF-16 units per name; paths of up to 259 units
};

// The limits of the system the program runs on.
FileNameLimits nativeFileNameLimits();

// Whether a received file of this name may be opened with the system's program for its type: a
// document, picture, audio, video or archive, judged by the last extension in any letter case.
// Programs, scripts, shortcuts, installers, disk images, web pages and unknown types may not; a
// second extension in front of the real one ("report.pdf.exe") does not count.
bool opensDirectly(const QString &fileName);

// The name a received file is saved under in `folder`. Format characters (the bidirectional
// overrides among them), control characters and unpaired surrogates are dropped; the separators
// and the characters Windows forbids become "_"; leading dots and blanks go (no hidden files, no
// "." or ".."), and so do trailing ones (Windows drops them); a Windows device name (CON, NUL,
// COM1, LPT1, ... with or without an extension) gets a "_" in front. A name too long for the
// limits, or for the whole path to stay within them while a ".part" suffix is added during the
// download, is cut on whole code points, keeping its extension. When nothing is left, `fallback`
// (the source's file name) is taken the same way, and then "file".
QString safeReceivedFileName(const QString &name, const QString &fallback, const QString &folder,
    FileNameLimits limits = nativeFileNameLimits());

} // namespace veyra
