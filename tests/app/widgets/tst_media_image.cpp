/*
 * Drives MediaImage views against a dev server fixture, with the process-wide MediaImageServices
 * replaced in each test by hooks for cache lookup, fetch-to-cache, token refresh, eviction and a
 * fake clock. init makes a new fixture, clears the loader's process state and reinstalls the
 * hooks, so counts and kept bytes from one test never reach the next. Tests tell cache hits from
 * downloads by counting the server's logged requests with pictureRequests. The cases cover 401
 * refresh and retry, the failure view after three errors, claims shared for thirty seconds of
 * fake-clock time, stale lookups, shared requests, redecoding on resize, aborted downloads and
 * avatars.
 */
#include "screens/root/media_image_access.h"
#include "services/media_cache_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "widgets/avatar.h"
#include "widgets/media_image.h"
#include "widgets/media_image_services.h"
#include "widgets/media_picture_loader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// Encodes a solid image of the given color as PNG bytes in memory; the default is 40 by 30,
// smaller than the 40 by 40 view box.
QByteArray png(const QColor &color, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A relative url; the request counts show the fixture serves it at /veyra/files/pic.png.
const QString kPath = QStringLiteral("files/pic.png");

} // namespace

class TestMediaImage : public QObject
{
    Q_OBJECT

private:
    // Made anew in each init, so the server's request log and its queued answers start empty in
    // every test.
    std::unique_ptr<test::DevServerFixture> m_fixture;
    QTemporaryDir m_folder;
    test::FakeClock m_clock;
    // m_refreshes counts calls of the refreshToken hook, and m_evicted records each url passed to
    // evict.
    int m_refreshes = 0;
    QStringList m_evicted;

    int pictureRequests(const QString &name = QStringLiteral("pic.png")) const
    {
        int count = 0;
        // The comparison is a bool added as 0 or 1, so only exact path matches count; query
        // strings or other files do not.
        for (const devserver::DevRequest &request : m_fixture->server().requests())
            count += request.path == QStringLiteral("/veyra/files/") + name;
        return count;
    }

    // Writes the bytes into the temporary folder and returns the full path; open and write results
    // are not checked.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    std::unique_ptr<MediaImage> view(const QString &url = kPath)
    {
        // Every view shares the process-wide loader, which is what lets views of one url share
        // requests and kept bytes.
        auto image = std::make_unique<MediaImage>(MediaPictureLoader::process(), url);
        image->resize(40, 40);
        image->show();
        return image;
    }

