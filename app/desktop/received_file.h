#pragma once

#include <QString>
#include <QUrl>

namespace veyra {

// What handing a received file to the system came to.
enum class ReceivedFileOutcome
{
    Opened, // a type the rules let open directly, taken by the system's program for it
    ShownInFolder, // any other type: its folder was shown, the file itself left alone
    NotTaken, // nothing took the file or its folder
};

// The notice for a file shown in its folder instead of opened.
QString shownInFolderNotice();
// The notice for a file of a type that opens directly, shown in its folder since it could not be
// marked as downloaded.
QString unmarkedShownInFolderNotice();

// Hands a downloaded file to the system through the engine's URL launcher. Only a type that
// `opensDirectly` allows, and only with the mark of a download on it (`marked`, see
// `markDownloaded`), is opened: the programs that open documents rely on that mark to open them
// protected. Anything else is shown in its folder (on Windows with the file selected, elsewhere
// the folder is opened), so a click in the program never runs what someone sent.
ReceivedFileOutcome openReceivedFile(const QString &file, bool marked);

// Marks a downloaded file as coming from the internet, as browsers mark theirs: on Windows the
// Zone.Identifier stream of the internet zone (the shell then warns before running the file, and
// office programs open it protected), elsewhere the "user.xdg.origin.url" attribute. Only the
// origin of `source` is written, never its path or query, which may carry a token. False when the
// file system keeps no such mark.
bool markDownloaded(const QString &file, const QUrl &source);

} // namespace veyra
