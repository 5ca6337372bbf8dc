/*
 * Tests a disk cache for media files and, in a second class, the HTTP download it uses.
 * TestMediaCache connects the service through Settings to a download callback served by
 * FakeDownloads, a FakeClock, a size cap and a folder callback. The settle helper advances virtual
 * time so downloads and retry waits finish without real sleeping. Cases cover how URLs map to
 * keys, kinds and extensions, a single download per key, at most three downloads at once, retry
 * timing, and trimming by age down to the cap. TestMediaDownload calls _downloadHttp directly
 * against the local TLS server to check status, token, cut answers, the per-file cap and the
 * silence timeout.
 */
#include "api_call_test.h"
#include "config.h"
#include "services/local_media_cache.h"
#include "services/media_cache_service.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// Downloads that take one virtual second each and answer by a table of addresses.
class FakeDownloads
{
public:
    // Shares the test's clock, so each download finishes only when the test advances virtual time.
    explicit FakeDownloads(test::FakeClock &clock)
        : m_clock(clock)
    { }

    // The body is the address's path, or `bodySize` zero bytes when set.
    QCoro::Task<> download(QUrl uri, QString partFile)
    {
        // Records each start and tracks the peak number of downloads running together, which a
        // test compares with the cache's limit.
        started.append(uri.path());
        ++running;
        maxRunning = std::max(maxRunning, running);
        co_await m_clock.sleep(1s);
        --running;
        // The failure is raised after the one-second wait, so a failed try takes as long as a
        // successful one.
        if (failing)
            throw MediaDownloadError(QStringLiteral("媒体下载失败: HTTP 404"));
        QFile part(partFile);
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw MediaDownloadError(part.errorString());
        // With bodySize set, the part file is filled with that many zero bytes, which sets the
        // downloaded size exactly.
        if (bodySize)
            part.resize(*bodySize);
        else
            part.write(uri.path().toUtf8());
    }

    QStringList started;
    int running = 0;
    int maxRunning = 0;
    bool failing = false;
    std::optional<qint64> bodySize;

private:
    test::FakeClock &m_clock;
};

// Hex SHA-1 of the key's UTF-8 bytes, used to predict the cached file's name.
QString sha1(const QString &key)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

class TestMediaCache : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    // These are rebuilt for every case. Cleanup destroys the cache first, because its download
    // callback holds a raw pointer into FakeDownloads, which in turn refers to the clock.
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<test::FakeClock> m_clock;
    std::unique_ptr<FakeDownloads> m_downloads;
    std::unique_ptr<MediaCacheService> m_cache;

    QString root() const { return m_temp->path() + QStringLiteral("/veyra_media_cache"); }

    // The callback captures the raw FakeDownloads pointer, and the folder callback always answers
    // the current temporary folder. Cases call this again to replace the cache with a smaller cap.
    void makeCache(qint64 cap = MediaCacheService::kSizeCap)
    {
        FakeDownloads *downloads = m_downloads.get();
        const QString folder = m_temp->path();
        m_cache = std::make_unique<MediaCacheService>(MediaCacheService::Settings {
            [downloads](QUrl uri, QString partFile) {
                return downloads->download(std::move(uri), std::move(partFile));
            },
            m_clock.get(), cap, [folder] { return std::optional<QString>(folder); } });
    }

    // Runs virtual time in steps of 100 ms until the task is done, letting the event loop finish
    // file work between the steps.
    template<typename T> T settle(QCoro::Task<T> task)
    {
        // At most 2000 steps of 100 ms, or 200 virtual seconds, before the task is awaited
        // whatever its state.
        for (int step = 0; step < 2000 && !task.isReady(); ++step) {
            test::settle();
            m_clock->advance(100ms);
        }
        return test::await(std::move(task));
    }

    // A cache file of the size whose last use lies `age` seconds back.
    void plant(const QString &relative, qint64 size, int age)
    {
        // The path lies under the cache root, and the subfolder is created first.
        const QString path = root() + QLatin1Char('/') + relative;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
        // The cache ranks files by modification time, so this sets the file's last use relative to
        // virtual now.
        QVERIFY(file.setFileTime(m_clock->now().addSecs(-age), QFileDevice::FileModificationTime));
    }

