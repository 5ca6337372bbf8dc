#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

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

// Everyday texts drawn with symbols that are no emoji, each with more of them than a bubble shows
// emoji, named: a duty roster between two rules, a directory tree, a table in box drawing, Braille
// art, steps in circled numbers, a star rating, a chart of block elements with arrows.
inline QList<std::pair<QString, QString>> everydaySymbolTexts()
{
    const QString rule(30, QChar(0x2501));
    const QString roster = QStringList { rule, QStringLiteral("三月值班表"),
        QStringLiteral("● 周一 张三（白班）"), QStringLiteral("● 周二 李四（夜班）"),
        QStringLiteral("● 周三 王五（白班）"), QStringLiteral("● 周四 赵六（夜班）"),
        QStringLiteral("● 周五 孙七（白班）"), rule, QStringLiteral("有事请提前两天在群里说") }
                               .join(u'\n');

    QStringList tree { QStringLiteral("project/") };
    for (int i = 1; i <= 12; ++i) {
        tree << QStringLiteral("├── module%1/").arg(i) << QStringLiteral("│   ├── source.cpp")
             << QStringLiteral("│   └── source.h");
    }
    tree << QStringLiteral("└── README.md");

    const QString border = QStringLiteral("──────");
    const auto ruleOf = [&border](QChar left, QChar middle, QChar right) {
        return left + border + middle + border + right;
    };
    QStringList table { ruleOf(u'┌', u'┬', u'┐'), QStringLiteral("│ 姓名 │ 分机 │") };
    for (const char *name : { "张三", "李四", "王五" }) {
        table << ruleOf(u'├', u'┼', u'┤')
              << QStringLiteral("│ %1 │ 1234 │").arg(QString::fromUtf8(name));
    }
    table << ruleOf(u'└', u'┴', u'┘');

    QStringList braille;
    for (int line = 0; line < 8; ++line) {
        QString row;
        for (int i = 0; i < 16; ++i)
            row += QChar(0x2800 + (line * 37 + i * 11) % 256);
        braille << row;
    }

    QStringList steps;
    for (int i = 0; i < 20; ++i) {
        steps << QStringLiteral("%1 第 %2 步 → 见 %3 和 %4")
                     .arg(QChar(0x2460 + i))
                     .arg(i + 1)
                     .arg(QChar(0x2460 + (i + 1) % 20))
                     .arg(QChar(0x2460 + (i + 2) % 20));
    }

    QStringList stars;
    for (int i = 1; i <= 14; ++i)
        stars << QStringLiteral("第 %1 项：").arg(i) + QStringLiteral("★").repeated(1 + i % 5)
                + QStringLiteral("☆").repeated(4 - i % 5);

    QStringList chart;
    for (int i = 0; i < 8; ++i)
        chart << QStringLiteral("CPU%1 ▁▂▃▅▇█▇▅▃▂ ≤ 80% → 正常 ■ ▲").arg(i);

    return { { QStringLiteral("a duty roster"), roster },
        { QStringLiteral("a directory tree"), tree.join(u'\n') },
        { QStringLiteral("a table in box drawing"), table.join(u'\n') },
        { QStringLiteral("Braille art"), braille.join(u'\n') },
        { QStringLiteral("steps in circled numbers"), steps.join(u'\n') },
        { QStringLiteral("a star rating"), stars.join(u'\n') },
        { QStringLiteral("a chart with arrows"), chart.join(u'\n') } };
}

} // namespace veyra::test
