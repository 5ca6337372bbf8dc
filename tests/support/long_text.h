#pragma once

#include <QString>
#include <QStringList>

namespace veyra::test {

// The unit repeated up to `length` UTF-16 units, cut there.
inline QString repeatedTo(const QString &unit, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    return text.left(length);
}

// `count` short numbered lines from `first` on, joined by line breaks.
inline QString numberedLines(int count, int first = 1)
{
    QStringList lines;
    for (int i = first; i < first + count; ++i)
        lines << QStringLiteral("第 %1 行：构建步骤完成").arg(i);
    return lines.join(u'\n');
}

} // namespace veyra::test
