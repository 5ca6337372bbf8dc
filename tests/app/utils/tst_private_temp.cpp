#include "support/suite.h"
#include "utils/private_temp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace veyra;

class TestPrivateTemp : public QObject
{
    Q_OBJECT

    QTemporaryDir work;

    QString expected() const { return work.filePath(QStringLiteral("veyra-%1")).arg(::getuid()); }

private Q_SLOTS:
    void initTestCase() { qputenv("TMPDIR", QFile::encodeName(work.path())); }

    void init()
    {
        QFile::remove(expected());
        QDir(expected()).removeRecursively();
    }

    void madeForThisUserOnly()
    {
        QCOMPARE(privateTempFolder(), expected());
        QCOMPARE(QFileInfo(expected()).permissions() & ~QFile::Permissions(0x7700),
            QFile::Permissions());
        QCOMPARE(privateTempFolder(), expected());
    }

    void looseFolderIsClosed()
    {
        QVERIFY(QDir().mkdir(expected(), QFile::Permissions(0x7777)));
        QCOMPARE(privateTempFolder(), expected());
        QCOMPARE(QFileInfo(expected()).permissions() & ~QFile::Permissions(0x7700),
            QFile::Permissions());
    }

    // Someone else took the name first: nothing is written there.
    void linkOrFileInTheWayGivesNone()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), expected()));
        QVERIFY(!privateTempFolder());
        QVERIFY(QFile::remove(expected()));

        QFile file(expected());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!privateTempFolder());
    }
};

VEYRA_TEST_MAIN(TestPrivateTemp)
#include "tst_private_temp.moc"
