/*
 * Drives MessageOutbox against the dev server behind a signed-in session, with a fake clock
 * instead of real time. enqueue starts an item that moves through compressing, uploading and
 * sending, ending sent or failed; each changed notification is recorded as a snapshot of the
 * newest item, and onSent events are collected. settle moves the fake clock in 100 ms steps
 * whenever the item only waits on a timer, so retry delays can be measured in virtual time. send
 * covers messages whose caller waits for a SendOutcome instead of keeping an item. init builds a
 * new session, folder, clock and outbox for each test.
 */
#include "api_call_test.h"
#include "config.h"
#include "services/local_media_cache.h"
#include "services/message_outbox.h"
#include "support/fake_clock.h"
#include "support/sparse_file.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// What the outbox showed at one change notification.
struct Snapshot
{
    OutgoingMediaPhase phase;
    // The item's percent() at that notification; read only while uploading.
    int percent;
};

// The two phases after which the item changes no more on its own; a failed item moves again only
// through retry.
bool settled(const OutgoingMedia &item)
{
    return item.phase == OutgoingMediaPhase::sent || item.phase == OutgoingMediaPhase::failed;
}

} // namespace

class TestMessageOutbox : public QObject
{
    Q_OBJECT

private:
    // Owns the dev server whose request log the tests read.
    std::unique_ptr<test::SignedInApi> m_session;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::FakeClock> m_clock;
    std::unique_ptr<MessageOutbox> m_outbox;
    QList<Snapshot> m_snapshots; // of the newest item
    // Every onSent event, in arrival order.
    QList<SentMedia> m_sent;

    devserver::DevServer &server() { return m_session->server(); }

