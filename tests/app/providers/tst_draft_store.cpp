/*
 * Exercises DraftStore, which saves per-chat drafts into a PreferenceStore after a delay measured
 * on a FakeClock, together with its static keyFor, load and clearAll. init() gives every test a
 * fresh temporary directory, preferences file and clock, so no stored key or timer carries over
 * between tests. Timing is asserted by advancing the fake clock and counting its active timers, so
 * no test waits in real time. The stored() helper reads the raw saved string, while load checks
 * the parsed form.
 */
#include "providers/draft_store.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

// Lets an optional snapshot serve as a test column value.
Q_DECLARE_METATYPE(std::optional<veyra::DraftSnapshot>)

namespace {

// Fills only the text, with no reply, no mentions and a fixed updatedAt of 1.
DraftSnapshot textDraft(const QString &text)
{
    return DraftSnapshot {
        .text = text, .replyToId = std::nullopt, .mentionIds = {}, .updatedAt = 1
    };
}

} // namespace

// Drafts in the preference store, written on the virtual clock.
class TestDraftStore : public QObject
{
    Q_OBJECT

private:
    // Recreated by init() before each test, and the directory holds the p.json preferences file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<test::FakeClock> m_clock;

    // Reads the raw string for user u1 under the key DraftStore uses, without going through load's
    // parsing. It gives nullopt when nothing is stored.
    std::optional<QString> stored(const QString &chatId) const
    {
        return m_prefs->getString(DraftStore::keyFor(QStringLiteral("u1"), chatId));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<PreferenceStore>(m_dir->filePath(QStringLiteral("p.json")));
        m_clock = std::make_unique<test::FakeClock>();
    }

    // Each schedule restarts the wait. The last one is at 200ms, nothing is stored 399ms later,
    // and at 400ms only the last snapshot "abc" is written. After that no write is pending and no
    // timer is left.
    void burstWritesTheLastSnapshotOnce()
    {
        DraftStore drafts(*m_clock, *m_prefs);
        drafts.schedule("u1", "c1", textDraft("a"));
        m_clock->advance(100ms);
        drafts.schedule("u1", "c1", textDraft("ab"));
        m_clock->advance(100ms);
        drafts.schedule("u1", "c1", textDraft("abc"));
        m_clock->advance(399ms);
        QCOMPARE(stored("c1"), std::optional<QString>());
        m_clock->advance(1ms);
        QCOMPARE(DraftStore::load(*m_prefs, "u1", "c1")->text, QStringLiteral("abc"));
        QVERIFY(!drafts.hasPending());
        QCOMPARE(m_clock->activeTimers(), 0);
    }

    void cancelAndOtherChats()
    {
        DraftStore drafts(*m_clock, *m_prefs);
        drafts.schedule("u1", "c1", textDraft("x"));
        // Cancelling drops the pending write, so a full second later nothing has been stored.
        drafts.cancelPending();
        m_clock->advance(1s);
        QCOMPARE(stored("c1"), std::optional<QString>());

        // A schedule for another chat replaces the first chat's pending write.
        drafts.schedule("u1", "c1", textDraft("one"));
        // The store holds a single pending write across all chats, so this schedule replaces the
        // one for c1, and c1 is never written.
        drafts.schedule("u1", "c2", textDraft("two"));
        m_clock->advance(1s);
        QCOMPARE(stored("c1"), std::optional<QString>());
        QCOMPARE(DraftStore::load(*m_prefs, "u1", "c2")->text, QStringLiteral("two"));
    }

    void flushAndClearDropTheSameChatsPendingWrite()
    {
        DraftStore drafts(*m_clock, *m_prefs);
        drafts.schedule("u1", "c1", textDraft("typed"));
        // A flush writes at once and also drops the pending write for the same chat, so the later
        // timer cannot overwrite "flushed" with "typed".
        drafts.flushSnapshot("u1", "c1", textDraft("flushed"));
        m_clock->advance(1s);
        QCOMPARE(DraftStore::load(*m_prefs, "u1", "c1")->text, QStringLiteral("flushed"));

        drafts.schedule("u1", "c1", textDraft("again"));
        // Clearing the chat discards its pending write and leaves no stored entry.
        drafts.clearChat("u1", "c1");
        m_clock->advance(1s);
        QCOMPARE(stored("c1"), std::optional<QString>());

        // A flush of another chat leaves the pending write alone.
        drafts.schedule("u1", "c1", textDraft("pending"));
        // The pending write for c1 survives a flush of c2 and is still written when the clock
        // advances.
        drafts.flushSnapshot("u1", "c2", textDraft("other"));
        m_clock->advance(1s);
        QCOMPARE(DraftStore::load(*m_prefs, "u1", "c1")->text, QStringLiteral("pending"));
    }

