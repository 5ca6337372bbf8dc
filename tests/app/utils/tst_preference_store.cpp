#include "utils/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace veyra;

class TestPreferenceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedValuesSurviveAReload()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
        {
            PreferenceStore store(path);
            QVERIFY(store.setString(QStringLiteral("server_host"), QStringLiteral("h:1")));
            QVERIFY(store.setBool(QStringLiteral("settings_dark_mode"), true));
            QVERIFY(store.setInt(QStringLiteral("settings_font_size_level"), 3));
            QVERIFY(store.setDouble(QStringLiteral("settings_font_scale"), 1.15));
            QVERIFY(store.setStringList(
                QStringLiteral("ids"), { QStringLiteral("a"), QStringLiteral("中") }));
            QVERIFY(store.setString(QStringLiteral("gone"), QStringLiteral("x")));
            QVERIFY(store.remove(QStringLiteral("gone")));
        }
        PreferenceStore store(path);
        QCOMPARE(store.getString(QStringLiteral("server_host")), QStringLiteral("h:1"));
        QCOMPARE(store.getBool(QStringLiteral("settings_dark_mode")), true);
        QCOMPARE(store.getInt(QStringLiteral("settings_font_size_level")), 3);
        QCOMPARE(store.getDouble(QStringLiteral("settings_font_scale")), 1.15);
        QCOMPARE(store.getStringList(QStringLiteral("ids")), QStringList({ "a", "中" }));
        QVERIFY(!store.contains(QStringLiteral("gone")));
        // Another type reads as absent; a whole number is a fine real number.
        QVERIFY(!store.getInt(QStringLiteral("server_host")));
        QVERIFY(!store.getString(QStringLiteral("settings_dark_mode")));
        QCOMPARE(store.getDouble(QStringLiteral("settings_font_size_level")), 3.0);
    }

    void failedWriteReportsFalseAndKeepsTheOldValues()
    {
        QTemporaryDir dir;
        // A regular file where the folder should be: no write can succeed, even as root.
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferenceStore store(dir.filePath(QStringLiteral("blocked/prefs.json")));
        QVERIFY(!store.setString(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(!store.lastError().isEmpty());
        QVERIFY(!store.contains(QStringLiteral("k")));
    }

    void failedWriteLeavesTheFileAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        PreferenceStore store(path);
        QVERIFY(store.setString(QStringLiteral("k"), QStringLiteral("old")));
        // Make the folder unusable for the save file's temporary sibling.
        QVERIFY(QDir().rename(dir.path(), dir.path() + QStringLiteral(".moved")));
        QFile blocker(dir.path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!store.setString(QStringLiteral("k"), QStringLiteral("new")));
        QCOMPARE(store.getString(QStringLiteral("k")), QStringLiteral("old"));
        QFile::remove(dir.path());
        QVERIFY(QDir().rename(dir.path() + QStringLiteral(".moved"), dir.path()));
        QCOMPARE(PreferenceStore(path).getString(QStringLiteral("k")), QStringLiteral("old"));
    }

    void unreadableFileIsMovedAsideAndStartIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"server_host\": ");
        QTest::newRow("not an object") << QByteArray("[1,2]");
    }

    void unreadableFileIsMovedAsideAndStartIsEmpty()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        PreferenceStore store(path);
        QVERIFY(store.keys().isEmpty());
        const QStringList aside
            = QDir(dir.path()).entryList({ QStringLiteral("prefs.json.corrupt-*") });
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // The next write starts a fresh file and leaves the kept one alone.
        QVERIFY(store.setBool(QStringLiteral("x"), true));
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("prefs.json.corrupt-*") }).size(), 1);
    }

    // A pipe would block the first read for ever, and a folder cannot be read at all.
    void somethingOtherThanAFileIsMovedAside_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("folder") << false;
    }
    void somethingOtherThanAFileIsMovedAside()
    {
        QFETCH(bool, pipe);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(path));

        PreferenceStore store(path);
        QVERIFY(store.keys().isEmpty());
        QVERIFY(store.lastError().contains(QStringLiteral("not a plain file")));
        QCOMPARE(QDir(dir.path())
                     .entryList({ QStringLiteral("prefs.json.corrupt-*") },
                         QDir::AllEntries | QDir::System)
                     .size(),
            1);
        QVERIFY(store.setBool(QStringLiteral("x"), true));
        QCOMPARE(PreferenceStore(path).getBool(QStringLiteral("x")), true);
    }
};

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
