#include "desktop/profile_lock.h"
#include "support/await.h"
#include "support/failing_locks.h"
#include "support/held_to_file_modes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "support/tiny_disk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

using namespace veyra;
using Cause = ProfileFolderProblem::Cause;

Q_DECLARE_METATYPE(std::optional<Cause>)

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The number of a process of this machine that has ended.
qint64 endedProcess()
{
    QProcess done;
    done.start(QStringLiteral("true"), {});
    done.waitForFinished(60000);
    return done.processId() > 0 ? done.processId() : 999999;
}

// Whether some process holds the system's lock on the file, asked as another start would.
bool lockIsHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

// What may stand at the lock's place when a start comes, and whether the start takes the profile.
class TestProfileLock : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString folder() const { return m_dir->filePath(QStringLiteral("profile")); }
    QString lock() const { return folder() + QStringLiteral("/veyra.lock"); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(folder()));
        ProfileLock::useFolder(folder());
    }

    void cleanup() { ProfileLock::useFolder(m_dir->filePath(QStringLiteral("unused"))); }

    // None of these is a running process of this user: each is taken over, and whatever a link
    // pointed at or a folder held is left as it was.
    void leftoversAreTakenOver_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("empty file after a power cut") << "empty";
        QTest::newRow("written on another machine") << "foreign host";
        QTest::newRow("a process that has ended") << "stale pid";
        QTest::newRow("a link to a file") << "link to file";
        QTest::newRow("a link to a folder") << "link to folder";
        QTest::newRow("a dangling link") << "dangling link";
        QTest::newRow("a folder with something in it") << "folder";
    }

    void leftoversAreTakenOver()
    {
        QFETCH(QString, left);
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        const QByteArray precious = "not the program's\n";
        if (left == QLatin1String("empty"))
            writeFile(lock(), {});
        if (left == QLatin1String("foreign host"))
            writeFile(lock(), "4242\nveyra\nroaming-laptop\n");
        if (left == QLatin1String("stale pid"))
            writeFile(lock(),
                QByteArray::number(endedProcess()) + '\n'
                    + QCoreApplication::applicationName().toUtf8() + '\n'
                    + QSysInfo::machineHostName().toUtf8() + '\n');
        if (left == QLatin1String("link to file")) {
            writeFile(elsewhere, precious);
            QVERIFY(QFile::link(elsewhere, lock()));
        }
        if (left == QLatin1String("link to folder")) {
            QVERIFY(QDir().mkpath(elsewhere));
            writeFile(elsewhere + QStringLiteral("/veyra.lock"), precious);
            QVERIFY(QFile::link(elsewhere, lock()));
        }
        if (left == QLatin1String("dangling link"))
            QVERIFY(QFile::link(elsewhere, lock()));
        if (left == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lock()));
            writeFile(lock() + QStringLiteral("/note"), precious);
        }

        QVERIFY(ProfileLock::tryTake());
        QCOMPARE(ProfileLock::problem(), std::nullopt);
        const QFileInfo taken(lock());
        QVERIFY(taken.isFile() && !taken.isSymLink());
        QVERIFY(bytesOf(lock()).startsWith(QByteArray::number(QCoreApplication::applicationPid())));
        if (left == QLatin1String("link to file"))
            QCOMPARE(bytesOf(elsewhere), precious);
        if (left == QLatin1String("link to folder"))
            QCOMPARE(bytesOf(elsewhere + QStringLiteral("/veyra.lock")), precious);
        if (left == QLatin1String("dangling link"))
            QVERIFY(!QFileInfo::exists(elsewhere));
        if (left == QLatin1String("folder")) {
            const QStringList aside
                = QDir(folder()).entryList({ QStringLiteral("veyra.lock.aside-*") }, QDir::Dirs);
            QCOMPARE(aside.size(), 1);
            QCOMPARE(bytesOf(folder() + '/' + aside.first() + QStringLiteral("/note")), precious);
        }

        // Held now: another start is refused.
        QLockFile second(lock());
        QVERIFY(!second.tryLock(0));
        QVERIFY(!second.removeStaleLockFile());
    }

    // A running process holds the lock, whatever its file says: the start is refused and the
    // file stays.
    void aRunningHolderIsNeverDisplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("says nothing") << QByteArray() << false;
        QTest::newRow("says another machine")
            << QByteArray("4242\nveyra\nroaming-laptop\n") << false;
        // The holder reads only, and so does this start.
        QTest::newRow("read-only, says nothing") << QByteArray() << true;
    }

    void aRunningHolderIsNeverDisplaced()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readOnly);
        writeFile(lock(), content);
        if (readOnly)
            QVERIFY(QFile::setPermissions(lock(), QFile::ReadOwner));
        QProcess holder;
        // One process that holds the system's lock on the file and then only sleeps.
        holder.start(QStringLiteral("bash"),
            { QStringLiteral("-c"),
                QStringLiteral(
                    "exec 9<\"$0\" && flock --nonblock 9 && echo held && exec sleep 600"),
                lock() });
        QByteArray said;
        QVERIFY(test::waitUntil([&] {
            said += holder.readAllStandardOutput();
            return said.contains("held");
        }));

        {
            const test::HeldToFileModes asAnyAccount;
            QVERIFY(!ProfileLock::tryTake());
        }
        QCOMPARE(bytesOf(lock()), content);

        holder.kill();
        holder.waitForFinished(60000);
        // Gone with its process: the next start takes it.
        const test::HeldToFileModes asAnyAccount;
        QVERIFY(ProfileLock::tryTake());
        QVERIFY(lockIsHeld(lock()));
    }

    // No running process holds the lock, but the folder or its file system stands in the way:
    // the start is never refused as if one did. It takes the lock where it can, and what keeps
    // the profile from being written or locked is said with the system's words. Root is held to
    // the modes as any other account is.
    void aFolderInTheWayIsNoRunningProcess_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<std::optional<Cause>>("cause");
        QTest::addColumn<int>("error");
        QTest::newRow("read-only lock file")
            << "read-only lock" << true << std::optional<Cause>() << 0;
        QTest::newRow("folder that cannot be written, lock left")
            << "closed folder, lock" << true << std::optional(Cause::NoPermission) << EACCES;
        QTest::newRow("folder that cannot be written, read-only lock left")
            << "closed folder, read-only lock" << true << std::optional(Cause::NoPermission)
            << EACCES;
        QTest::newRow("folder that cannot be written, no lock")
            << "closed folder" << false << std::optional(Cause::NoPermission) << EACCES;
        QTest::newRow("file system without locks, lock left")
            << "no locks, lock" << false << std::optional(Cause::NoLocks) << ENOLCK;
        QTest::newRow("full disk, lock left")
            << "full disk, lock" << true << std::optional(Cause::DiskFull) << ENOSPC;
    }

    void aFolderInTheWayIsNoRunningProcess()
    {
        QFETCH(QString, setup);
        QFETCH(bool, taken);
        QFETCH(std::optional<Cause>, cause);
        QFETCH(int, error);
        const auto has = [&](const char *part) { return setup.contains(QLatin1String(part)); };
        // Left by a process of this machine that has ended.
        if (has("lock"))
            writeFile(lock(),
                QByteArray::number(endedProcess()) + "\nveyra\n"
                    + QSysInfo::machineHostName().toUtf8() + '\n');
        if (has("read-only lock"))
            QVERIFY(QFile::setPermissions(lock(), QFile::ReadOwner));
        if (has("closed folder"))
            QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
        const auto reopen = qScopeGuard([&] {
            QFile::setPermissions(folder(), QFile::Permissions(0x7700));
            QFile::setPermissions(lock(), QFile::Permissions(0x6600));
        });

        {
            const test::HeldToFileModes asAnyAccount;
            std::optional<test::FailingLocks> noLocks;
            if (has("no locks"))
                noLocks.emplace();
            std::optional<test::TinyDisk> fullDisk;
            if (has("full disk"))
                fullDisk.emplace(0);
            QVERIFY(ProfileLock::tryTake());
        }
        QCOMPARE(lockIsHeld(lock()), taken);
        const std::optional<ProfileFolderProblem> &problem = ProfileLock::problem();
        QCOMPARE(problem.has_value(), cause.has_value());
        if (!problem)
            return;
        QCOMPARE(problem->cause, *cause);
        QVERIFY2(problem->detail.contains(qt_error_string(error)), qPrintable(problem->detail));
        QVERIFY2(problem->detail.contains(folder()), qPrintable(problem->detail));
    }

    // A folder where no lock can be made: the start goes on and says why.
    void aLockThatCannotBeMadeIsReported()
    {
        const QString file = m_dir->filePath(QStringLiteral("a-file"));
        writeFile(file, "x");
        ProfileLock::useFolder(file + QStringLiteral("/profile"));
        QVERIFY(ProfileLock::tryTake());
        QVERIFY(ProfileLock::problem());
        QVERIFY2(ProfileLock::problem()->detail.contains(file + QStringLiteral("/profile")),
            qPrintable(ProfileLock::problem()->detail));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestProfileLock)
#include "tst_profile_lock.moc"