    // Lets the deferred steps of the views run.
    void settle() { QVERIFY(m_fixture->settle()); }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::DevServerFixture>();
        m_fixture->server().state().updates().files.insert(QStringLiteral("pic.png"), png(Qt::red));
        m_refreshes = 0;
        m_evicted.clear();
        // Drops the loader's kept bytes and claims, so a picture or failure from an earlier test
        // cannot answer here.
        MediaImage::forgetProcessState(MediaPictureLoader::process());
        MediaImageServices &services = MediaImageServices::process();
        // The services are replaced whole first, so no hook set by an earlier test survives; then
        // the clock, refresh and evict hooks point at this test's members.
        services = mediaImageAccess(false);
        services.clock = &m_clock;
        // Counts the call and completes at once, without touching the token.
        services.refreshToken = [this]() -> QCoro::Task<> {
            ++m_refreshes;
            co_return;
        };
        services.evict = [this](QString url) { m_evicted.append(url); };
    }
    void cleanup()
    {
        // Restores default services before the fixture goes, so no hook keeps capturing this test
        // object or its locals.
        MediaImageServices::process() = MediaImageServices {};
        m_fixture.reset();
    }

    void cachedFileIsShownWithoutARequest()
    {
        const QString path = writeFile(QStringLiteral("cached.png"), png(Qt::blue));
        // Every url is answered with the blue file, so the view shows it from the cache and the
        // server sees no request.
        MediaImageServices::process().cachedFile
            = [path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
        auto image = view();
        QVERIFY(test::waitUntil([&] { return image->hasPicture(); }));
        QVERIFY(image->showsCachedFile());
        settle();
        QCOMPARE(pictureRequests(), 0);
    }

    void networkPictureWhileTheCacheHasNone()
    {
        QStringList fetches;
        // The fetch is asked once for kPath and reports nothing cached, so the picture shown comes
        // from the single network request.
        MediaImageServices::process().fetchToCache
            = [&](QString url) -> QCoro::Task<std::optional<QString>> {
            fetches.append(url);
            co_return std::nullopt;
        };
        auto image = view();
        QVERIFY(test::waitUntil([&] { return image->hasPicture(); }));
        QVERIFY(!image->showsCachedFile());
        QCOMPARE(fetches, QStringList { kPath });
        QCOMPARE(pictureRequests(), 1);
    }

    void refusedTokenIsRefreshedAndTheLoadRepeated()
    {
        // Only the first request to the path gets 401: one refresh, then a second request that
        // succeeds.
        m_fixture->server().answerNext(
            1, 401, "{}", "application/json", QStringLiteral("/veyra/files/pic.png"));
        auto image = view();
        QVERIFY(test::waitUntil([&] { return image->hasPicture(); }));
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(pictureRequests(), 2);
        QVERIFY(!image->isShowingFailure());
    }

    void thirdFailureShowsTheFailureViewAndAClickRetries()
    {
        // Three 401s: the first try and two retries each fail, with one refresh before each retry,
        // giving 2 refreshes and 3 requests before the failure view shows once.
        m_fixture->server().answerNext(
            3, 401, "{}", "application/json", QStringLiteral("/veyra/files/pic.png"));
        auto image = view();
        QSignalSpy failed(image.get(), &MediaImage::failureShown);
        QVERIFY(test::waitUntil([&] { return image->isShowingFailure(); }));
        QCOMPARE(m_refreshes, 2);
        QCOMPARE(pictureRequests(), 3);
        QCOMPARE(failed.size(), 1);

        // The click's retry finds no queued 401 left, so it succeeds; the error count goes back to
        // 0, and the refresh count reaches 3.
        QTest::mouseClick(image.get(), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return image->hasPicture(); }));
        QVERIFY(!image->isShowingFailure());
        QCOMPARE(image->errorCount(), 0);
        QCOMPARE(m_refreshes, 3);
    }

    void errorsThatATokenCannotMendRefreshNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        // The server host's own 404, and another host's 401: no refresh either way.
        QTest::newRow("404 from the server host") << QStringLiteral("files/missing.png") << 404;
        QTest::newRow("401 from another host")
            << QStringLiteral("https://localhost:<port>/veyra/files/pic.png") << 401;
    }
    void errorsThatATokenCannotMendRefreshNothing()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        // Puts the fixture's port into the absolute url, so the request reaches the same server
        // under the host name localhost.
        url.replace(QStringLiteral("<port>"), QString::number(m_fixture->port()));
        // missing.png is not among the served files, so the 404 case needs no queued answer; the
        // other case queues three 401 answers given the path /veyra/files/.
        if (status != 404)
            m_fixture->server().answerNext(
                3, status, "{}", "application/json", QStringLiteral("/veyra/files/"));
        auto image = view(url);
        QVERIFY(test::waitUntil([&] { return image->isShowingFailure(); }));
        QCOMPARE(m_refreshes, 0);
        // Three errors and no refresh: every try failed, and none was treated as mendable by a new
        // token.
        QCOMPARE(image->errorCount(), 3);
    }

    void undecodableCachedFileIsEvicted()
    {
        // The cached file holds bytes that are not an image, so decoding it fails.
        const QString path = writeFile(QStringLiteral("broken.png"), "not a picture");
        MediaImageServices::process().cachedFile
            = [path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
        auto image = view();
        QVERIFY(test::waitUntil([&] { return image->hasPicture(); }));
        QVERIFY(!image->showsCachedFile());
        // The failed cached file's url is evicted, and the picture then comes from one network
        // request, not from the cache.
        QCOMPARE(m_evicted, QStringList { kPath });
        QCOMPARE(pictureRequests(), 1);
    }

    void claimsAreSharedForThirtySeconds()
    {
        // A hundred 401s make every request in this test fail.
        m_fixture->server().answerNext(
            100, 401, "{}", "application/json", QStringLiteral("/veyra/files/pic.png"));
        auto first = view();
        auto second = view();
        QVERIFY(test::waitUntil(
            [&] { return first->isShowingFailure() && second->isShowingFailure(); }));
        // One view took both automatic retries; the other failed at once.
        QCOMPARE(m_refreshes, 2);
        // Four errors in total: three for the view that took both retries, and one for the view
        // that failed at once.
        QCOMPARE(first->errorCount() + second->errorCount(), 4);

        // At 29 seconds the claim still stands: a new view fails after one error and asks for no
        // refresh.
        m_clock.advance(29s);
        auto early = view();
        QVERIFY(test::waitUntil([&] { return early->isShowingFailure(); }));
        QCOMPARE(early->errorCount(), 1);
        QCOMPARE(m_refreshes, 2);

        // At 30 seconds in total the claim has lapsed: the new view takes both retries again,
        // raising the refreshes from 2 to 4 and its errors to 3.
        m_clock.advance(1s);
        auto late = view();
        QVERIFY(test::waitUntil([&] { return late->isShowingFailure(); }));
        QCOMPARE(late->errorCount(), 3);
        QCOMPARE(m_refreshes, 4);
    }

    void blankUrlShowsTheFailureViewThatIgnoresClicks()
    {
        // A whitespace-only url shows the failure view straight from the constructor, before any
        // event loop turn; the click starts neither a refresh nor a request.
        auto image = view(QStringLiteral("   "));
        QVERIFY(image->isShowingFailure());
        QTest::mouseClick(image.get(), Qt::LeftButton);
        settle();
        QVERIFY(image->isShowingFailure());
        QCOMPARE(m_refreshes, 0);
        QCOMPARE(pictureRequests(), 0);
    }

    void lateLookupOfTheOldUrlIsIgnored()
    {
        const QString stale = writeFile(QStringLiteral("stale.png"), png(Qt::green));
        bool answerOld = false;
        bool answeredOld = false;
        MediaImageServices::process().cachedFile
            = [&](QString url) -> QCoro::Task<std::optional<QString>> {
            if (url == QStringLiteral("files/old.png")) {
                while (!answerOld)
                    co_await Clock::system().sleep(5ms);
                answeredOld = true;
                co_return stale;
            }
            co_return std::nullopt;
        };
        auto image = view(QStringLiteral("files/old.png"));
        // The url changes while the old lookup is still waiting.
        image->setUrl(kPath);
        QVERIFY(test::waitUntil([&] { return image->hasPicture(); }));
        // The old lookup is released only after the new picture is shown; the checks below confirm
        // its stale file never replaces it.
        answerOld = true;
        QVERIFY(test::waitUntil([&] { return answeredOld; }));
        settle();
        QVERIFY(!image->showsCachedFile());
        QCOMPARE(pictureRequests(), 1);
    }

    void mediaCacheServesTheSecondView()
    {
        // A name of this run only, so a file cached by an earlier run cannot answer.
        const QString name = QStringLiteral("pic-%1.png").arg(QDateTime::currentMSecsSinceEpoch());
        m_fixture->server().state().updates().files.insert(name, png(Qt::darkCyan));
        const QString url = QStringLiteral("files/") + name;
        MediaImageServices &services = MediaImageServices::process();
        // Uses mediaImageAccess() with its default argument, so the real media cache serves this
        // test; only the clock stays fake.
        services = mediaImageAccess();
        services.clock = &m_clock;

        auto first = view(url);
        QVERIFY(test::waitUntil([&] { return first->showsCachedFile(); }));
        // At least one download is allowed; the second view must then add none.
        const int downloads = pictureRequests(name);
        QVERIFY(downloads >= 1);

        MediaImage::forgetProcessState(
            MediaPictureLoader::process()); // the second view must not reuse the first one's bytes
        auto second = view(url);
        QVERIFY(test::waitUntil([&] { return second->showsCachedFile(); }));
        QCOMPARE(pictureRequests(name), downloads);
        // Evicts the entry, so the file cached by this run does not stay in the media cache after
        // the test.
        test::await(MediaCacheService::instance().evict(url));
    }

    void viewsOfOneUrlShareOneRequest()
    {
        // Three views of one url, made before any event runs, are all served by a single request.
        auto first = view();
        auto second = view();
        auto third = view();
        QVERIFY(test::waitUntil(
            [&] { return first->hasPicture() && second->hasPicture() && third->hasPicture(); }));
        QCOMPARE(pictureRequests(), 1);
        // A later view of the same picture, at another size, decodes the bytes kept in memory.
        auto later = view();
        // Resized before its decode, so it decodes the kept bytes at 64 by 32.
        later->resize(64, 32);
        QVERIFY(test::waitUntil([&] { return later->hasPicture(); }));
        QCOMPARE(pictureRequests(), 1);
    }

    void growingViewDecodesAgainWithoutARequest()
    {
        // A 400 by 400 source: in the 40 by 40 box it is decoded to 40 by 40.
        m_fixture->server().state().updates().files.insert(
            QStringLiteral("pic.png"), png(Qt::red, QSize(400, 400)));
        auto image = view();
        QVERIFY(test::waitUntil([&] { return image->hasPicture(); }));
        QCOMPARE(image->picture().size(), QSize(40, 40));
        QSignalSpy shown(image.get(), &MediaImage::pictureShown);
        // Growing to 120 by 120 shows one new picture, decoded at the box times the device pixel
        // ratio, from the kept bytes.
        image->resize(120, 120);
        QVERIFY(test::waitUntil([&] { return shown.size() == 1; }));
        QCOMPARE(image->decodedBox(), QSize(120, 120) * image->devicePixelRatioF());
        QVERIFY(!image->isShowingFailure());
        QCOMPARE(pictureRequests(), 1);

        // A sharper decode that cannot be had leaves the shown picture alone.
        MediaImage::forgetProcessState(MediaPictureLoader::process());
        m_fixture->server().answerNext(
            5, 404, "{}", "application/json", QStringLiteral("/veyra/files/pic.png"));
        image->resize(200, 200);
        settle();
        // The second request is seen failing, yet the earlier picture stays and no failure view
        // appears.
        QVERIFY(test::waitUntil([&] { return pictureRequests() == 2; }));
        settle();
        QVERIFY(image->hasPicture());
        QVERIFY(!image->isShowingFailure());
    }

    void viewGoingAwayAbortsItsDownload()
    {
        QList<QPointer<QNetworkReply>> replies;
        QList<QNetworkReply::NetworkError> endings;
        MediaImageServices &services = MediaImageServices::process();
        // Keeps the default get and wraps it, recording each reply and the error it ends with.
        const auto plainGet = services.get;
        services.get = [&](QString url) {
            QNetworkReply *reply = plainGet(url);
            replies.append(reply);
            connect(reply, &QNetworkReply::finished, this,
                [&endings, reply] { endings.append(reply->error()); });
            return reply;
        };
        auto first = view();
        auto second = view();
        // Both views share the one reply.
        QCOMPARE(replies.size(), 1);
        first.reset();
        // Another view still wants the picture: the download goes on.
        QCOMPARE(endings.size(), 0);
        second.reset();
        QVERIFY(test::waitUntil([&] { return endings.size() == 1; }));
        // Once the last view is gone, the one reply ends as canceled, and no request is left in
        // flight.
        QCOMPARE(endings[0], QNetworkReply::OperationCanceledError);
        settle();
        QCOMPARE(MediaPictureLoader::process().requestsInFlight(), 0);
    }

    void sizeAndCornersAreTheCallersChoice()
    {
        // The width and height given to the constructor fix both the size and the minimum size at
        // 80 by 60.
        MediaImage image(MediaPictureLoader::process(), kPath, 80, 60);
        QCOMPARE(image.size(), QSize(80, 60));
        QCOMPARE(image.minimumSize(), QSize(80, 60));
        // The asserts below show the first and third values round the top-left and bottom-right
        // corners; the top-right corner, given 0, keeps its pixel at (78, 1).
        const CornerRadii radii { 12, 0, 12, 0 };
        image.setCornerRadii(radii);
        QCOMPARE(image.cornerRadii(), radii);
        image.show();
        QVERIFY(test::waitUntil([&] { return image.hasPicture(); }));
        // The square corners keep their pixels; the rounded ones are cut away.
        QVERIFY(image.mask().contains(QPoint(78, 1)));
        QVERIFY(!image.mask().contains(QPoint(0, 0)));
        QVERIFY(!image.mask().contains(QPoint(79, 59)));
    }

    void avatarShowsThePictureOfItsUrl()
    {
        // The avatar holds a MediaImage of its diameter, 48 by 48, while it has a url; an empty
        // url removes that image, so picture() returns null.
        Avatar avatar(MediaPictureLoader::process());
        avatar.setName(QStringLiteral("alice"));
        avatar.setDiameter(48);
        avatar.setImageUrl(kPath);
        avatar.show();
        QVERIFY(avatar.picture());
        QVERIFY(test::waitUntil([&] { return avatar.picture()->hasPicture(); }));
        QCOMPARE(avatar.picture()->size(), QSize(48, 48));
        avatar.setImageUrl(QString());
        QVERIFY(!avatar.picture());
    }
};

VEYRA_TEST_MAIN(TestMediaImage)
#include "tst_media_image.moc"
