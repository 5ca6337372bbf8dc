#include "support/suite.h"
#include "utils/private_temp.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace veyra;

class TestPrivateTemp : public QObject
{
    Q_OBJECT

    QTemporaryDir work;

    QString runtime() const { return work.filePath(QStringLiteral("run")); }
    QString cache() const { return work.filePath(QStringLiteral("cache")); }
    QString home() const { return work.filePath(QStringLiteral("home")); }

    static bool ownerOnly(const QString &path)
    {
        struct stat info
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && (info.st_mode & 0777) == 0700 && info.st_uid == ::getuid();
    }

private Q_SLOTS:
    void init()
    {
        QDir(runtime()).removeRecursively();
        QDir(cache()).removeRecursively();
        QDir(home()).removeRecursively();
        QVERIFY(QDir().mkdir(runtime(), QFile::Permissions(0x7700)));
        QVERIFY(QDir().mkdir(home(), QFile::Permissions(0x7700)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache()));
        qputenv("HOME", QFile::encodeName(home()));
        // The shared temporary folder is never where it goes.
        qputenv("TMPDIR", QFile::encodeName(work.path()));
    }

    // The runtime folder first, the cache folder when the runtime folder cannot serve, the home
    // folder when neither can.
    void whereTheFolderIsMade_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("runtime folder") << ""
                                        << "run/veyra";
        QTest::newRow("loose folder of ours is closed") << "loose"
                                                        << "run/veyra";
        QTest::newRow("no runtime folder") << "unset"
                                           << "cache/veyra";
        QTest::newRow("runtime folder others may write") << "shared runtime"
                                                         << "cache/veyra";
        QTest::newRow("a link in the way") << "link"
                                           << "cache/veyra";
        QTest::newRow("a file in the way") << "file"
                                           << "cache/veyra";
        QTest::newRow("another owner's folder in the way") << "foreign"
                                                           << "cache/veyra";
        // The cache folder is made the owner's alone whatever the umask, so it can serve.
        QTest::newRow("no runtime folder, no cache folder yet, umask 002") << "unset, umask"
                                                                           << "cache/veyra";
        // A cache folder made under umask 002.
        QTest::newRow("no runtime folder, cache others may write") << "unset, group cache"
                                                                   << "home/.veyra";
        QTest::newRow("no runtime folder, cache of another account") << "unset, foreign cache"
                                                                     << "home/.veyra";
        QTest::newRow("nowhere of ours") << "unset, shared cache, shared home"
                                         << "";
    }

    void whereTheFolderIsMade()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        const QString inRuntime = runtime() + QStringLiteral("/veyra");
        QTemporaryDir elsewhere;
        if (setup.startsWith(QLatin1String("unset")))
            qunsetenv("XDG_RUNTIME_DIR");
        if (setup == QLatin1String("loose"))
            QVERIFY(QDir().mkdir(inRuntime, QFile::Permissions(0x7777)));
        if (setup == QLatin1String("shared runtime"))
            QVERIFY(QFile::setPermissions(runtime(), QFile::Permissions(0x7777)));
        if (setup == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere.path(), inRuntime));
        if (setup == QLatin1String("file")) {
            QFile file(inRuntime);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (setup == QLatin1String("foreign")) {
            if (::getuid() != 0)
                QSKIP("making a folder of another account needs root");
            QVERIFY(QDir().mkdir(inRuntime, QFile::Permissions(0x7700)));
            QCOMPARE(::chown(QFile::encodeName(inRuntime).constData(), 65534, 65534), 0);
        }
        if (setup.contains(QLatin1String("shared cache"))) {
            QVERIFY(QDir().mkdir(cache(), QFile::Permissions(0x7777)));
            QVERIFY(QFile::setPermissions(cache(), QFile::Permissions(0x7777)));
        }
        if (setup.contains(QLatin1String("group cache"))) {
            QVERIFY(QDir().mkdir(cache()));
            QVERIFY(QFile::setPermissions(cache(), QFile::Permissions(0x7770)));
        }
        if (setup.contains(QLatin1String("foreign cache"))) {
            if (::getuid() != 0)
                QSKIP("making a folder of another account needs root");
            QVERIFY(QDir().mkdir(cache(), QFile::Permissions(0x7700)));
            QCOMPARE(::chown(QFile::encodeName(cache()).constData(), 65534, 65534), 0);
        }
        if (setup.contains(QLatin1String("shared home")))
            QVERIFY(QFile::setPermissions(home(), QFile::Permissions(0x7777)));
        const mode_t umaskBefore = ::umask(setup.contains(QLatin1String("umask")) ? 002 : 022);
        const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });

        const std::optional<QString> folder = privateTempFolder();
        if (expected.isEmpty()) {
            QVERIFY(!folder);
            return;
        }
        QCOMPARE(folder, work.filePath(expected));
        QVERIFY(ownerOnly(*folder));
        if (setup.contains(QLatin1String("umask")))
            QVERIFY(ownerOnly(cache()));
        // Asked again, the same folder.
        QCOMPARE(privateTempFolder(), folder);
        QVERIFY(QFileInfo::exists(elsewhere.path()));
    }
};

VEYRA_TEST_MAIN(TestPrivateTemp)
#include "tst_private_temp.moc"
