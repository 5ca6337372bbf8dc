/*
 * Checks PreferenceStore, a JSON file of typed settings kept on disk, by creating stores on files
 * in temporary folders and reopening them to see what was saved. The cases cover typed round trips
 * and writes that fail, which must leave both memory and file as they were. Files that cannot be
 * parsed or are not plain files should be moved aside as .corrupt-* copies. A read failure blocks
 * every write until a later read succeeds. Further cases cover duplicate keys, 64-bit integer
 * limits and removal of a left-over temporary save file, and one test injects its own file reader
 * to model a file that exists but cannot be opened.
 */
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace veyra;

namespace {

// QVERIFY here returns from this helper only, so a failed open is recorded as a test failure while
// the caller keeps running.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readBack(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, which then fails any comparison with
    // real content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPreferenceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedValuesSurviveAReload()
    {
        QTemporaryDir dir;
        // The sub folder does not exist yet, so the first successful set shows that the store
        // creates parent folders.
        const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
        {
            // The inner scope destroys this store before a second one opens the same path, so
            // every value read below must come from disk.
            PreferenceStore store(path);
            QVERIFY(store.setString(QStringLiteral("server_host"), QStringLiteral("h:1")));
            QVERIFY(store.setBool(QStringLiteral("settings_dark_mode"), true));
            QVERIFY(store.setInt(QStringLiteral("settings_font_size_level"), 3));
            QVERIFY(store.setDouble(QStringLiteral("settings_font_scale"), 1.15));
            QVERIFY(store.setStringList(
                QStringLiteral("ids"), { QStringLiteral("a"), QStringLiteral("中") }));
            QVERIFY(store.setString(QStringLiteral("gone"), QStringLiteral("x")));
            // remove reports success for a key that was present, and the key stays gone after
            // reopening.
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
        // A refused write also leaves the in-memory values unchanged, so the key is not present.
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
        // A plain file now sits at the folder's path, so the save cannot create anything there.
        QFile blocker(dir.path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!store.setString(QStringLiteral("k"), QStringLiteral("new")));
        // The failed set keeps the old value in memory.
        QCOMPARE(store.getString(QStringLiteral("k")), QStringLiteral("old"));
        QFile::remove(dir.path());
        // Putting the folder back and reopening shows that the file on disk still holds the old
        // value.
        QVERIFY(QDir().rename(dir.path() + QStringLiteral(".moved"), dir.path()));
        QCOMPARE(PreferenceStore(path).getString(QStringLiteral("k")), QStringLiteral("old"));
    }

    void unreadableFileIsMovedAsideAndStartIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Truncated JSON and a valid array that is not an object both count as unreadable.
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
        // Exactly one copy with a corrupt- suffix is made beside the file, and it holds the
        // original bytes unchanged.
        const QStringList aside
            = QDir(dir.path()).entryList({ QStringLiteral("prefs.json.corrupt-*") });
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // The next write starts a fresh file and leaves the kept one alone.
        QVERIFY(store.setBool(QStringLiteral("x"), true));
        // A count of one again shows that the write neither moved the kept copy nor added another.
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("prefs.json.corrupt-*") }).size(), 1);
    }

    // A lock held by backup or antivirus software: the file is there but cannot be opened.
    void fileThatCannotBeReadIsNeverWrittenOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        const QByteArray original = R"({"server_host":"h:1","veymsg_token":"sealed"})";
        writeFile(path, original);
        bool locked = true;
        // The reader is passed in through the constructor and captures locked by reference, so
        // flipping the flag changes what the same store sees on its next read. While locked it
        // returns a Failed outcome with no data and a message, and otherwise it uses the real
        // reader.
        const auto reader = [&locked](const QString &file) {
            if (locked)
                return PreferenceStore::FileRead { PreferenceStore::FileRead::Outcome::Failed, {},
                    QStringLiteral("locked") };
            return PreferenceStore::readFile(file);
        };

        PreferenceStore store(path, reader);
        // A failed read is kept as readFailure and carries the reader's message.
        QVERIFY(store.readFailure());
        QVERIFY(store.readFailure()->contains(QLatin1String("locked")));
        // While the read has failed, setString, remove and apply all refuse. A store that never
        // saw the file's contents therefore cannot save over them.
        QVERIFY(!store.setString(QStringLiteral("settings_language"), QStringLiteral("en")));
        QVERIFY(!store.remove(QStringLiteral("server_host")));
        QVERIFY(!store.apply({ { QStringLiteral("a"), Json(1) } }));
        QVERIFY(store.lastError().contains(QLatin1String("locked")));
        // The file keeps its exact bytes and no corrupt copy is made, since a failed read is not
        // treated as bad content.
        QCOMPARE(readBack(path), original);
        QVERIFY(QDir(dir.path()).entryList({ QStringLiteral("prefs.json.corrupt-*") }).isEmpty());

        // Once the lock is gone, the next write reads the file first and keeps what it holds.
        locked = false;
        // Once reading works, the write succeeds, clears readFailure and is added to the keys the
        // file already held.
        QVERIFY(store.setString(QStringLiteral("settings_language"), QStringLiteral("en")));
        QVERIFY(!store.readFailure());
        PreferenceStore reopened(path);
        QCOMPARE(reopened.getString(QStringLiteral("server_host")), QStringLiteral("h:1"));
        QCOMPARE(reopened.getString(QStringLiteral("veymsg_token")), QStringLiteral("sealed"));
        QCOMPARE(reopened.getString(QStringLiteral("settings_language")), QStringLiteral("en"));
    }

    void repeatedKeyKeepsItsFirstValueAndRemoveRemovesIt_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        // Each row repeats the key k, and value must return the first occurrence's value, dumped
        // back as compact JSON.
        QTest::newRow("scalars") << QByteArray(R"({"k":1,"k":2})") << QByteArray("1");
        // A nested object holding its own k counts as one value; only the repeats of the top-level
        // k matter.
        QTest::newRow("object then scalar") << QByteArray(R"({"k":{"a":[1,{"k":3}]},"x":0,"k":2})")
                                            << QByteArray(R"({"a":[1,{"k":3}]})");
        QTest::newRow("scalar then nested")
            << QByteArray(R"({"k":"a","k":{"b":[[{}],{"c":1}]}})") << QByteArray(R"("a")");
        // A whole number beyond 64 bits sends the document through the general parser.
        QTest::newRow("general parser")
            << QByteArray(R"({"big":123456789012345678901234567890,"k":[1],"k":{"z":1},"k":3})")
            << QByteArray("[1]");
    }

    void repeatedKeyKeepsItsFirstValueAndRemoveRemovesIt()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        writeFile(path, content);
        PreferenceStore store(path);
        // Dereferenced directly because every row contains k.
        QCOMPARE(json::dump(*store.value(QStringLiteral("k"))), expected);
        QCOMPARE(store.keys().count(QStringLiteral("k")), 1);
        QVERIFY(store.remove(QStringLiteral("k")));
        // Reloading from disk proves that remove dropped every copy of k from the file, not only
        // the one kept in memory.
        store.reload();
        QVERIFY(!store.contains(QStringLiteral("k")));
    }

    void wholeNumbersBeyond64BitsReadAsAbsent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        // max and min are exactly the qint64 limits. over is one past max and u64 is the unsigned
        // 64-bit maximum, so both are out of range.
        writeFile(path,
            R"({"max":9223372036854775807,"min":-9223372036854775808,"over":9223372036854775808,"u64":18446744073709551615})");
        PreferenceStore store(path);
        QCOMPARE(store.getInt(QStringLiteral("max")), std::numeric_limits<qint64>::max());
        QCOMPARE(store.getInt(QStringLiteral("min")), std::numeric_limits<qint64>::min());
        // Out-of-range integers read as absent rather than wrapping or being clamped.
        QVERIFY(!store.getInt(QStringLiteral("over")));
        QVERIFY(!store.getInt(QStringLiteral("u64")));
    }

    void interruptedWriteIsRemovedAtStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        writeFile(path, R"({"k":1})");
        // These names resemble the save file's but must be kept: a corrupt copy, a suffix of only
        // three characters, and a six-character suffix on another file's name.
        const QStringList others { QStringLiteral("prefs.json.corrupt-20261214T101010123"),
            QStringLiteral("prefs.json.Ab1"), QStringLiteral("other.json.Ab12Cd") };
        for (const QString &name : others)
            writeFile(dir.filePath(name), "keep");
        // The save file's name plus a dot and six characters counts as an interrupted write. Its
        // half-written JSON is deleted while the main file's value 1 still loads.
        writeFile(dir.filePath(QStringLiteral("prefs.json.Ab12Cd")), R"({"k":)");

        PreferenceStore store(path);
        QCOMPARE(store.getInt(QStringLiteral("k")), 1);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("prefs.json.Ab12Cd"))));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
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
        // No readFailure is set here, so writes stay allowed, and only lastError records why the
        // path was skipped.
        QVERIFY(!store.readFailure());
        QVERIFY(store.lastError().contains(QStringLiteral("not a plain file")));
        // QDir::System is needed for the listing to include a pipe, and AllEntries includes the
        // moved folder.
        QCOMPARE(QDir(dir.path())
                     .entryList({ QStringLiteral("prefs.json.corrupt-*") },
                         QDir::AllEntries | QDir::System)
                     .size(),
            1);
        // A plain file is then written at the freed path, and a new store reads the value back.
        QVERIFY(store.setBool(QStringLiteral("x"), true));
        QCOMPARE(PreferenceStore(path).getBool(QStringLiteral("x")), true);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
