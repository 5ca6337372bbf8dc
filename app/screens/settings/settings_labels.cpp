/*
 * Turns stored settings values into the text the settings page shows: font names, text size
 * levels, volume and program version. Size lookups clamp the level through the theme before
 * indexing its table. The font list is built once, on first call, and shared by reference.
 */
#include "screens/settings/settings_labels.h"

#include "theme/theme.h"

#include <cmath>

namespace veyra {

const QList<FontChoice> &fontChoices()
{
    static const QList<FontChoice> choices {
        { QStringLiteral("系统默认"), QString() },
        { QStringLiteral("霞鹜文楷"), VeyTheme::kFamilyWenKai },
        { QStringLiteral("思源宋体"), VeyTheme::kFamilyNotoSerif },
    };
    return choices;
}

int levelSp(int level)
{
    return VeyTheme::fontSizeLevels()[VeyTheme::clampFontSizeLevel(level)].nominalSize;
}

QString fontScaleLabel(int level)
{
    return VeyTheme::fontSizeLevels()[VeyTheme::clampFontSizeLevel(level)].name;
}

QString textSizeText(int level)
{
    return fontScaleLabel(level) + QStringLiteral(" · ") + QString::number(levelSp(level))
        + QStringLiteral("sp");
}

QString fontNameOf(const QString &family)
{
    for (const FontChoice &choice : fontChoices()) {
        if (choice.value == family)
            return choice.name;
    }
    return family;
}

QString volumeText(double volume)
{
    // Rounds rather than truncates, so 0.999 shows 100% and not 99%.
    return QString::number(std::lround(volume * 100)) + QStringLiteral("%");
}

QString versionWithoutBuild(const QString &version)
{
    // Keeps what comes before the first '+': "2.1.0+57" gives "2.1.0", and a version without '+'
    // comes back whole.
    return version.section(QLatin1Char('+'), 0, 0).trimmed();
}

} // namespace veyra
