/*
 * Checks that privateTempFolderIn makes or finds a folder named "veyra-" plus the user id inside
 * the given parent, with permission bits 0700, and returns the same path on a second call. It also
 * checks that it returns nothing when that name is already taken by a folder others may enter or
 * write, or by a symbolic link.
 */
#include "utils/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace veyra;

class TestPrivateFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void madeClosedToOthers()
    {
        QTemporaryDir parent;
        const std::optional<QString> folder = privateTempFolderIn(parent.path());
        QVERIFY(folder);
        QCOMPARE(*folder, parent.path() + QStringLiteral("/veyra-") + QString::number(getuid()));
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(*folder).constData(), &status), 0);
        // Masking with 0777 keeps only the permission bits, so the file-type bits in st_mode do
        // not spoil the comparison.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        QCOMPARE(privateTempFolderIn(parent.path()), folder); // found again on the next use
    }

    void refusesWhatAnotherUserCouldHavePlanted()
    {
        QTemporaryDir parent;
        const QString name = QStringLiteral("veyra-") + QString::number(getuid());

        // A folder others may enter or write.
        QVERIFY(QDir(parent.path()).mkdir(name));
        // chmod is needed because mkdir is subject to the umask and would not reliably leave the
        // folder at 0777.
        QVERIFY(::chmod(QFile::encodeName(parent.filePath(name)).constData(), 0777) == 0);
        QCOMPARE(privateTempFolderIn(parent.path()), std::nullopt);

        // A link in the folder's place, even to a private folder.
        QTemporaryDir other;
        QTemporaryDir linkParent;
        // A second parent is used so the 0777 folder from the first case is not what gets rejected
        // here; the link's target is a QTemporaryDir, which is created owner-only.
        QVERIFY(QFile::link(other.path(), linkParent.filePath(name)));
        QCOMPARE(privateTempFolderIn(linkParent.path()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_private_folder.moc"
