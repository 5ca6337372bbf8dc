/*
 * Compares two dotted versions part by part as whole numbers, with missing parts counting 0, so
 * "1.2" equals "1.2.0" and "1.10" is newer than "1.9".
 */
#include "utils/version_compare.h"

#include <QStringList>

namespace veyra {

namespace {

qint64 partValue(const QStringList &parts, qsizetype index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    // Spaces around a part are dropped first, so "1. 2" reads the same as "1.2".
    const qint64 value = parts.at(index).trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = partValue(left, i);
        const qint64 y = partValue(right, i);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

} // namespace veyra