    void emptySnapshots_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("replyTo");
        QTest::addColumn<QStringList>("mentions");
        QTest::addColumn<bool>("kept");
        // A snapshot counts as empty, and removes the stored draft, when its text is blank after
        // whitespace, its reply id is missing or empty, and it has no mentions. A non-empty reply
        // id or any mention keeps it.
        QTest::newRow("blank text")
            << QStringLiteral(" \n ") << std::optional<QString>() << QStringList() << false;
        QTest::newRow("empty reply id")
            << QString() << std::optional<QString>(QString()) << QStringList() << false;
        QTest::newRow("blank text with a reply")
            << QStringLiteral("  ") << std::optional<QString>("m9") << QStringList() << true;
        QTest::newRow("mention only")
            << QString() << std::optional<QString>() << QStringList { "u2" } << true;
    }
    void emptySnapshots()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, replyTo);
        QFETCH(QStringList, mentions);
        QFETCH(bool, kept);
        DraftStore drafts(*m_clock, *m_prefs);
        // A draft is stored first so that a "not kept" row proves an existing entry is removed
        // rather than merely never written.
        drafts.flushSnapshot("u1", "c1", textDraft("old"));
        drafts.flushSnapshot("u1", "c1", DraftSnapshot { text, replyTo, mentions, 5 });
        QCOMPARE(stored("c1").has_value(), kept);
        if (kept)
            QCOMPARE(DraftStore::load(*m_prefs, "u1", "c1")->text, text);
    }

    void storedForm()
    {
        DraftStore drafts(*m_clock, *m_prefs);
        // The stored form is compact JSON with the keys in this order, and the text is kept
        // untrimmed, trailing space included.
        drafts.flushSnapshot("u1", "c1", DraftSnapshot { "hi ", "m1", { "u2", "u3" }, 1700 });
        QCOMPARE(*stored("c1"),
            QStringLiteral(
                R"({"text":"hi ","replyToId":"m1","mentionIds":["u2","u3"],"updatedAt":1700})"));
    }

    void tolerantLoad_data()
    {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("replyTo");
        QTest::addColumn<QStringList>("mentions");
        QTest::addColumn<qint64>("updatedAt");
        // Load tolerates wrong field types. Non-string text becomes empty, an empty reply id
        // becomes nullopt, and empty or non-string mentions are dropped. A numeric string time is
        // parsed, and an unreadable time becomes 0. Unparsable JSON, a list or an empty string
        // load as nullopt.
        QTest::newRow("wrong types")
            << R"({"text":5,"replyToId":"","mentionIds":["u2","",7],"updatedAt":"17"})" << true
            << QString() << std::optional<QString>() << QStringList { "u2" } << qint64(17);
        QTest::newRow("unreadable time")
            << R"({"text":"t","mentionIds":"u2","updatedAt":"soon"})" << true << "t"
            << std::optional<QString>() << QStringList() << qint64(0);
        QTest::newRow("not JSON") << "{text" << false << QString() << std::optional<QString>()
                                  << QStringList() << qint64(0);
        QTest::newRow("a list") << R"(["x"])" << false << QString() << std::optional<QString>()
                                << QStringList() << qint64(0);
        QTest::newRow("empty") << "" << false << QString() << std::optional<QString>()
                               << QStringList() << qint64(0);
    }
    void tolerantLoad()
    {
        QFETCH(QString, storedText);
        QFETCH(bool, loads);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, replyTo);
        QFETCH(QStringList, mentions);
        QFETCH(qint64, updatedAt);
        // The raw text is written under the draft key so load is fed exactly this input.
        QVERIFY(m_prefs->setString(DraftStore::keyFor("u1", "c1"), storedText));
        const std::optional<DraftSnapshot> draft = DraftStore::load(*m_prefs, "u1", "c1");
        QCOMPARE(draft.has_value(), loads);
        if (!draft)
            return;
        QCOMPARE(draft->text, text);
        QCOMPARE(draft->replyToId, replyTo);
        QCOMPARE(draft->mentionIds, mentions);
        QCOMPARE(draft->updatedAt, updatedAt);
    }

    // Clearing every draft ends the sign-in of the stores open on them: what they had pending and
    // whatever they are asked to write after it stays unwritten. Stores on other preferences, and
    // stores opened afterwards, write as before.
    void clearAllEndsTheStoresOpenOnThem()
    {
        DraftStore ended(*m_clock, *m_prefs);
        QTemporaryDir otherDir;
        PreferenceStore otherPrefs(otherDir.filePath(QStringLiteral("p.json")));
        DraftStore elsewhere(*m_clock, otherPrefs);
        ended.schedule("u1", "c1", textDraft("pending"));
        elsewhere.schedule("u1", "c1", textDraft("elsewhere"));

        // After clearAll, the pending write on the same preferences is gone. The flush, schedule
        // and clearChat that follow on that store write nothing, so no key remains, while the
        // store on the other preferences still writes its draft.
        DraftStore::clearAll(*m_prefs);
        QVERIFY(!ended.hasPending());
        ended.flushSnapshot("u1", "c2", textDraft("closing"));
        ended.schedule("u1", "c3", textDraft("typed"));
        ended.clearChat("u1", "c4");
        m_clock->advance(1s);
        QCOMPARE(m_prefs->keys(), QStringList());
        QCOMPARE(DraftStore::load(otherPrefs, "u1", "c1")->text, QStringLiteral("elsewhere"));

        // A store opened after clearAll writes normally, and its flush lands without any clock
        // advance.
        DraftStore next(*m_clock, *m_prefs);
        next.flushSnapshot("u1", "c1", textDraft("next sign-in"));
        QCOMPARE(DraftStore::load(*m_prefs, "u1", "c1")->text, QStringLiteral("next sign-in"));
    }

    void clearAllKeepsOtherKeys()
    {
        // clearAll removes draft keys for every user and leaves all other keys in their existing
        // order.
        QVERIFY(m_prefs->setString(DraftStore::keyFor("u1", "c1"), "{}"));
        QVERIFY(m_prefs->setString(DraftStore::keyFor("u2", "c9"), "{}"));
        QVERIFY(m_prefs->setString("drafts_enabled", "yes"));
        QVERIFY(m_prefs->setString("device_install_id", "i-1"));
        DraftStore::clearAll(*m_prefs);
        QCOMPARE(m_prefs->keys(), (QStringList { "drafts_enabled", "device_install_id" }));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDraftStore)
#include "tst_draft_store.moc"