private Q_SLOTS:
    void initTestCase()
    {
        PreferenceStore store(m_home.filePath(QStringLiteral("p.json")));
        // The host and media token configured here decide which URLs count as the app's own and
        // which token is added to their downloads.
        QVERIFY(store.setString(QStringLiteral("server_host"), QStringLiteral("chat.example")));
        AppConfig::initFrom(store);
        AppConfig::setMediaToken(QStringLiteral("tok-1"));
    }

    void init()
    {
        m_temp = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<test::FakeClock>();
        m_downloads = std::make_unique<FakeDownloads>(*m_clock);
        makeCache();
    }
    void cleanup()
    {
        m_cache.reset();
        m_downloads.reset();
        m_clock.reset();
        m_temp.reset();
    }

    void keys_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key"); // empty: not cacheable
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        const QString base = QStringLiteral("https://chat.example/veyra");
        // A relative path gets the configured base. In the rows that follow, token pairs and
        // fragments are dropped from the key, a%20b is re-encoded as a+b, and b=1&a=2&b=3 is
        // regrouped as b=1&b=3&a=2. The kind follows the extension, which is lower-cased, and
        // non-ASCII path letters appear percent-encoded as UTF-8.
        QTest::newRow("relative path, token added for the download")
            << "/uploads/a/p.jpg" << base + "/uploads/a/p.jpg"
            << "images"
            << ".jpg";
        QTest::newRow("token pairs and fragment do not count")
            << base + "/media/v.MP4?x=1&access_token=old&y=a%20b#t=3"
            << base + "/media/v.MP4?x=1&y=a+b"
            << "videos"
            << ".mp4";
        QTest::newRow("pairs grouped by first appearance of their key")
            << "/uploads/n.m4a?b=1&a=2&b=3" << base + "/uploads/n.m4a?b=1&b=3&a=2"
            << "audio"
            << ".m4a";
        QTest::newRow("other host keeps its token") << "https://cdn.other/media/c.png?token=x"
                                                    << "https://cdn.other/media/c.png"
                                                    << "images"
                                                    << ".png";
        QTest::newRow("letters beyond ASCII in the path")
            << "/uploads/a/照片.JPEG" << base + "/uploads/a/%E7%85%A7%E7%89%87.JPEG"
            << "images"
            << ".jpeg";
        // Each of these rows expects no entry: no cached kind for .pdf, no extension, a trailing
        // dot, no scheme, no host, or blank input.
        QTest::newRow("a document is not cacheable") << "/uploads/a/report.pdf"
                                                     << ""
                                                     << ""
                                                     << "";
        QTest::newRow("a bare name is not cacheable") << "/uploads/a/photo"
                                                      << ""
                                                      << ""
                                                      << "";
        QTest::newRow("a dot at the end is no extension") << "/uploads/a/photo."
                                                          << ""
                                                          << ""
                                                          << "";
        QTest::newRow("no scheme") << "//cdn.other/p.jpg"
                                   << ""
                                   << ""
                                   << "";
        QTest::newRow("no host") << "http:///p.jpg"
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("blank") << "   "
                               << ""
                               << ""
                               << "";
    }
    void keys()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        const auto entry = MediaCacheService::_entryFor(url);
        QCOMPARE(entry.has_value(), !key.isEmpty());
        if (!entry)
            return;
        QCOMPARE(entry->key, key);
        QCOMPARE(entry->kind, kind);
        QCOMPARE(entry->extension, extension);
        // Only URLs on the configured host carry the media token in the URI that is downloaded.
        if (entry->uri.host() == QLatin1String("chat.example"))
            QVERIFY(entry->uri.query().contains(QStringLiteral("token=tok-1")));
    }

    void fetchDownloadsOnceAndKeepsTheFile()
    {
        // Both fetches start before either finishes. They differ only in token and fragment, so
        // they share a key and one download.
        auto first = m_cache->fetch(QStringLiteral("/uploads/a/p.JPG?token=one"));
        auto second = m_cache->fetch(QStringLiteral("/uploads/a/p.JPG?token=two#frag"));
        const auto a = settle(std::move(first));
        const auto b = settle(std::move(second));
        QCOMPARE(m_downloads->started.size(), 1);
        QVERIFY(a);
        QCOMPARE(a, b);
        // The key keeps the path's letter case; the file name takes the extension in lower case.
        const QString expected = root() + QStringLiteral("/images/")
            + sha1(QStringLiteral("https://chat.example/veyra/uploads/a/p.JPG"))
            + QStringLiteral(".jpg");
        QCOMPARE(*a, expected);
        // The file holds what FakeDownloads wrote, the URI's path, and the .part file used while
        // writing is gone.
        QCOMPARE(QFile(*a).size(), qint64(QByteArray("/veyra/uploads/a/p.JPG").size()));
        QVERIFY(!QFile::exists(*a + QStringLiteral(".part")));

        // A hit neither downloads nor waits.
        QCOMPARE(test::await(m_cache->fetch(QStringLiteral("/uploads/a/p.JPG"))), a);
        QCOMPARE(test::await(m_cache->get(QStringLiteral("/uploads/a/p.JPG"))), a);
        QCOMPARE(m_downloads->started.size(), 1);

        test::await(m_cache->evict(QStringLiteral("/uploads/a/p.JPG")));
        QVERIFY(!QFile::exists(*a));
        QCOMPARE(test::await(m_cache->get(QStringLiteral("/uploads/a/p.JPG"))), std::nullopt);
    }

    void anEmptyFileIsAMiss()
    {
        const auto file = settle(m_cache->fetch(QStringLiteral("/uploads/e.png")));
        QVERIFY(file);
        // A cached file truncated to zero bytes counts as a miss. The next fetch downloads again
        // into the same path.
        QVERIFY(QFile(*file).resize(0));
        QCOMPARE(test::await(m_cache->get(QStringLiteral("/uploads/e.png"))), std::nullopt);
        QCOMPARE(settle(m_cache->fetch(QStringLiteral("/uploads/e.png"))), file);
        QCOMPARE(m_downloads->started.size(), 2);
    }

    void notCacheableNeverDownloads()
    {
        QCOMPARE(
            test::await(m_cache->fetch(QStringLiteral("/uploads/a/report.pdf"))), std::nullopt);
        // Evicting nothing or a blank URL does nothing and starts no download.
        test::await(m_cache->evict(std::nullopt));
        test::await(m_cache->evict(QStringLiteral("  ")));
        QVERIFY(m_downloads->started.isEmpty());
    }

    void atMostThreeDownloadsInArrivalOrder()
    {
        QStringList urls;
        for (int i = 0; i < 10; ++i)
            urls.append(QStringLiteral("/uploads/q%1.jpg").arg(i));
        // Twenty URLs with ten distinct keys. Each key is downloaded once, at most three at a
        // time, and in the order the URLs were given.
        auto all = m_cache->prefetch(urls + urls); // repeated keys are fetched once
        // Waits in real time, before any virtual time passes, until the first three downloads are
        // all running.
        QVERIFY(test::waitUntil([&] { return m_downloads->running == 3; }));
        settle(std::move(all));
        QCOMPARE(m_downloads->maxRunning, 3);
        QCOMPARE(m_downloads->started.size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(m_downloads->started.at(i), QStringLiteral("/veyra/uploads/q%1.jpg").arg(i));
    }

    void failedDownloadsAreTriedThreeTimes()
    {
        m_downloads->failing = true;
        auto fetched = m_cache->fetch(QStringLiteral("/uploads/f.gif"));
        // Tries start at 0 ms, after 1 s + 300 ms, and after a further 1 s + 800 ms.
        QList<int> startedAt;
        for (int ms = 0; ms <= 4000; ms += 100) {
            QVERIFY(test::settle());
            while (startedAt.size() < m_downloads->started.size())
                startedAt.append(ms);
            m_clock->advance(100ms);
        }
        // The first try starts at 0 ms and fails at 1000. After a 300 ms wait, the second starts
        // at 1300 and fails at 2300. After an 800 ms wait, the third starts at 3100. After three
        // failures the fetch answers nothing.
        QCOMPARE(startedAt, (QList<int> { 0, 1300, 3100 }));
        QCOMPARE(test::await(std::move(fetched)), std::nullopt);

        // Nothing is remembered of a failure: the next fetch starts over.
        m_downloads->failing = false;
        QVERIFY(settle(m_cache->fetch(QStringLiteral("/uploads/f.gif"))));
        // The fourth download shows that the earlier failures were not remembered.
        QCOMPARE(m_downloads->started.size(), 4);
    }

    // The trim takes a new file larger than the whole cap; the fetch must not answer its path.
    void aDownloadLargerThanTheCacheAnswersNone()
    {
        makeCache(1000);
        m_downloads->bodySize = 5000;
        // With a 1000-byte cap and a 5000-byte body, trimming removes the new file itself, so the
        // fetch answers nothing after one download.
        QCOMPARE(settle(m_cache->fetch(QStringLiteral("/uploads/huge.jpg"))), std::nullopt);
        QCOMPARE(m_downloads->started.size(), 1);
    }

    void trimsOldestFirstDownToTheCap()
    {
        makeCache(1000);
        plant(QStringLiteral("images/old.jpg"), 480, 300);
        plant(QStringLiteral("videos/middle.mp4"), 480, 200);
        plant(QStringLiteral("audio/new.m4a"), 480, 100);
        plant(QStringLiteral("videos/writing.mp4.part"), 5000, 400); // not counted, not deleted
        plant(QStringLiteral("images/empty.png"), 0, 500);

        // Only the three 480-byte files are counted, 1440 bytes in all, because the empty file and
        // the .part file are left out. Removing the oldest, old.jpg, brings the total to 960,
        // which is within 1000, so 480 bytes are reported as freed.
        QCOMPARE(test::await(m_cache->trimIfNeeded()), qint64(480));
        QVERIFY(!QFile::exists(root() + QStringLiteral("/images/old.jpg")));
        QVERIFY(QFile::exists(root() + QStringLiteral("/videos/middle.mp4")));
        QVERIFY(QFile::exists(root() + QStringLiteral("/videos/writing.mp4.part")));
        QCOMPARE(test::await(m_cache->trimIfNeeded()), qint64(0));

        // A download that brings the cache over the cap trims before its fetch completes; the
        // new file is the most recently used.
        const auto file
            = settle(m_cache->fetch(QStringLiteral("/uploads/some-longer-name-for-bytes.jpg")));
        QVERIFY(file && QFile::exists(*file));
        QVERIFY(!QFile::exists(root() + QStringLiteral("/videos/middle.mp4")));
        QVERIFY(QFile::exists(root() + QStringLiteral("/audio/new.m4a")));
    }

    void noCacheFolderMeansNoCache()
    {
        // The folder callback answers nothing, so nothing is downloaded and trimming frees
        // nothing.
        m_cache = std::make_unique<MediaCacheService>(MediaCacheService::Settings {
            [this](QUrl uri, QString partFile) {
                return m_downloads->download(std::move(uri), std::move(partFile));
            },
            m_clock.get(), MediaCacheService::kSizeCap, [] { return std::optional<QString>(); } });
        QCOMPARE(settle(m_cache->fetch(QStringLiteral("/uploads/n.jpg"))), std::nullopt);
        QVERIFY(m_downloads->started.isEmpty());
        QCOMPARE(test::await(m_cache->trimIfNeeded()), qint64(0));
    }

    void localMediaCacheKeepsTheNewest64()
    {
        LocalMediaCache cache;
        // Sixty-five entries push out the first one, u0. Remembering u1 again makes it the newest,
        // so adding u65 pushes out u2 instead.
        for (int i = 0; i < 65; ++i)
            cache.remember(QStringLiteral("u%1").arg(i), QStringLiteral("/p/%1").arg(i));
        QCOMPARE(cache.pathFor(QStringLiteral("u0")), std::nullopt);
        QCOMPARE(cache.pathFor(QStringLiteral("u1")), QStringLiteral("/p/1"));

        cache.remember(QStringLiteral("u1"), QStringLiteral("/p/again")); // now the newest
        cache.remember(QStringLiteral("u65"), QStringLiteral("/p/65"));
        QCOMPARE(cache.pathFor(QStringLiteral("u1")), QStringLiteral("/p/again"));
        QCOMPARE(cache.pathFor(QStringLiteral("u2")), std::nullopt);

        // An empty path or an absent URL is not stored, and looking up an absent URL answers
        // nothing.
        cache.remember(QStringLiteral("u99"), QString());
        cache.remember(std::nullopt, QStringLiteral("/p/x"));
        QCOMPARE(cache.pathFor(QStringLiteral("u99")), std::nullopt);
        QCOMPARE(cache.pathFor(std::nullopt), std::nullopt);
    }
};

