#pragma once

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>

namespace veyra::test {

// Input-method commits into a full field holding "abcde" (bound 5), the caret at its end: the
// commit, the units before the caret it replaces, the text after, the units told left out. A
// commit fits whole, is cut and told, or leaves the text as it was: what it replaces goes only
// with what takes its place.
inline void fullFieldCommits()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaced");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("leftOut");
    QTest::newRow("fits in place of what it replaces")
        << QStringLiteral("XY") << 2 << QStringLiteral("abcXY") << 0;
    QTest::newRow("cut to what it replaces")
        << QStringLiteral("XYZ") << 2 << QStringLiteral("abcXY") << 1;
    QTest::newRow("nothing fits in its place")
        << QStringLiteral("😀") << 1 << QStringLiteral("abcde") << 2;
    QTest::newRow("nothing replaced, nothing fits")
        << QStringLiteral("字") << 0 << QStringLiteral("abcde") << 1;
}

// A row of fullFieldCommits, in a test given them.
struct FullFieldCommit
{
    QString commit;
    int replaced = 0;
    QString after;
    int leftOut = 0;

    static FullFieldCommit fetched()
    {
        QFETCH(QString, commit);
        QFETCH(int, replaced);
        QFETCH(QString, after);
        QFETCH(int, leftOut);
        return { commit, replaced, after, leftOut };
    }

    void sendTo(QWidget *field) const
    {
        QInputMethodEvent event;
        event.setCommitString(commit, -replaced, replaced);
        QCoreApplication::sendEvent(field, &event);
    }
};

} // namespace veyra::test
