#pragma once

#include <QList>
#include <QString>

namespace veyra {

// A font the settings offer: the name shown and the family stored; an empty family is the
// theme's own font.
struct FontChoice
{
    QString name;
    QString value;
};

const QList<FontChoice> &fontChoices();

// The nominal size in sp of a text size level; out-of-range levels count as the nearest one.
int levelSp(int level);
// "小", "标准", "大" or "超大", clamped the same way.
QString fontScaleLabel(int level);
// The text size row's subtitle: "标准 · 16sp".
QString textSizeText(int level);
// "系统默认" for the empty family, the choice's name for a family offered, else the family.
QString fontNameOf(const QString &family);
// The volume as a whole percentage: 0.456 shows "46%".
QString volumeText(double volume);
// What a stored program version shows: the version without its build number.
QString versionWithoutBuild(const QString &version);

} // namespace veyra