    // Saves a 64×48 solid-colour PNG in the test folder and answers its path; a failed save aborts
    // the run.
    QString picture(const QString &name = QStringLiteral("cat.png"))
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 100, 50));
        const QString path = m_dir->filePath(name);
        if (!image.save(path, "png"))
            qFatal("cannot write the test picture");
        return path;
    }

    // Moves virtual time on while the item waits on the clock between requests, until it is sent
    // or failed. Answers the virtual times at which upload requests were made.
    QList<int> settle(const std::shared_ptr<OutgoingMedia> &item)
    {
        // uploads holds the virtual ms of each upload request; seen indexes the first logged
        // request not yet looked at, so each request is counted once.
        QList<int> uploads;
        int ms = 0;
        qsizetype seen = 0;
        const auto record = [&] {
            for (; seen < server().requests().size(); ++seen) {
                if (server().requests().at(seen).path.startsWith(
                        QLatin1String("/veyra/api/upload/")))
                    uploads.append(ms);
            }
        };
        // The item is idle on a timer only when the clock has a pending timer and no request is in
        // flight; virtual time moves only then.
        const auto waiting
            = [&] { return m_clock->activeTimers() > 0 && !test::requestUnderWay(); };
        while (!settled(*item)) {
            // Stops if neither happens within waitUntil's limit, leaving the item unsettled for
            // the test's checks to report.
            if (!test::waitUntil([&] { return settled(*item) || waiting(); }))
                break;
            // Recorded before advancing, so a request is stamped with the ms at which it was made:
            // a retry fired by the fifth 100 ms step is stamped 500.
            record();
            if (waiting()) {
                m_clock->advance(100ms);
                ms += 100;
            }
        }
        // Picks up requests made in the last pass, such as the send after the final upload.
        record();
        // A sent item's run ends with the clean-up and then the event.
        if (item->phase == OutgoingMediaPhase::sent)
            test::waitUntil([&] {
                // Waits for the onSent entry naming this very item, so checks on removed copies
                // and on m_sent see the finished run.
                return std::any_of(m_sent.cbegin(), m_sent.cend(),
                    [&](const SentMedia &sent) { return sent.item == item; });
            });
        return uploads;
    }

    // Counts upload requests over the whole session, across retries.
    int uploadRequests() const
    {
        int count = 0;
        for (const auto &request : m_session->server().requests())
            count += request.path.startsWith(QLatin1String("/veyra/api/upload/")) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<test::SignedInApi>(test::kAlice);
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<test::FakeClock>();
        // The api and the outbox both run on the fake clock, so their timers move only when a test
        // advances it.
        m_session->api->setClock(*m_clock);
        // Prepared copies go into this test's own folder.
        MediaPrepare::setTemporaryFolder(m_dir->path());
        m_outbox = std::make_unique<MessageOutbox>(*m_session->api, *m_clock);
        m_snapshots.clear();
        m_sent.clear();
        // Records the first listed item; tests that enqueue several items do not read the phases.
        connect(m_outbox.get(), &MessageOutbox::changed, this, [this] {
            if (!m_outbox->items().isEmpty()) {
                const OutgoingMedia &item = *m_outbox->items().first();
                m_snapshots.append({ item.phase, item.percent() });
            }
        });
        connect(m_outbox.get(), &MessageOutbox::onSent, this,
            [this](const SentMedia &sent) { m_sent.append(sent); });
    }
    void cleanup()
    {
        // The outbox goes first, as it was built on the session's api and the clock.
        m_outbox.reset();
        m_session.reset();
        m_clock.reset();
        m_dir.reset();
    }

    void pictureThroughEveryPhase()
    {
        const QString path = picture();
        // enqueue takes the chat id, the file, whether it is a video and, here, the recipient; the
        // item is pending as soon as it is queued.
        const auto item = m_outbox->enqueue(
            QStringLiteral("p1"), path, false, QString::fromLatin1(test::kBob.id));
        QCOMPARE(m_outbox->pendingFor(QStringLiteral("p1")).size(), 1);
        settle(item);

        QCOMPARE(phaseName(item->phase), QStringLiteral("OutgoingMediaPhase.sent"));
        QList<OutgoingMediaPhase> phases;
        // Runs of one phase collapse into one entry, leaving only the order of phase changes.
        for (const Snapshot &snapshot : m_snapshots) {
            if (phases.isEmpty() || phases.last() != snapshot.phase)
                phases.append(snapshot.phase);
        }
        QCOMPARE(phases,
            (QList<OutgoingMediaPhase> { OutgoingMediaPhase::compressing,
                OutgoingMediaPhase::uploading, OutgoingMediaPhase::sending,
                OutgoingMediaPhase::sent }));

        // The prepared copy went up and is gone; the bubble finds the user's own file.
        QVERIFY(item->prepared && item->prepared->isTemporary);
        QCOMPARE(item->uploadPath, item->prepared->path);
        QVERIFY(!QFile::exists(item->prepared->path));
        QVERIFY(QFile::exists(path));
        QVERIFY(item->mediaUrl && !item->mediaUrl->isEmpty());
        // The cache maps the uploaded URL to the original file, not to the removed copy.
        QCOMPARE(LocalMediaCache::instance().pathFor(item->mediaUrl), path);

        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent.first().item, item);
        QCOMPARE(m_sent.first().message.id, *item->messageId);
        QCOMPARE(m_sent.first().message.contentType, QStringLiteral("image"));
        QCOMPARE(m_sent.first().message.mediaUrl, item->mediaUrl);

        // Sent items are no longer pending but stay until the chat's list holds their message.
        QVERIFY(m_outbox->pendingFor(QStringLiteral("p1")).isEmpty());
        QCOMPARE(m_outbox->items().size(), 1);
        int notifications = 0;
        QObject listener; // goes before the count it writes to
        connect(m_outbox.get(), &MessageOutbox::changed, &listener, [&] { ++notifications; });
        // A list for another chat, and an empty list for this chat, change nothing and notify
        // nothing; only this chat's list holding the sent message removes the item, with one
        // notification.
        m_outbox->pruneAgainst(QStringLiteral("g1"), { m_sent.first().message });
        m_outbox->pruneAgainst(QStringLiteral("p1"), {});
        QCOMPARE(notifications, 0);
        m_outbox->pruneAgainst(QStringLiteral("p1"), { m_sent.first().message });
        QCOMPARE(notifications, 1);
        QVERIFY(m_outbox->items().isEmpty());
    }

    void videoWithItsRoundedDuration()
    {
        // The server reports 12.5 s; the send body must carry 13.
        server().media().setVideoDuration(12.5);
        // A 300'000-byte video, within the video limit, goes up as the picked file with no
        // temporary copy.
        const QString path = test::sparseFile(*m_dir, QStringLiteral("clip.mp4"), 300'000);
        const auto item = m_outbox->enqueue(QStringLiteral("p1"), path, true);
        settle(item);
        QCOMPARE(item->phase, OutgoingMediaPhase::sent);
        QVERIFY(!item->prepared->isTemporary);
        QVERIFY(QFile::exists(path)); // the user's own video stays
        // The last logged request is the chat send, which carries the type and the whole-second
        // duration.
        const devserver::DevRequest &send = server().requests().last();
        QCOMPARE(send.path, QStringLiteral("/veyra/api/chat/send"));
        QVERIFY2(send.body.contains("\"content_type\":\"video\"")
                && send.body.contains("\"video_duration_seconds\":13"),
            send.body.constData());
        QCOMPARE(m_sent.first().message.contentType, QStringLiteral("video"));
    }

    void progressIsNotifiedOncePerWholePercent()
    {
        // A 3'000'000-byte upload is long enough to report many progress steps.
        const QString path = test::sparseFile(*m_dir, QStringLiteral("long.mp4"), 3'000'000);
        const auto item = m_outbox->enqueue(QStringLiteral("p1"), path, true);
        settle(item);
        QCOMPARE(item->phase, OutgoingMediaPhase::sent);
        QList<int> percents;
        for (const Snapshot &snapshot : m_snapshots) {
            if (snapshot.phase == OutgoingMediaPhase::uploading)
                percents.append(snapshot.percent);
        }
        // More than two values, starting at 0 and ending at 100, each strictly above the one
        // before: a repeated percent would mean a second notification for it.
        QVERIFY(percents.size() > 2);
        QCOMPARE(percents.first(), 0); // the phase change
        QCOMPARE(percents.last(), 100);
        for (qsizetype i = 1; i < percents.size(); ++i)
            QVERIFY2(percents.at(i) > percents.at(i - 1), qPrintable(QString::number(i)));
    }

    void threeBusyAnswersThenARetry()
    {
        // The first three upload/image requests get 503 with a detail field; later ones are
        // answered normally.
        server().answerNext(3, 503, R"({"detail":"服务繁忙"})", "application/json",
            QStringLiteral("/veyra/api/upload/image"));
        const auto item = m_outbox->enqueue(QStringLiteral("p1"), picture(), false);
        // Uploads at virtual 0, 500 and 1500 ms, so waits of 500 then 1000 ms between tries; after
        // the third refusal the item fails instead of trying a fourth time.
        QCOMPARE(settle(item), (QList<int> { 0, 500, 1500 }));
        QCOMPARE(item->phase, OutgoingMediaPhase::failed);
        // The error is the answer's detail field.
        QCOMPARE(item->error, QStringLiteral("服务繁忙"));
        QVERIFY(item->retryable);
        QVERIFY(QFile::exists(item->prepared->path)); // kept for the retry
        const QString prepared = item->prepared->path;

        // retry goes on from the upload with the kept copy: a fourth upload succeeds, and the copy
        // is removed after the send.
        test::await(m_outbox->retry(item));
        QCOMPARE(item->phase, OutgoingMediaPhase::sent);
        QCOMPARE(item->uploadPath, prepared); // not prepared again
        QCOMPARE(uploadRequests(), 4);
        QVERIFY(!QFile::exists(prepared));
        QVERIFY(!item->error);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error"); // how the item's error text begins
        QTest::addColumn<bool>("retryable");
        // 413 fails for good with the app's own size text rather than the server's detail; a
        // missing or empty media URL fails but can be retried; a media_url of the wrong type fails
        // for good with a parse message.
        QTest::newRow("too large for the server: one try")
            << 413 << QByteArray(R"({"detail":"太大了"})") << "图片不能超过 10MB，请更换图片"
            << false;
        QTest::newRow("empty media URL")
            << 200 << QByteArray(R"({"media_url":""})") << "上传失败：服务端未返回地址" << true;
        QTest::newRow("no media URL")
            << 200 << QByteArray(R"({"file_size":3})") << "上传失败：服务端未返回地址" << true;
        QTest::newRow("an answer of the wrong shape")
            << 200 << QByteArray(R"({"media_url":17})") << "发送失败：wrong type for \"media_url\""
            << false;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(bool, retryable);
        server().answerNext(
            1, status, answer, "application/json", QStringLiteral("/veyra/api/upload/image"));
        const auto item = m_outbox->enqueue(QStringLiteral("p1"), picture(), false);
        settle(item);
        QCOMPARE(item->phase, OutgoingMediaPhase::failed);
        QVERIFY2(item->error->startsWith(error), qPrintable(*item->error));
        QCOMPARE(item->retryable, retryable);
        // One upload in every row: none of these failures is retried on the clock, unlike the 503
        // answers.
        QCOMPARE(uploadRequests(), 1);
        // A copy that can never go up again is removed; one kept for a retry is not.
        const QString copy = item->prepared->path;
        // Polls, since the copy may be removed after the item already shows failed; a retryable
        // item's copy must stay.
        QVERIFY(test::waitUntil([&] { return QFile::exists(copy) == retryable; }));
        QVERIFY(m_sent.isEmpty());
        // Failed items stay pending for the chat.
        QCOMPARE(m_outbox->pendingFor(QStringLiteral("p1")).size(), 1);
    }

    void aSendWithoutAnAnswerIsNotRetried()
    {
        QTemporaryDir profile;
        // A store naming an unreachable host; it replaces the app's config only once the item
        // reaches sending, after the upload has gone to the working server.
        PreferenceStore deadHost(profile.filePath(QStringLiteral("p.json")));
        QVERIFY(deadHost.setString(QStringLiteral("server_host"), QStringLiteral("127.0.0.1:9")));
        // Once the upload is through, the server can no longer be reached.
        QObject listener; // goes before the preferences it reads
        connect(m_outbox.get(), &MessageOutbox::changed, &listener, [&] {
            if (m_outbox->items().first()->phase == OutgoingMediaPhase::sending)
                AppConfig::initFrom(deadHost);
        });
        const auto item = m_outbox->enqueue(QStringLiteral("p1"), picture(), false);
        settle(item);
        QCOMPARE(item->phase, OutgoingMediaPhase::failed);
        QVERIFY2(item->error->startsWith(QStringLiteral("发送失败：")), qPrintable(*item->error));
        // A send that got no answer is not retryable, and its copy is removed.
        QVERIFY(!item->retryable);
        const QString copy = item->prepared->path;
        QVERIFY(test::waitUntil([&] { return !QFile::exists(copy); }));
        // The upload's URL was remembered before the send.
        QCOMPARE(LocalMediaCache::instance().pathFor(item->mediaUrl), item->localPath);

        const int before = m_snapshots.size();
        // retry on a non-retryable item emits no change, so the snapshot count stays.
        test::await(m_outbox->retry(item)); // not retryable: nothing happens
        QCOMPARE(m_snapshots.size(), before);
    }

    void aFailedPreparationIsFinal()
    {
        // A video over the limit fails in preparation: no copy, no upload, a final error, and the
        // picked file untouched.
        const QString path = test::sparseFile(*m_dir, QStringLiteral("huge.mp4"), 62'914'561);
        const auto item = m_outbox->enqueue(QStringLiteral("g1"), path, true);
        settle(item);
        QCOMPARE(item->phase, OutgoingMediaPhase::failed);
        QCOMPARE(item->error, QStringLiteral("视频超过60MB，请先裁剪或压缩"));
        QVERIFY(!item->retryable);
        QVERIFY(!item->prepared);
        QCOMPARE(uploadRequests(), 0);
        QVERIFY(QFile::exists(path));
    }

    void pendingNewestFirstPerChat()
    {
        // The file does not exist, so each item fails at compression; the order of enqueue is p1,
        // g1, p1.
        const QString missing = m_dir->filePath(QStringLiteral("gone.png"));
        const auto first = m_outbox->enqueue(QStringLiteral("p1"), missing, false);
        const auto other = m_outbox->enqueue(QStringLiteral("g1"), missing, false);
        const auto second = m_outbox->enqueue(QStringLiteral("p1"), missing, false);
        const auto pending = m_outbox->pendingFor(QStringLiteral("p1"));
        // Only this chat's items, newest first.
        QCOMPARE(pending, (QList<std::shared_ptr<OutgoingMedia>> { second, first }));
        settle(first);
        settle(second);
        QCOMPARE(first->error, QStringLiteral("图片压缩失败，请更换图片"));
        QCOMPARE(m_outbox->pendingFor(QStringLiteral("p1")).size(), 2); // failed ones stay
    }

    // A message whose caller waits: its file goes up first when it has one, and the outcome
    // tells how far it got and why it stopped.
    void waitedSends_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("file"); // the name of the file that goes up; none when empty
        QTest::addColumn<QString>("refused"); // the path answered with `status` and `answer`
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("told"); // the server's reason, or the caller's own text
        const QString send = QStringLiteral("/veyra/api/chat/send");
        QTest::newRow("text") << "text"
                              << ""
                              << "" << 0 << QByteArray() << true << false << "";
        QTest::newRow("file") << "file"
                              << "notes.txt"
                              << "" << 0 << QByteArray() << true << true << "";
        QTest::newRow("voice") << "audio"
                               << "note.m4a"
                               << "" << 0 << QByteArray() << true << true << "";
        // Each refused row answers one request at its path: a refused upload stops before the
        // send, a refused send still counts the upload, and where the answer gives no reason
        // failureOr falls back to the caller's text.
        QTest::newRow("upload refused")
            << "file"
            << "notes.txt"
            << "/veyra/api/upload/file" << 503 << QByteArray(R"({"detail":"满了"})") << false
            << false << "满了";
        QTest::newRow("upload without a media URL")
            << "audio"
            << "note.m4a"
            << "/veyra/api/upload/audio" << 200 << QByteArray(R"({"file_size":3})") << false
            << false << "caller's";
        QTest::newRow("send refused after the upload")
            << "file"
            << "notes.txt" << send << 403 << QByteArray(R"({"detail":"不是好友"})") << false << true
            << "不是好友";
        QTest::newRow("text refused")
            << "text"
            << "" << send << 500 << QByteArray() << false << false << "caller's";
    }
    void waitedSends()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, file);
        QFETCH(QString, refused);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, sent);
        QFETCH(bool, uploaded);
        QFETCH(QString, told);
        if (!refused.isEmpty())
            server().answerNext(1, status, answer, "application/json", refused);
        OutgoingMessage message;
        message.chatId = QStringLiteral("p1");
        message.contentType = contentType;
        message.fields.toUserId = QString::fromLatin1(test::kBob.id);
        message.fields.content = file.isEmpty() ? QStringLiteral("hello") : file;
        // The content names the file; the ten-byte file goes up through uploadPath.
        if (!file.isEmpty()) {
            QFile written(m_dir->filePath(file));
            QVERIFY(written.open(QIODevice::WriteOnly) && written.write("some bytes") == 10);
            written.close();
            message.uploadPath = written.fileName();
        }
        const SendOutcome outcome = test::await(m_outbox->send(message));
        QCOMPARE(outcome.message.has_value(), sent);
        QCOMPARE(outcome.accepted, sent);
        QCOMPARE(outcome.uploaded, uploaded);
        // fault stays empty in every row, since the server answered each request.
        QVERIFY(!outcome.fault);
        // failureOr answers the server's refusal reason when there is one, else the fallback, so
        // sent rows and refusals without a reason give the caller's text.
        QCOMPARE(outcome.failureOr(QStringLiteral("caller's")),
            sent ? QStringLiteral("caller's") : told);
        if (sent) {
            QCOMPARE(outcome.message->contentType, contentType);
            QCOMPARE(outcome.message->chatId, QStringLiteral("p1"));
            QCOMPARE(outcome.message->mediaUrl.has_value(), !file.isEmpty());
        }
        // Nothing waited for is kept as an item.
        QVERIFY(m_outbox->items().isEmpty());
        QVERIFY(m_sent.isEmpty());
    }

    // Without a server the outcome says why, and the sender has reported it.
    void aWaitedSendWithoutAServer()
    {
        QTemporaryDir profile;
        PreferenceStore deadHost(profile.filePath(QStringLiteral("p.json")));
        QVERIFY(deadHost.setString(QStringLiteral("server_host"), QStringLiteral("127.0.0.1:9")));
        // From here the config points at an unreachable host for the rest of this test.
        AppConfig::initFrom(deadHost);
        OutgoingMessage message;
        message.chatId = QStringLiteral("p1");
        message.contentType = QStringLiteral("text");
        message.fields.content = QStringLiteral("hello");
        const SendOutcome outcome = test::await(m_outbox->send(message));
        QVERIFY(!outcome.message);
        QVERIFY(!outcome.accepted);
        // No refusal, since nothing answered; the error is only in fault, and failureOr still
        // gives the caller's fallback.
        QVERIFY(!outcome.refusal);
        QVERIFY(outcome.fault && !outcome.fault->isEmpty());
        QCOMPARE(outcome.failureOr(QStringLiteral("发送失败")), QStringLiteral("发送失败"));
    }
};

VEYRA_TEST_MAIN(TestMessageOutbox)
#include "tst_message_outbox.moc"
