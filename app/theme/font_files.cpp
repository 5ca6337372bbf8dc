#include "theme/font_files.h"

#include "theme/theme.h"
#include "utils/log_categories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>

namespace veyra {

namespace {

struct Registry
{
    QString directory;
    // Family name of the themes → families its files hold; empty when they could not be used.
    // Each family is tried once: a theme is applied on every change of the display choices.
    QHash<QString, QStringList> tried;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

QString VeyFontFiles::directory()
{
    if (registry().directory.isEmpty())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/data/fonts");
    return registry().directory;
}

void VeyFontFiles::setDirectory(const QString &directory)
{
    registry().directory = directory;
}

const QStringList &VeyFontFiles::shippedFamilies()
{
    static const QStringList families { VeyTheme::kFamilyWenKai, VeyTheme::kFamilyNotoSerif };
    return families;
}

bool VeyFontFiles::isRegistered(const QString &family)
{
    return !registry().tried.value(family).isEmpty();
}

QStringList VeyFontFiles::ensureRegistered(const QString &family)
{
    // Only the known names become a folder: a stored choice never picks a path.
    if (!shippedFamilies().contains(family))
        return {};
    const auto known = registry().tried.constFind(family);
    if (known != registry().tried.constEnd())
        return *known;

    const QDir folder(directory() + QLatin1Char('/') + family);
    QStringList families;
    const QStringList files = folder.entryList(
        { QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc") }, QDir::Files,
        QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(folder.filePath(file));
        if (id < 0) {
            qCWarning(lcLook) << "font file not usable:" << folder.filePath(file);
            continue;
        }
        for (const QString &name : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(name))
                families.append(name);
        }
    }
    if (families.isEmpty())
        qCWarning(lcLook) << "no font files for" << family << "in" << folder.path();
    else
        qCInfo(lcLook) << "font" << family << "registered from" << folder.path();
    registry().tried.insert(family, families);
    return families;
}

} // namespace veyra
