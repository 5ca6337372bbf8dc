#pragma once

#include <QString>

#include <optional>

namespace veyra {

// The per-user folder for temporary files: caches, recompressed pictures, synthesized sounds and
// downloads. On Windows the temporary folder already belongs to the user. Elsewhere it is shared
// between users, so the files go into "<temp>/veyra-<uid>", made with mode 0700 and used only
// while it is a real folder owned by this user and closed to others; anything else (a folder
// planted by another user, a link) gives none, so nobody else can plant or read our files.
std::optional<QString> privateTempFolder();

// As privateTempFolder, below the given parent folder instead of the system's; for tests.
std::optional<QString> privateTempFolderIn(const QString &parent);

} // namespace veyra