// Downloads from the local server over TLS.
class TestMediaDownload : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::SignedInApi> m_session;
    QTemporaryDir m_temp;
    test::FakeClock m_clock;

    devserver::DevServer &server() { return m_session->server(); }

    // The body the download wrote, or its failure thrown.
    QByteArray download(const QUrl &uri, qint64 fileCap = MediaCacheService::kFileCap)
    {
        // Every download in a case writes to the same part file. If no file was written, the
        // helper answers empty bytes.
        const QString part = m_temp.filePath(QStringLiteral("download.part"));
        test::await(
            MediaCacheService::_downloadHttp(uri, part, m_clock, kMediaTimeLimits, fileCap));
        QFile written(part);
        if (!written.open(QIODevice::ReadOnly))
            return {};
        return written.readAll();
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<test::SignedInApi>(test::kAlice);
        // The media token comes from a real signed-in session, so the server accepts it.
        AppConfig::setMediaToken(m_session->api->accessToken());
        server().media().put(QStringLiteral("/uploads/demo/p.jpg"), QByteArray("jpeg bytes"));
    }
    void cleanup() { m_session.reset(); }

    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // the body, or the failure text
        QTest::newRow("stored file") << "/uploads/demo/p.jpg"
                                     << "jpeg bytes";
        QTest::newRow("missing file") << "/uploads/demo/none.jpg"
                                      << "媒体下载失败: HTTP 404";
        // A slash encoded inside the path is refused with 400 rather than served as the stored
        // file.
        QTest::newRow("encoded slash") << "/uploads/demo%2Fp.jpg"
                                       << "媒体下载失败: HTTP 400";
    }
    void answers()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QUrl uri(AppConfig::mediaUrl(path));
        try {
            // The row's expected text matches either the downloaded body or the text of the thrown
            // failure.
            QCOMPARE(QString::fromUtf8(download(uri)), expected);
        } catch (const MediaDownloadError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        }
    }

    void refusesWithoutAValidToken()
    {
        AppConfig::setMediaToken(QStringLiteral("forged"));
        const QUrl uri(AppConfig::mediaUrl(QStringLiteral("/uploads/demo/p.jpg")));
        QVERIFY_THROWS_EXCEPTION(MediaDownloadError, download(uri));
    }

    void aCutAnswerFails()
    {
        // The server cuts only its next answer, so the first download fails and the second one
        // gets the full body.
        server().media().cutNextAnswers(1);
        const QUrl uri(AppConfig::mediaUrl(QStringLiteral("/uploads/demo/p.jpg")));
        QVERIFY_THROWS_EXCEPTION(MediaDownloadError, download(uri));
        QCOMPARE(download(uri), QByteArray("jpeg bytes"));
    }

    // Announced or not, a body beyond the per-file cap is aborted, and no more than the cap is
    // ever written out.
    void aBodyOverTheCapIsAborted_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced length") << true;
        QTest::newRow("length unknown") << false;
    }
    void aBodyOverTheCapIsAborted()
    {
        QFETCH(bool, announced);
        // A 64 KiB body against a 4096-byte cap, sent with or without an announced length
        // depending on the row.
        server().answerNext(1, 200, QByteArray(64 * 1024, 'x'), "image/jpeg",
            QStringLiteral("/veyra/uploads/"), announced);
        const QUrl uri(AppConfig::mediaUrl(QStringLiteral("/uploads/demo/p.jpg")));
        try {
            download(uri, 4096);
            QFAIL("an oversized body was taken");
        } catch (const MediaDownloadError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("媒体文件超过 4096 字节"));
        }
        // Even though the download aborted, the part file holds at most the cap.
        QVERIFY(QFileInfo(m_temp.filePath(QStringLiteral("download.part"))).size() <= 4096);
    }

    void aSilentAnswerEndsAfterThirtySeconds()
    {
        // The server holds its next media answer open without sending anything. endsAtSilence
        // checks that the download ends once 30 virtual seconds pass with nothing arriving.
        server().holdNext(1, QStringLiteral("/veyra/uploads/"));
        const QUrl uri(AppConfig::mediaUrl(QStringLiteral("/uploads/demo/p.jpg")));
        auto download = MediaCacheService::_downloadHttp(
            uri, m_temp.filePath(QStringLiteral("slow.part")), m_clock);
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        QVERIFY(test::endsAtSilence(download, m_clock, 30s));
        try {
            test::await(std::move(download));
            QFAIL("the download did not time out");
        } catch (const MediaDownloadError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("媒体下载超时"));
        }
        // Lets the held answer go, so the server does not keep it open past the case.
        server().releaseHeld();
    }

    void fetchThroughTheCache()
    {
        // m_clock governs the download's own time limits, while cacheClock governs only the waits
        // between tries, so advancing one does not disturb the other.
        test::FakeClock cacheClock; // the waits between tries, apart from the answer's limit
        MediaCacheService cache(
            MediaCacheService::Settings { [this](QUrl uri, QString partFile) {
                                             return MediaCacheService::_downloadHttp(
                                                 std::move(uri), std::move(partFile), m_clock);
                                         },
                &cacheClock, MediaCacheService::kSizeCap,
                [this] { return std::optional<QString>(m_temp.path()); } });
        server().media().cutNextAnswers(1); // the first try fails, the second after 300 ms works
        auto fetched = cache.fetch(QStringLiteral("/uploads/demo/p.jpg"));
        // A timer on cacheClock means the first try has failed and the retry wait has begun.
        // Advancing 300 ms lets the second try start.
        QVERIFY(test::waitUntil([&] { return cacheClock.activeTimers() > 0; }));
        cacheClock.advance(300ms);
        const auto file = test::await(std::move(fetched));
        QVERIFY(file);
        QFile stored(*file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray("jpeg bytes"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestMediaCache)
VEYRA_TEST_GUILESS_MAIN(TestMediaDownload)

#include "tst_media_cache.moc"
