/*
 * Tests the video page and its helpers: the error texts picked from failure messages, the aspect
 * ratio and control layout, and how the page moves between spinner, video and error states. `init`
 * swaps in a fake clock and fake video players, so time-outs happen only through `m_clock.advance`
 * and each load's outcome is driven by `finish` or `fail`. Pages are built from `m_context` and
 * pushed onto the navigator. `shownState` reads the page's stack so that each step can be checked.
 * A chat page plays the file after it is downloaded, and a moment page streams with the media
 * token.
 */
#include "../groups/pane_run.h"
#include "config.h"
#include "fake_video_player.h"
#include "screens/video/video_page.h"
#include "screens/video/video_player_view.h"
#include "services/media_token_service.h"
#include "support/child.h"
#include "support/fake_clock.h"
#include "support/suite.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;

namespace {

// Text the page shows once a load outlasts its limit.
const QString kTimeout = QStringLiteral("视频加载超时，请检查网络后重试");
// Upload path served with 4,096 'v' bytes in `init`. The chat cases read these bytes back from the
// downloaded file.
const QString kClipPath = QStringLiteral("/uploads/u2/clip.mp4");

} // namespace

// Each case gets a fresh sign-in, players and context from `init`, so nothing but `AppConfig`
// state carries between cases.
class VideoPagesTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startSignedIn(doraAndEli().build(), kDora));
        server().media().put(kClipPath, QByteArray(4096, 'v'));
        m_players = std::make_unique<FakeVideoPlayers>();
        TestContext &playing = changedContext();
        // With the fake clock, the time-outs fire only when a case advances it, to the
        // millisecond.
        playing.program.clock = &m_clock;
        playing.system.videoPlayers = m_players->factory();
        // Taken after both changes, so every page built here uses the fake clock and players.
        m_context = playing.context();
    }
    void cleanup()
    {
        // Stops the run before dropping the players that its pages may still hold.
        stopRun();
        m_players.reset();
    }

    void friendlyErrorMapsTheFailure_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        const QString login = QStringLiteral("登录状态已失效，请重新登录后再播放");
        const QString gone = QStringLiteral("视频不存在或已被删除");
        const QString codec = QStringLiteral("视频编码不受支持，本机无法播放");
        const QString other = QStringLiteral("视频加载失败，请重试");
        // The rows fix the order of the checks: the login text wins over "not found", which wins
        // over the codec text, as the "401 before 404" and "404 before codec" rows show. Matching
        // is case-sensitive, so "not found, FORMAT" falls through to the general text.
        QTest::newRow("401") << "HTTP 401" << login;
        QTest::newRow("403") << "status 403" << login;
        QTest::newRow("Unauthorized") << "Unauthorized" << login;
        QTest::newRow("401 before 404") << "401 then 404" << login;
        QTest::newRow("404") << "HTTP 404" << gone;
        QTest::newRow("Not Found") << "Not Found" << gone;
        QTest::newRow("404 before codec") << "404 codec" << gone;
        QTest::newRow("Format") << "Format error" << codec;
        QTest::newRow("codec") << "no codec" << codec;
        QTest::newRow("decoder") << "missing decoder" << codec;
        QTest::newRow("MediaCodec") << "MediaCodec failed" << codec;
        QTest::newRow("Source error") << "Source error" << codec;
        QTest::newRow("case matters") << "not found, FORMAT" << other;
        QTest::newRow("download failed") << "视频下载失败" << other;
        QTest::newRow("empty") << "" << other;
    }
    void friendlyErrorMapsTheFailure()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        QCOMPARE(_friendlyError(failure), shown);
    }

    void aspectRatioFallsBackToSquare_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("ratio");
        // A known size gives width over height, about 1.778 here. A zero side or an invalid size
        // gives 1.0.
        QTest::newRow("wide") << QSize(640, 360) << 640.0 / 360.0;
        QTest::newRow("no width") << QSize(0, 360) << 1.0;
        QTest::newRow("no height") << QSize(640, 0) << 1.0;
        QTest::newRow("unknown") << QSize() << 1.0;
    }
    void aspectRatioFallsBackToSquare()
    {
        QFETCH(QSize, size);
        QFETCH(double, ratio);
        QCOMPARE(VideoPlayerView::aspectRatioOf(size), ratio);
    }

    // The picture is a native window in the program, which covers whatever widget shares its
    // place: no control may lie on it, and all must stay inside the stage.
    void placementKeepsTheControlsOffThePicture_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<double>("ratio");
        QTest::newRow("wide clip, wide page") << QSize(1280, 680) << 16.0 / 9.0;
        QTest::newRow("wide clip, narrow page") << QSize(400, 900) << 16.0 / 9.0;
        QTest::newRow("portrait clip") << QSize(1280, 680) << 9.0 / 16.0;
        QTest::newRow("unknown size") << QSize(800, 600) << 1.0;
        QTest::newRow("page shorter than the controls") << QSize(300, 60) << 1.0;
    }
    void placementKeepsTheControlsOffThePicture()
    {
        QFETCH(QSize, box);
        QFETCH(double, ratio);
        // With these sizes the picture has the box height minus 94 (two gaps, the bar and the
        // mark) to use. For example, in 1280×680 at 16:9 the height binds at 586, and in 400×900
        // the width binds at 400.
        const int bar = 20;
        const int gap = 5;
        const int mark = 64;
        const auto placed = VideoPlayerView::placementIn(box, ratio, bar, gap, mark);
        const QRect stage(QPoint(0, 0), box);
        QVERIFY(!placed.video.intersects(placed.seekBar));
        QVERIFY(!placed.video.intersects(placed.mark));
        QVERIFY(!placed.seekBar.intersects(placed.mark));
        QVERIFY(placed.video.isEmpty() || stage.contains(placed.video));
        // The "page shorter than the controls" row is 60 high, under 94, so it skips these
        // containment checks and only the edge checks below apply.
        if (box.height() >= 2 * gap + bar + mark) {
            QVERIFY(stage.contains(placed.seekBar) || placed.seekBar.isEmpty());
            QVERIFY(stage.contains(placed.mark));
        }
        // The bar runs along the picture's bottom edge, the mark under its middle.
        QCOMPARE(placed.seekBar.top(), placed.video.top() + placed.video.height() + gap);
        QCOMPARE(placed.seekBar.left(), placed.video.left());
        QCOMPARE(placed.seekBar.width(), placed.video.width());
        // Allows one pixel for integer rounding of the two centres.
        QVERIFY(qAbs(placed.mark.center().x() - placed.video.center().x()) <= 1);
        if (placed.video.isEmpty())
            return;
        // As large as the page allows at the clip's own shape.
        QVERIFY(qAbs(double(placed.video.width()) / placed.video.height() - ratio) < 0.01);
        // Either the width or the height left after the controls must be fully used. Any picture
        // that is not empty must meet this.
        QVERIFY(placed.video.width() == box.width()
            || placed.video.height() == box.height() - 2 * gap - bar - mark);
    }

    void controlsOfAPlayingVideoLieOffItAndTakePresses()
    {
        VideoPage *page = openChatVideo();
        QVERIFY(waitUntil([&] { return m_players->count() == 1; }));
        FakeVideoPlayer *player = m_players->last();
        // Finishing the fake load moves the page to its video state, which must happen before the
        // controls are looked up.
        player->finish();
        QCOMPARE(shownState(page), QStringLiteral("video"));
        VEYRA_CHILD(mark, QToolButton, page, QStringLiteral("videoPlayPause"));
        VEYRA_CHILD(seekBar, QWidget, page, QStringLiteral("videoSeekBar"));
        QWidget *surface = player->view();
        QVERIFY(surface->isVisible() && !surface->geometry().isEmpty());
        QVERIFY(mark->isVisible() && seekBar->isVisible());
        QVERIFY(!surface->geometry().intersects(mark->geometry()));
        QVERIFY(!surface->geometry().intersects(seekBar->geometry()));

        // A press where the mark shows reaches it through the window.
        QWidget *window = page->window();
        const QPoint markCentre = mark->mapTo(window, mark->rect().center());
        // `childAt` returns the topmost widget, so this proves the mark is not under the native
        // surface.
        QCOMPARE(window->childAt(markCentre), mark);
        QCOMPARE(window->childAt(seekBar->mapTo(window, seekBar->rect().center())), seekBar);
        QVERIFY(player->isPlaying());
        // Clicked through the window handle, so the press goes through the window's own event
        // delivery rather than straight to the button.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, markCentre);
        // Polled, since the pause may arrive after the click returns.
        QTRY_VERIFY(!player->isPlaying());
    }

    // A load that takes longer than its page's limit says so at the limit and plays all the same
    // when the video arrives: a chat message's video waits 60 s, a moment's 15 s.
    void timesOutAtItsLimitThenPlaysWhenItArrives_data()
    {
        QTest::addColumn<bool>("moment");
        QTest::addColumn<int>("limitSeconds");
        QTest::newRow("chat message") << false << 60;
        QTest::newRow("moment post") << true << 15;
    }
    void timesOutAtItsLimitThenPlaysWhenItArrives()
    {
        QFETCH(bool, moment);
        QFETCH(int, limitSeconds);
        VideoPage *page = moment ? openMomentVideo() : openChatVideo();
        QVERIFY(waitUntil([&] { return m_players->count() == 1; }));
        // A moment's video streams from the server; a chat's plays from the file downloaded.
        const QUrl source = m_players->last()->source();
        // The moment page asks for the relative path, resolved under the server's "/veyra" prefix.
        // The chat page downloads first and plays the local file.
        if (moment) {
            QCOMPARE(source.path(), QStringLiteral("/veyra") + kClipPath);
        } else {
            QVERIFY(source.isLocalFile());
            QFile file(source.toLocalFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray(4096, 'v'));
        }
        QCOMPARE(shownState(page), QStringLiteral("spinner"));
        const std::chrono::milliseconds limit = std::chrono::seconds(limitSeconds);
        // One millisecond short of the limit still shows the spinner; the time-out fires only once
        // the full limit has passed.
        m_clock.advance(limit - std::chrono::milliseconds(1));
        QCOMPARE(shownState(page), QStringLiteral("spinner"));
        m_clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(shownState(page), kTimeout);
        if (!moment)
            savePictures(QStringLiteral("video-timeout"));
        FakeVideoPlayer *player = m_players->last();
        // A load finishing after the time-out still replaces the error with the video.
        player->finish();
        QCOMPARE(shownState(page), QStringLiteral("video"));
        QVERIFY(player->isPlaying());
        // The mark pauses and plays again.
        VEYRA_CHILD(mark, QToolButton, page, QStringLiteral("videoPlayPause"));
        mark->click();
        QVERIFY(!player->isPlaying());
        mark->click();
        QVERIFY(player->isPlaying());
    }

    void retryMakesANewPlayerAndDropsTheOldOne()
    {
        VideoPage *page = openChatVideo();
        QVERIFY(waitUntil([&] { return m_players->count() == 1; }));
        // "Not Found" is found inside the longer message, so it maps to the missing-video text.
        m_players->last()->fail(QStringLiteral("QMediaPlayer: Not Found"));
        QCOMPARE(shownState(page), QStringLiteral("视频不存在或已被删除"));

        VEYRA_CHILD(retry, QPushButton, page, QStringLiteral("videoRetry"));
        retry->click();
        QCOMPARE(shownState(page), QStringLiteral("spinner"));
        QVERIFY(waitUntil([&] { return m_players->count() == 2; }));
        // Retrying leaves the first slot null, so only the second player remains.
        QVERIFY(!m_players->at(0)); // released
        m_players->last()->finish();
        QCOMPARE(shownState(page), QStringLiteral("video"));
    }

    void failedDownloadOffersRetry()
    {
        // With the upload gone, the download fails before any player is made, which is why the
        // count stays zero.
        server().media().remove(kClipPath);
        VideoPage *page = openChatVideo();
        QVERIFY(waitUntil([&] { return shownState(page) != QStringLiteral("spinner"); }));
        QCOMPARE(shownState(page), QStringLiteral("视频加载失败，请重试"));
        QCOMPARE(m_players->count(), 0);
        // The time-out of a load that ended does not replace its error.
        m_clock.advance(std::chrono::seconds(60));
        QCOMPARE(shownState(page), QStringLiteral("视频加载失败，请重试"));
        server().media().put(kClipPath, QByteArray(4096, 'v'));
        VEYRA_CHILD(retry, QPushButton, page, QStringLiteral("videoRetry"));
        retry->click();
        QVERIFY(waitUntil([&] { return m_players->count() == 1; }));
    }

    void momentVideoDropsTheResultsOfAReplacedPlayer()
    {
        VideoPage *page = openMomentVideo();
        QVERIFY(waitUntil([&] { return m_players->count() == 1; }));
        m_players->last()->fail(QStringLiteral("HTTP 401"));
        QCOMPARE(shownState(page), QStringLiteral("登录状态已失效，请重新登录后再播放"));
        VEYRA_CHILD(retry, QPushButton, page, QStringLiteral("videoRetry"));
        retry->click();
        QVERIFY(waitUntil([&] { return m_players->count() == 2; }));
        // The second load times out on its own timer; the first's did not linger.
        m_clock.advance(std::chrono::seconds(15));
        QCOMPARE(shownState(page), kTimeout);
        // The second player's failure is still shown, so its results replace the time-out text.
        m_players->last()->fail(QStringLiteral("Source error"));
        QCOMPARE(shownState(page), QStringLiteral("视频编码不受支持，本机无法播放"));
    }

    void resolveUrlAddsTheTokenOnlyForTheServerHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("resolved"); // "{host}" stands for the configured host
        // Together the rows fix the rule: the token is added only for https on the configured
        // host, and joined with '&' when a query is already there. A query that already has
        // "access_token" is left unchanged, as are other hosts, plain http and an empty token.
        QTest::newRow("server host, no query") << "https://{host}/veyra/uploads/a.mp4"
                                               << "t1"
                                               << "https://{host}/veyra/uploads/a.mp4?token=t1";
        QTest::newRow("server host with a query")
            << "https://{host}/veyra/uploads/a.mp4?w=1"
            << "t1"
            << "https://{host}/veyra/uploads/a.mp4?w=1&token=t1";
        QTest::newRow("access_token holds token=") << "https://{host}/v.mp4?access_token=x"
                                                   << "t1"
                                                   << "https://{host}/v.mp4?access_token=x";
        QTest::newRow("other host") << "https://cdn.example.com/v.mp4"
                                    << "t1"
                                    << "https://cdn.example.com/v.mp4";
        QTest::newRow("server host in clear") << "http://{host}/v.mp4"
                                              << "t1"
                                              << "http://{host}/v.mp4";
        QTest::newRow("no token") << "https://{host}/v.mp4"
                                  << ""
                                  << "https://{host}/v.mp4";
        // A relative path is resolved to https on the server host under "/veyra" and then gets the
        // token.
        QTest::newRow("relative") << "/uploads/a.mp4"
                                  << "t1"
                                  << "https://{host}/veyra/uploads/a.mp4?token=t1";
        // The token is percent-encoded: '+' becomes %2B and '/' becomes %2F.
        QTest::newRow("token is encoded") << "https://{host}/v.mp4"
                                          << "a+b/c"
                                          << "https://{host}/v.mp4?token=a%2Bb%2Fc";
    }
    void resolveUrlAddsTheTokenOnlyForTheServerHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, resolved);
        const QString host = AppConfig::serverHost();
        // An empty column means no token at all, not an empty token.
        AppConfig::setMediaToken(token.isEmpty() ? std::nullopt : std::optional<QString>(token));
        QCOMPARE(MediaTokenService().videoUrl(url.replace(QStringLiteral("{host}"), host)),
            resolved.replace(QStringLiteral("{host}"), host));
    }

