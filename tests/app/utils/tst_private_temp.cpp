#include "support/held_to_file_modes.h"
#include "support/suite.h"
#include "utils/preference_store.h"
#include "utils/private_temp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace veyra;

class TestPrivateTemp : public QObject
{
    Q_OBJECT

    // A fresh one for each case: a process looks through a folder it has used once only when it
    // finds the folder open to others again.
    std::optional<QTemporaryDir> m_work;

    QString runtime() const { return m_work->filePath(QStringLiteral("run")); }
    QString cache() const { return m_work->filePath(QStringLiteral("cache")); }
    QString home() const { return m_work->filePath(QStringLiteral("home")); }
    QString data() const { return m_work->filePath(QStringLiteral("data")); }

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
        m_work.emplace();
        QVERIFY(QDir().mkdir(runtime(), QFile::Permissions(0x7700)));
        QVERIFY(QDir().mkdir(home(), QFile::Permissions(0x7700)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data()));
        qputenv("HOME", QFile::encodeName(home()));
        // The shared temporary folder is never where it goes.
        qputenv("TMPDIR", QFile::encodeName(m_work->path()));
    }

    // Files and folders of another account, as it leaves them in a folder open to it.
    static void makeForeign(const QString &path, bool folder, QFile::Permissions mode)
    {
        if (folder) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64, 'f'));
        }
        QVERIFY(QFile::setPermissions(path, mode));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    // What the folder holds at any depth, by path below it, and whose each entry is.
    static QMap<QString, uint> contentsOf(const QString &folder)
    {
        QMap<QString, uint> found;
        QDirIterator entries(folder,
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            struct stat info
            {
            };
            ::lstat(QFile::encodeName(path).constData(), &info);
            found.insert(QDir(folder).relativeFilePath(path), info.st_uid);
        }
        return found;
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
        // Everything made under umask 002: the profile's folder is the program's to close.
        QTest::newRow("no runtime folder, cache and home others may write, umask 002")
            << "unset, group cache, group home, umask"
            << "profile/private";
        QTest::newRow("nowhere of ours") << "unset, shared cache, shared home, no profile"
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
        if (setup.contains(QLatin1String("group home")))
            QVERIFY(QFile::setPermissions(home(), QFile::Permissions(0x7770)));
        if (setup.contains(QLatin1String("no profile"))) {
            QFile file(data());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const mode_t umaskBefore = ::umask(setup.contains(QLatin1String("umask")) ? 002 : 022);
        const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });

        const std::optional<QString> folder = privateTempFolder();
        if (expected.isEmpty()) {
            QVERIFY(!folder);
            return;
        }
        const QString profile = PreferenceStore::supportFolder();
        QVERIFY(profile.startsWith(data() + QLatin1Char('/')));
        QCOMPARE(folder,
            expected.startsWith(QLatin1String("profile/"))
                ? profile + expected.mid(int(qstrlen("profile")))
                : m_work->filePath(expected));
        QVERIFY(ownerOnly(*folder));
        if (setup == QLatin1String("unset, umask"))
            QVERIFY(ownerOnly(cache()));
        if (expected.startsWith(QLatin1String("profile/")))
            QVERIFY(ownerOnly(profile));
        // Asked again, the same folder.
        QCOMPARE(privateTempFolder(), folder);
        QVERIFY(QFileInfo::exists(elsewhere.path()));
    }

    // Whatever another account made in the folder while it was open to others is gone before the
    // folder is handed out, at any depth, whether the folder is open when this process comes to it
    // or was closed before; what is the user's own stays, and a link is never followed.
    void nothingOfAnotherAccountIsKept_data()
    {
        QTest::addColumn<bool>("openToOthers");
        QTest::newRow("open to others") << true;
        QTest::newRow("closed before") << false;
    }

    void nothingOfAnotherAccountIsKept()
    {
        QFETCH(bool, openToOthers);
        if (::getuid() != 0)
            QSKIP("making files of another account needs root");
        const QString folder = runtime() + QStringLiteral("/veyra");
        const QTemporaryDir elsewhere;
        QVERIFY(QDir().mkdir(folder, QFile::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        // The user's own: a file, and a folder made under umask 002 that others wrote into too.
        QVERIFY(QDir(folder).mkpath(QStringLiteral("veyra_toast/kept")));
        QVERIFY(QFile::setPermissions(
            folder + QStringLiteral("/veyra_toast"), QFile::Permissions(0x7777)));
        QFile own(folder + QStringLiteral("/sound.wav"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.close();
        const QFile::Permissions readable(0x7644);
        makeForeign(folder + QStringLiteral("/veyra_handoff.key"), false, readable);
        makeForeign(folder + QStringLiteral("/veyra_toast/win_toast_2.ps1"), false, readable);
        makeForeign(
            folder + QStringLiteral("/veyra_media_cache"), true, QFile::Permissions(0x7777));
        makeForeign(
            folder + QStringLiteral("/veyra_media_cache/deep"), true, QFile::Permissions(0x7777));
        makeForeign(folder + QStringLiteral("/veyra_media_cache/deep/picture"), false, readable);
        QVERIFY(QFile::link(elsewhere.path(), folder + QStringLiteral("/veyra_voice_cache")));
        QCOMPARE(
            ::lchown(QFile::encodeName(folder + QStringLiteral("/veyra_voice_cache")).constData(),
                65534, 65534),
            0);
        QFile there(elsewhere.filePath(QStringLiteral("theirs")));
        QVERIFY(there.open(QIODevice::WriteOnly));
        there.close();
        if (!openToOthers)
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7700)));

        // As any account, which cannot pass file modes as root does.
        const test::HeldToFileModes asAnyAccount;
        QCOMPARE(privateTempFolder(), folder);
        QVERIFY(ownerOnly(folder));
        const QMap<QString, uint> left = contentsOf(folder);
        for (const char *own : { "sound.wav", "veyra_toast", "veyra_toast/kept" })
            QVERIFY2(left.contains(QString::fromLatin1(own)), own);
        for (auto entry = left.begin(); entry != left.end(); ++entry)
            QVERIFY2(entry.value() == ::getuid(), qPrintable(entry.key()));
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("theirs"))));
    }

    // A folder of another account that the user cannot empty keeps the folder from being used: the
    // next place serves.
    void aFolderOfAnotherAccountThatCannotBeEmptied()
    {
        if (::getuid() != 0)
            QSKIP("making files of another account needs root");
        const QString folder = runtime() + QStringLiteral("/veyra");
        QVERIFY(QDir().mkdir(folder, QFile::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        makeForeign(folder + QStringLiteral("/closed"), true, QFile::Permissions(0x7777));
        makeForeign(folder + QStringLiteral("/closed/inside"), false, QFile::Permissions(0x7644));
        QVERIFY(
            QFile::setPermissions(folder + QStringLiteral("/closed"), QFile::Permissions(0x7700)));

        const test::HeldToFileModes asAnyAccount;
        QCOMPARE(privateTempFolder(), m_work->filePath(QStringLiteral("cache/veyra")));
    }

    // The profile's folder is the last place, so it has a way out: whatever stands at its name
    // goes aside whole and the folder is made anew, and a profile folder kept elsewhere and linked
    // to is used where it is. A link to a folder that is not the user's own, or a link of another
    // account's, still gives none, and nothing is made through it.
    void theProfilesFolderHasAWayOut_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a file") << "file"
                                << "profile/private";
        QTest::newRow("a link to a folder of the user's") << "link"
                                                          << "profile/private";
        QTest::newRow("a folder of another account's") << "foreign"
                                                       << "profile/private";
        QTest::newRow("a folder holding what the user cannot remove") << "holding"
                                                                      << "profile/private";
        QTest::newRow("the profile a link to a folder of the user's") << "profile link"
                                                                      << "elsewhere/private";
        QTest::newRow("the profile a link to another account's folder") << "profile link, foreign"
                                                                        << "";
        QTest::newRow("the profile a link of another account's") << "profile link of another"
                                                                 << "";
    }

    void theProfilesFolderHasAWayOut()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        if (::getuid() != 0)
            QSKIP("making files of another account needs root");
        // Neither the runtime folder, nor the cache, nor the home folder can serve.
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QDir().mkdir(cache(), QFile::Permissions(0x7770)));
        QVERIFY(QFile::setPermissions(cache(), QFile::Permissions(0x7770)));
        QVERIFY(QFile::setPermissions(home(), QFile::Permissions(0x7770)));
        const QString profile = PreferenceStore::supportFolder();
        const QString inProfile = profile + QStringLiteral("/private");
        const QString elsewhere = m_work->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere, QFile::Permissions(0x7700)));
        const QString theirs = m_work->filePath(QStringLiteral("theirs"));
        if (setup == QLatin1String("profile link, foreign"))
            makeForeign(theirs, true, QFile::Permissions(0x7777));
        const QString linked = setup == QLatin1String("profile link, foreign") ? theirs : elsewhere;
        if (setup.startsWith(QLatin1String("profile link"))) {
            QVERIFY(QDir().mkpath(QFileInfo(profile).path()));
            QVERIFY(QFile::link(linked, profile));
        } else {
            QVERIFY(QDir().mkpath(profile));
        }
        if (setup == QLatin1String("profile link of another"))
            QCOMPARE(::lchown(QFile::encodeName(profile).constData(), 65534, 65534), 0);
        if (setup == QLatin1String("file")) {
            QFile file(inProfile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (setup == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, inProfile));
        if (setup == QLatin1String("foreign")) {
            makeForeign(inProfile, true, QFile::Permissions(0x7700));
            makeForeign(inProfile + QStringLiteral("/theirs"), false, QFile::Permissions(0x7600));
        }
        if (setup == QLatin1String("holding")) {
            QVERIFY(QDir().mkdir(inProfile, QFile::Permissions(0x7700)));
            makeForeign(inProfile + QStringLiteral("/closed"), true, QFile::Permissions(0x7777));
            makeForeign(
                inProfile + QStringLiteral("/closed/inside"), false, QFile::Permissions(0x7644));
            QVERIFY(QFile::setPermissions(
                inProfile + QStringLiteral("/closed"), QFile::Permissions(0x7700)));
        }
        struct stat before
        {
        };
        const bool inTheWay = ::lstat(QFile::encodeName(inProfile).constData(), &before) == 0;

        std::optional<QString> folder;
        std::optional<QString> again;
        bool written = false;
        {
            // As any account, which cannot pass file modes as root does.
            const test::HeldToFileModes asAnyAccount;
            folder = privateTempFolder();
            again = privateTempFolder();
            if (folder) {
                QFile file(*folder + QStringLiteral("/veyra_handoff.key"));
                written = file.open(QIODevice::WriteOnly) && file.write("key") == 3;
            }
        }
        QCOMPARE(again, folder);
        if (expected.isEmpty()) {
            QVERIFY(!folder);
            // Nothing was made through the link.
            QCOMPARE(contentsOf(linked), (QMap<QString, uint>()));
            return;
        }
        QCOMPARE(folder,
            expected.startsWith(QLatin1String("profile/"))
                ? profile + expected.mid(int(qstrlen("profile")))
                : m_work->filePath(expected));
        QVERIFY(ownerOnly(*folder));
        QVERIFY(written);
        // What stood in the way is kept whole beside it, under a new name, once.
        const QStringList aside = QDir(profile).entryList(
            { QStringLiteral("private.aside-*") }, QDir::AllEntries | QDir::Hidden | QDir::System);
        QCOMPARE(aside.size(), inTheWay ? 1 : 0);
        if (!inTheWay)
            return;
        struct stat after
        {
        };
        const QString kept = profile + u'/' + aside.first();
        QCOMPARE(::lstat(QFile::encodeName(kept).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        if (setup == QLatin1String("holding"))
            QVERIFY(QFileInfo::exists(kept + QStringLiteral("/closed/inside")));
    }
};

VEYRA_TEST_MAIN(TestPrivateTemp)
#include "tst_private_temp.moc"
