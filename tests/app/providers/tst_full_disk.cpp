#include "providers/draft_store.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "support/tiny_disk.h"
#include "utils/file_write.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kNoSpace = QString::fromStdString(std::generic_category().message(ENOSPC));

} // namespace

// A signed-in profile on a disk that fills up: nothing the user had is lost, the user hears of it
// once, and the log names the system's reason.
class TestFullDisk : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_told = 0;

    QString profile() const { return m_dir->filePath(QStringLiteral("profile")); }
    QString file() const { return profile() + QStringLiteral("/shared_preferences.json"); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_told = 0;
        FileWrites::forgetDiskFull();
        FileWrites::onDiskFull([this] { ++m_told; });
    }

    void cleanup() { FileWrites::onDiskFull({}); }

    // However much of the new file still fits (none, a few bytes, all but the last byte), the old
    // file stays whole.
    void preferencesAndDraftsSurviveWhole_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::newRow("no byte free") << qint64(0);
        QTest::newRow("a few bytes") << qint64(16);
        QTest::newRow("all but the last byte") << qint64(-1);
    }

    void preferencesAndDraftsSurviveWhole()
    {
        QFETCH(qint64, free);
        test::FakeClock clock;
        PreferenceStore prefs(file());
        QVERIFY(
            prefs.setString(QStringLiteral("server_host"), QStringLiteral("chat.example:8443")));
        QVERIFY(prefs.setString(QStringLiteral("account_login_id"), QStringLiteral("dora")));
        DraftStore drafts(clock, prefs);
        const DraftSnapshot draft { .text = QStringLiteral("半句话"),
            .replyToId = std::nullopt,
            .mentionIds = {},
            .updatedAt = 1 };
        drafts.flushSnapshot(QStringLiteral("u1"), QStringLiteral("c1"), draft);
        const QByteArray before = bytesOf(file());
        QVERIFY(before.size() > 100);
        const QStringList namesBefore = QDir(profile()).entryList(QDir::Files | QDir::Hidden);

        {
            // The next write is a little longer than the file is now.
            test::TinyDisk disk(free < 0 ? before.size() + 20 : free);
            QVERIFY(!prefs.setString(QStringLiteral("server_host"),
                QStringLiteral("another-host.example:8443 and some more")));
            QVERIFY2(prefs.lastError().contains(kNoSpace), qPrintable(prefs.lastError()));
            QVERIFY2(prefs.lastError().contains(QDir::toNativeSeparators(file())),
                qPrintable(prefs.lastError()));
            const DraftSnapshot longer { .text = QStringLiteral("半句话，接着写下去的另一半"),
                .replyToId = std::nullopt,
                .mentionIds = {},
                .updatedAt = 2 };
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                drafts.flushSnapshot(QStringLiteral("u1"), QStringLiteral("c1"), longer));

            QCOMPARE(bytesOf(file()), before);
            QCOMPARE(prefs.getString(QStringLiteral("server_host")),
                QStringLiteral("chat.example:8443"));
            // No half-written file is left beside it either.
            QCOMPARE(QDir(profile()).entryList(QDir::Files | QDir::Hidden), namesBefore);
            QTRY_COMPARE(m_told, 1);
        }
        QTest::qWait(0);
        QCOMPARE(m_told, 1);

        // Once there is room again, the store writes and reads as before.
        QVERIFY(prefs.setString(QStringLiteral("server_host"), QStringLiteral("next.example")));
        PreferenceStore reread(file());
        QCOMPARE(reread.getString(QStringLiteral("server_host")), QStringLiteral("next.example"));
        QCOMPARE(reread.getString(QStringLiteral("account_login_id")), QStringLiteral("dora"));
        QCOMPARE(DraftStore::load(reread, QStringLiteral("u1"), QStringLiteral("c1"))->text,
            QStringLiteral("半句话"));
    }

    // A failure before anyone listens is told once someone does; a failure that is no full disk
    // is not told as one.
    void theUserIsToldOnceWhenTheWindowListens()
    {
        FileWrites::onDiskFull({});
        PreferenceStore prefs(file());
        {
            test::TinyDisk disk(0);
            QVERIFY(!prefs.setBool(QStringLiteral("settings_dark_mode"), true));
        }
        QCOMPARE(m_told, 0);
        FileWrites::onDiskFull([this] { ++m_told; });
        QCOMPARE(m_told, 1);

        FileWrites::forgetDiskFull();
        m_told = 0;
        // A file where a folder should be.
        QFile plain(m_dir->filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const std::optional<WriteFailure> refused
            = FileWrites::replace(m_dir->filePath(QStringLiteral("plain/x")), "x");
        QVERIFY(refused);
        QVERIFY(!refused->diskFull);
        QVERIFY2(
            !refused->error.contains(QStringLiteral("Unknown error")), qPrintable(refused->error));
        QCOMPARE(m_told, 0);
    }

    // Drafts and the sign-in are the owner's alone.
    void theProfileIsPrivate()
    {
        QVERIFY(QDir().mkpath(profile()));
        QVERIFY(QFile::setPermissions(profile(), QFile::Permissions(0x7755)));
        PreferenceStore prefs(file());
        QVERIFY(prefs.setString(QStringLiteral("server_host"), QStringLiteral("h")));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(profile()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700U);
        QCOMPARE(::stat(QFile::encodeName(file()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600U);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