private:
    VideoPage *openChatVideo()
    {
        // Passed the full media address, which the page downloads before playing.
        auto *page = new VideoPage(
            m_context, VideoPageKind::chatMessage(), AppConfig::mediaUrl(kClipPath));
        const QCoro::Task<QVariant> unawaited = navigator()->push(page);
        return page;
    }

    VideoPage *openMomentVideo()
    {
        // Sets the token before the page is built, since the moment page streams with it.
        AppConfig::setMediaToken(QStringLiteral("tok"));
        auto *page = new VideoPage(m_context, VideoPageKind::momentPost(), kClipPath);
        const QCoro::Task<QVariant> unawaited = navigator()->push(page);
        return page;
    }

    // "spinner", "video", or the error text shown.
    static QString shownState(QWidget *page)
    {
        // With no stack or no current page, "nothing" is returned. Any page other than the error
        // and the stage counts as the spinner.
        auto *stack = page->findChild<QStackedWidget *>();
        QWidget *shown = stack ? stack->currentWidget() : nullptr;
        if (!shown)
            return QStringLiteral("nothing");
        if (shown->objectName() == QLatin1String("videoError"))
            return shown->findChild<QLabel *>(QStringLiteral("videoErrorText"))->text();
        if (shown->objectName() == QLatin1String("videoStage"))
            return QStringLiteral("video");
        return QStringLiteral("spinner");
    }

    // Fake clock injected through the context; the cases advance it to trigger time-outs.
    FakeClock m_clock;
    // Context with the fake clock and players, captured in `init` and used by every page.
    ScreenContext m_context;
    // Records each player the pages create. A slot reads null once its player is released.
    std::unique_ptr<FakeVideoPlayers> m_players;
};

VEYRA_TEST_MAIN(VideoPagesTest)
#include "tst_video_pages.moc"
