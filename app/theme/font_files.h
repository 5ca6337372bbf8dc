#pragma once

#include <QString>
#include <QStringList>

namespace veyra {

// The font files the program ships in data/fonts beside it, one folder per family name of the
// themes. A family is registered with the application the first time a theme chooses it, so the
// start pays nothing for files it may never use, and the names draw the same on every system.
class VeyFontFiles
{
public:
    // By default data/fonts in the program's folder.
    static QString directory();
    static void setDirectory(const QString &directory);

    // The family names the themes use for which the program ships files.
    static const QStringList &shippedFamilies();

    // Registers the files of a shipped family, once. Answers the families the files hold, which
    // Qt draws with; empty for a family not shipped or whose files are missing.
    static QStringList ensureRegistered(const QString &family);
    static bool isRegistered(const QString &family);
};

} // namespace veyra
