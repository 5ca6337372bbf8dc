/*
 * Tests the chat's message kinds in two halves. The first half covers the pure rules: which seal a
 * bot gets, preview lines, duration labels, voice bar heights and merged-card headers. The second
 * half covers the picture bubble's loader against a local development server, with retries, token
 * refresh, disk cache and local files, and then the merged-forward screen's rows, paging, layout
 * and video opening. Each test gets a fresh server holding one red `pic.png`, and process-wide
 * media services are pointed at it in `init`. Those services are reset in `cleanup`, so tests must
 * not depend on state from a previous one.
 */
#include "../test_context.h"
#include "config.h"
#include "screens/chat/bubbles/bot_seal.h"
#include "screens/chat/bubbles/bubble_rules.h"
#include "screens/chat/bubbles/media_bubble_loader.h"
#include "screens/chat/bubbles/message_bubble_delegate.h"
#include "screens/chat/merged/merged_forward_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/root/media_image_access.h"
#include "screens/screen_context.h"
#include "services/local_media_cache.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/text_pieces.h"
#include "widgets/app_bar.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_image.h"
#include "widgets/media_image_services.h"
#include "widgets/media_picture_loader.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using veyra::test::TestContext;

namespace {

// Encodes a 40×30 image of one flat colour as PNG bytes, so a test can tell which source a shown
// picture came from by sampling a single pixel.
QByteArray png(const QColor &color)
{
    QImage image(QSize(40, 30), QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a picture source for one message with a 60×45 box. Tests that need several bubbles at
// once vary the id, and the default `m1` is shared by tests that use only one.
MediaBubbleSource picture(const QString &url, const QString &id = QStringLiteral("m1"))
{
    MediaBubbleSource source;
    source.messageId = id;
    source.url = url;
    source.box = QSize(60, 45);
    return source;
}

} // namespace

class TestChatKinds : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::DevServerFixture> m_fixture;
    // Fake time handed to the media services and delegates, so their waits and retries run against
    // this clock rather than the wall clock.
    test::FakeClock m_clock;
    // Counts calls to the refresh hook installed in `init`, so a test can assert how many times a
    // refused token led to a refresh.
    int m_refreshes = 0;

    // Counts the server's logged requests whose path is exactly `/veyra/files/` plus the name.
    // Each attempt, including each retry, shows up as one entry.
    int requestsFor(const QString &name) const
    {
        int count = 0;
        // The boolean comparison adds 0 or 1 per request, so this sums the matching requests
        // without a branch.
        for (const devserver::DevRequest &request : m_fixture->server().requests())
            count += request.path == QStringLiteral("/veyra/files/") + name;
        return count;
    }

    // Paints the bubble the way the chat's rows do: each change asks for the view again.
    MediaBubbleView settledView(
        MediaBubbleLoader &loader, const MediaBubbleSource &source, MediaBubbleView::State wanted)
    {
        // Starts default-built so a warning can still report a state if the condition is never
        // reached.
        MediaBubbleView view;
        // Polls `viewFor` until it reports the wanted state, because the loader moves forward only
        // when asked again, the way a repainted row asks. On timeout the last view is still
        // returned, and the caller's own comparison then fails.
        const bool reached = test::waitUntil([&] {
            view = loader.viewFor(source);
            return view.state == wanted;
        });
        if (!reached)
            qWarning() << "the bubble stayed at" << int(view.state);
        return view;
    }

    // The chat's rows as the chat shows them, with the media disk cache in front.
    struct PaintedChat
    {
        // Declared before the tester and the view, because members are built in declaration order
        // and both of them take the model's address.
        ChatHistoryModel model;
        // Checks every signal and index the model emits against Qt's model rules, failing the
        // running QtTest test on a breach.
        QAbstractItemModelTester tester { &model,
            QAbstractItemModelTester::FailureReportingMode::QtTest };
        // Must come before the delegate, which is built with a reference to it inside
        // `BubbleMedia`.
        LocalMediaCache sentFiles;
        MessageBubbleDelegate delegate;
        PaintedListView view;

        // Wires the chat the way the open screen shows it. The view draws bottom-up from the model
        // through the delegate, and the delegate uses the process-wide picture loader and media
        // services.
        explicit PaintedChat(test::FakeClock &clock)
            : delegate(clock,
                BubbleMedia {
                    MediaPictureLoader::process(), MediaImageServices::process(), sentFiles })
        {
            view.setFlow(PaintedListView::Flow::BottomUp);
            view.setModel(&model);
            view.setDelegate(&delegate);
            // When the bubble loader reports a change for a message, the model touches that
            // message. The row is then painted again and asks the loader for its next view.
            QObject::connect(&delegate.media(), &MediaBubbleLoader::changed, &model,
                &ChatHistoryModel::touchMessage);
            view.resize(480, 600);
        }
    };

    // Swaps the process services for `mediaImageAccess()` with its default argument, where `init`
    // passes false. The fake clock and the counting refresh hook are carried over so later
    // assertions still see them.
    void useTheDiskCache()
    {
        MediaImageServices &services = MediaImageServices::process();
        const auto refresh = services.refreshToken;
        services = mediaImageAccess();
        services.clock = &m_clock;
        services.refreshToken = refresh;
    }

    // Builds a received image message in chat `c1` from another user. Only the id and the media
    // URL vary between tests.
    static MessageModel pictureMessage(const QString &id, const QString &url)
    {
        MessageModel message;
        message.id = id;
        message.chatId = QStringLiteral("c1");
        message.senderId = QStringLiteral("u2");
        message.contentType = QStringLiteral("image");
        message.mediaUrl = url;
        message.createdAt = QStringLiteral("2026-03-14T08:00:00");
        return message;
    }

private Q_SLOTS:
    // Runs before every test. It starts a fresh server with a red `pic.png`, clears the process
    // state `MediaImage` keeps for the process loader, and installs services that use the fake
    // clock. The refresh hook only counts its calls, so no real token exchange happens.
    void init()
    {
        m_fixture = std::make_unique<test::DevServerFixture>();
        // Red is the colour that later pixel checks expect from a network load.
        m_fixture->server().state().updates().files.insert(QStringLiteral("pic.png"), png(Qt::red));
        m_refreshes = 0;
        // Without this, a picture decoded in one test could show in the next without a request,
        // and the request counts that tests compare would be off.
        MediaImage::forgetProcessState(MediaPictureLoader::process());
        MediaImageServices &services = MediaImageServices::process();
        services = mediaImageAccess(false);
        services.clock = &m_clock;
        services.refreshToken = [this]() -> QCoro::Task<> {
            ++m_refreshes;
            co_return;
        };
    }
    // Lets pending work on the server finish before the services it may still use are reset, and
    // only then tears the server down.
    void cleanup()
    {
        QVERIFY(m_fixture->settle());
        // Puts back default-built services, so no later test inherits this one's clock pointer or
        // the refresh hook that captures `this`.
        MediaImageServices::process() = MediaImageServices {};
        m_fixture.reset();
    }

    // Rows pair a bot flag, display name and sender id with the seal image name expected, where an
    // empty name means no seal. Together they cover a few rules. A person never gets a seal. Ids
    // match in any letter case, while names match only with exact case. When a name matches more
    // than one rule, the earliest rule decides. A bot matching no rule gets none.
    void sealAssetForBot_data()
    {
        QTest::addColumn<bool>("isBot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("senderId");
        QTest::addColumn<QString>("seal");
        QTest::newRow("a person never") << false << "Halvo"
                                        << "u1"
                                        << "";
        QTest::newRow("consultation word") << true << "在线问诊"
                                           << "b1"
                                           << "seal_halvo";
        QTest::newRow("id in any case") << true << ""
                                        << "QUILLON-7"
                                        << "seal_halvo";
        QTest::newRow("name is case-sensitive") << true << "halvo"
                                                << "b1"
                                                << "";
        QTest::newRow("first rule wins") << true << "Halvo医生"
                                         << "b1"
                                         << "seal_halvo";
        QTest::newRow("doctor") << true << "醫生"
                                << "b1"
                                << "seal_yi";
        QTest::newRow("tessel") << true << "Tessel"
                                << "b2"
                                << "seal_tessel";
        QTest::newRow("assistant") << true << "Veyra小助手"
                                   << "b3"
                                   << "seal_vey";
        QTest::newRow("dozoz id") << true << "helper"
                                  << "DoZoz"
                                  << "seal_vey";
        QTest::newRow("notices") << true << "系統通知"
                                 << "b4"
                                 << "seal_vey";
        QTest::newRow("other bot") << true << "Weather"
                                   << "b5"
                                   << "";
        // Name and id are joined by a blank, so words do not run across them.
        QTest::newRow("no word across the join") << true << "Tes"
                                                 << "sel"
                                                 << "";
    }
    // An empty expected seal means the function must return `std::nullopt`. Otherwise it must
    // return the seal's path under `assets/images` with a `.png` extension.
    void sealAssetForBot()
    {
        QFETCH(bool, isBot);
        QFETCH(QString, name);
        QFETCH(QString, senderId);
        QFETCH(QString, seal);
        const auto got = veyra::sealAssetForBot(isBot, name, senderId);
        if (seal.isEmpty())
            QCOMPARE(got, std::nullopt);
        else
            QCOMPARE(got, QStringLiteral("assets/images/%1.png").arg(seal));
    }

    // Paints with a path that has no image behind it, so the fallback disc is drawn. Pixel (4,18)
    // lies 14 px from the centre of the 36 px circle, which is inside it. The corner lies about 25
    // px away, beyond the 18 px radius, so it must stay transparent.
    void missingSealPictureDrawsTheSlateDisc()
    {
        QImage canvas(36, 36, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        BotAvatar::paint(painter, QRectF(0, 0, 36, 36), QStringLiteral("assets/images/none.png"));
        painter.end();
        QCOMPARE(canvas.pixelColor(4, 18), QColor(0x1E, 0x2A, 0x38));
        QCOMPARE(canvas.pixelColor(0, 0).alpha(), 0); // clipped to the circle
    }

    // Paints each of the four seal names used in `sealAssetForBot_data`, so a seal named by the
    // rules but absent from the resources shows up here as the slate fallback.
    void everySealTheRulesNameIsAmongTheResources()
    {
        for (const char *seal : { "seal_halvo", "seal_yi", "seal_tessel", "seal_vey" }) {
            QImage canvas(36, 36, QImage::Format_ARGB32);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            BotAvatar::paint(painter, QRectF(0, 0, 36, 36),
                QStringLiteral("assets/images/%1.png").arg(QLatin1String(seal)));
            painter.end();
            // The seal's red, not the slate of a missing picture.
            const QColor edge = canvas.pixelColor(4, 18);
            // The fallback slate has red 30 and blue 56. Since 30 is not above 2×56 = 112, a
            // missing seal fails this check, while a red seal passes it.
            QVERIFY2(edge.red() > 2 * edge.blue(), seal);
        }
    }

    // Each row is a forwarded item as JSON and the one-line preview it must give. Text is cut
    // after 20 UTF-16 units and `...` is added. Media kinds become a bracketed word, and a sender
    // name, when present, goes in front with a colon.
    void previewLine_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("line");
        QTest::newRow("sender and text") << R"({"sender_name":"张三","content":"你好"})"
                                         << "张三: 你好";
        QTest::newRow("no sender") << R"({"content":"hi"})"
                                   << "hi";
        QTest::newRow("20 characters whole") << R"({"content":"abcdefghijklmnopqrst"})"
                                             << "abcdefghijklmnopqrst";
        QTest::newRow("21 characters cut") << R"({"content":"abcdefghijklmnopqrstu"})"
                                           << "abcdefghijklmnopqrst...";
        // Nineteen letters plus an emoji that takes two UTF-16 units make 21 units. Cutting at 20
        // would split the surrogate pair, so the whole emoji is dropped and 19 letters remain
        // before the dots.
        QTest::newRow("an emoji across the cut stays whole")
            << R"({"content":"abcdefghijklmnopqrs😀"})"
            << "abcdefghijklmnopqrs...";
        // For an image, the kind word replaces the content even when a content string is present.
        QTest::newRow("picture") << R"({"content_type":"image","content":"x"})"
                                 << "[图片]";
        QTest::newRow("video") << R"({"content_type":"video"})"
                               << "[视频]";
        QTest::newRow("voice") << R"({"sender_name":"a","content_type":"audio"})"
                               << "a: [语音]";
        QTest::newRow("file") << R"({"content_type":"file","content":"a.pdf"})"
                              << "[文件]";
        // An empty sender name with no content gives an empty line, not a colon.
        QTest::newRow("empty") << R"({"sender_name":""})"
                               << "";
        // One line each: a break of the message, or of a forged name, reads as a blank.
        QTest::newRow("a line break") << R"({"sender_name":"张三","content":"第一行\n第二行"})"
                                      << "张三: 第一行 第二行";
        // Covers CRLF, a lone CR, and the Unicode line and paragraph separators. Each one becomes
        // a single blank, CRLF included.
        QTest::newRow("every kind of break")
            << R"({"sender_name":"A\nB","content":"a\r\nb\rc\u2028d\u2029e"})"
            << "A B: a b c d e";
        // Ten letters, a break and eleven letters make 22 units. The break becomes a blank and
        // still counts, so the first 20 are ten letters, the blank and nine letters.
        QTest::newRow("a break counts as a character") << R"({"content":"abcdefghij\nklmnopqrstu"})"
                                                       << "abcdefghij klmnopqrs...";
    }
    void previewLine()
    {
        QFETCH(QString, item);
        QFETCH(QString, line);
        QCOMPARE(mergedPreviewLine(Json::parse(item.toStdString())), line);
    }

    // A video shows minutes and seconds, and the minutes do not roll over into hours, so 3600 s
    // gives `60:00`. A voice clip shows whole seconds with `s`. Zero and negative values give `--`
    // for voice, and `00:00` for video.
    void labels_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("voice");
        QTest::newRow("zero") << qint64(0) << "00:00"
                              << "--";
        QTest::newRow("five") << qint64(5) << "00:05"
                              << "5s";
        QTest::newRow("over a minute") << qint64(65) << "01:05"
                                       << "65s";
        QTest::newRow("an hour") << qint64(3600) << "60:00"
                                 << "3600s";
        QTest::newRow("negative") << qint64(-3) << "00:00"
                                  << "--";
    }
    void labels()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, video);
        QFETCH(QString, voice);
        QCOMPARE(videoDurationLabel(seconds), video);
        QCOMPARE(voiceLengthLabel(seconds), voice);
    }

    void barHeightsAreFixedAndTallerWhilePlaying()
    {
        // Eight fixed bar heights for each state. Every bar in the playing list is strictly taller
        // than the bar at the same place in the idle list, for example 24 against 16 at the fourth
        // bar.
        QCOMPARE(voiceBarHeights(false), (QList<double> { 8, 14, 10, 16, 8, 12, 6, 10 }));
        QCOMPARE(voiceBarHeights(true), (QList<double> { 10, 18, 14, 24, 16, 20, 12, 16 }));
    }

    void mergedHeader()
    {
        // With no name the header is just "chat history". With a name it becomes the name followed
        // by that phrase, and a line break inside the name reads as a blank.
        QCOMPARE(mergedCardHeader(QString()), QStringLiteral("聊天记录"));
        QCOMPARE(mergedCardHeader(QStringLiteral("张三")), QStringLiteral("张三的聊天记录"));
        QCOMPARE(mergedCardHeader(QStringLiteral("张\n三")), QStringLiteral("张 三的聊天记录"));
    }

    // ---- The picture bubble against the local server ----

    void refusedTokenIsRefreshedOnceThenThePictureShows()
    {
        // The next single request for `pic.png` gets a 401, and later requests are served
        // normally.
        m_fixture->server().answerNext(
            1, 401, "{}", "application/json", QStringLiteral("/veyra/files/pic.png"));
        MediaBubbleLoader loader(MediaPictureLoader::process(), MediaImageServices::process());
        const MediaBubbleSource source = picture(QStringLiteral("files/pic.png"));
        const MediaBubbleView view = settledView(loader, source, MediaBubbleView::State::Picture);
        QCOMPARE(view.state, MediaBubbleView::State::Picture);
        // One refusal leads to exactly one token refresh, and then the second request succeeds.
        // The error count keeps that one failed attempt even after the picture shows.
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(requestsFor(QStringLiteral("pic.png")), 2);
        QCOMPARE(loader.errorCount(source.messageId), 1);
    }

    // The server has no `gone.png`, so each try gets a not-found answer. After the first try and
    // two automatic retries the bubble settles in Failure.
    void missingPictureFailsAfterTwoRetriesWithoutRefreshAndAPressRetries()
    {
        MediaBubbleLoader loader(MediaPictureLoader::process(), MediaImageServices::process());
        QSignalSpy changed(&loader, &MediaBubbleLoader::changed);
        const MediaBubbleSource source = picture(QStringLiteral("files/gone.png"));
        settledView(loader, source, MediaBubbleView::State::Failure);
        QVERIFY(loader.isFailed(source.messageId));
        // Three requests: the first try plus the two automatic retries.
        QCOMPARE(requestsFor(QStringLiteral("gone.png")), 3);
        QCOMPARE(m_refreshes, 0); // a 404 is no stale token
        QVERIFY(!changed.isEmpty());

        // The file is added only after the failure, so the manual retry can succeed and the blue
        // colour proves the new picture came from the server.
        m_fixture->server().state().updates().files.insert(
            QStringLiteral("gone.png"), png(Qt::blue));
        // A manual retry clears the failure flag and the error count straight away, before any
        // request completes.
        loader.retryManually(source.messageId);
        QVERIFY(!loader.isFailed(source.messageId));
        QCOMPARE(loader.errorCount(source.messageId), 0);
        const MediaBubbleView view = settledView(loader, source, MediaBubbleView::State::Picture);
        QCOMPARE(view.picture.pixelColor(0, 0), QColor(Qt::blue));
    }

    // A picture the server does not have, asked for only by painting its row, ends at the failure
    // view after the two retries.
    void missingPictureInAPaintedRowFails()
    {
        useTheDiskCache();
        // The current milliseconds make the name unique, so the disk cache switched on above
        // cannot already hold a copy from an earlier run.
        const QString name = QStringLiteral("gone-%1.png").arg(QDateTime::currentMSecsSinceEpoch());
        const MessageModel message
            = pictureMessage(QStringLiteral("m1"), QStringLiteral("files/") + name);
        PaintedChat chat(m_clock);
        chat.model.appendOlderPage({ message });
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        MessageBubbleDelegate &delegate = chat.delegate;
        // A painted row drives the loader only through repaints triggered by `changed`. Thirty
        // seconds leaves room for both retries, and on timeout the message reports how far it got.
        QVERIFY2(test::waitUntil([&] { return delegate.media().isFailed(message.id); },
                     std::chrono::seconds(30)),
            qPrintable(QStringLiteral("%1 errors, %2 requests")
                           .arg(delegate.media().errorCount(message.id))
                           .arg(requestsFor(name))));
        // The error count ends at the loader's automatic retry limit, which
        // `missingPictureInAPaintedRowFails` expects to be two.
        QCOMPARE(delegate.media().errorCount(message.id), MediaBubbleLoader::kMaxAutomaticRetries);
        // Painting the failed row again asks for nothing more.
        const int asked = requestsFor(name);
        // A synchronous repaint of the failed row. The settle and the unchanged count then show
        // that painting a failed bubble starts no new request.
        chat.view.viewport()->repaint();
        QVERIFY(m_fixture->settle());
        QCOMPARE(requestsFor(name), asked);
    }

    // The open chat keeps a window of its newest messages; what the bubbles keep for a picture
    // leaves with its row, or a long run would keep one for every picture ever shown.
    void aPictureLeavingTheListTakesItsStateAlong()
    {
        useTheDiskCache();
        const QString url
            = QStringLiteral("files/gone-%1.png").arg(QDateTime::currentMSecsSinceEpoch());
        // Both messages share one URL, so the checks below show the state is kept per message id,
        // not per URL.
        const MessageModel older = pictureMessage(QStringLiteral("m1"), url);
        const MessageModel newer = pictureMessage(QStringLiteral("m2"), url);
        PaintedChat chat(m_clock);
        // The page lists the newer message first, so `dropOldestBeyond(1)` keeps `m2` and drops
        // `m1`.
        chat.model.appendOlderPage({ newer, older });
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        MediaBubbleLoader &media = chat.delegate.media();
        QVERIFY(
            test::waitUntil([&] { return media.isFailed(older.id) && media.isFailed(newer.id); },
                std::chrono::seconds(30)));

        // Dropping the oldest row clears that message's failure and error count while the kept row
        // stays failed. Removing the last row clears its state too.
        QCOMPARE(chat.model.dropOldestBeyond(1), 1);
        QVERIFY(!media.isFailed(older.id));
        QCOMPARE(media.errorCount(older.id), 0);
        QVERIFY(media.isFailed(newer.id));
        QVERIFY(chat.model.removeMessage(newer.id));
        QVERIFY(!media.isFailed(newer.id));
        QVERIFY(m_fixture->settle());
    }

    void newUrlStartsOver()
    {
        MediaBubbleLoader loader(MediaPictureLoader::process(), MediaImageServices::process());
        MediaBubbleSource source = picture(QStringLiteral("files/gone.png"));
        // The first URL fails first, so the test can show that the failure does not carry over to
        // a new URL for the same message.
        settledView(loader, source, MediaBubbleView::State::Failure);
        source.url = QStringLiteral("files/pic.png");
        // Asking with a changed URL resets the message at once to Loading, without waiting for any
        // request.
        QCOMPARE(loader.viewFor(source).state, MediaBubbleView::State::Loading);
        QVERIFY(!loader.isFailed(source.messageId));
        settledView(loader, source, MediaBubbleView::State::Picture);
    }

    // A readable local file is shown first and the network is never asked. When the local path
    // cannot be read, the bubble falls back to the server copy.
    void localFileFirstAndNetworkWhenItCannotBeRead()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sent.png"));
        QImage local(QSize(40, 30), QImage::Format_ARGB32);
        local.fill(Qt::green);
        QVERIFY(local.save(path));
        MediaBubbleLoader loader(MediaPictureLoader::process(), MediaImageServices::process());
        MediaBubbleSource source = picture(QStringLiteral("files/pic.png"));
        source.localPath = path;
        const MediaBubbleView view = settledView(loader, source, MediaBubbleView::State::Picture);
        QCOMPARE(view.picture.pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(requestsFor(QStringLiteral("pic.png")), 0);

        // A new message id, so the green picture already settled for `m1` cannot answer for this
        // source.
        source.messageId = QStringLiteral("m2");
        source.localPath = folder.filePath(QStringLiteral("missing.png"));
        const MediaBubbleView network
            = settledView(loader, source, MediaBubbleView::State::Picture);
        // Red is the server's `pic.png`, so the fallback went to the network.
        QCOMPARE(network.picture.pixelColor(0, 0), QColor(Qt::red));
    }

    // The bubbles keep only the pictures painted last; one decoded already for another bubble, or
    // painted long ago, shows at once from the loader without a request or a loading frame.
    void decodedPicturesShowAtOnce()
    {
        // Loads `m0` over the network once, then asks for `kRecentPictures` more bubbles with the
        // same URL. Each must show a picture on its first `viewFor`, with no Loading state.
        MediaBubbleLoader loader(MediaPictureLoader::process(), MediaImageServices::process());
        const MediaBubbleSource first
            = picture(QStringLiteral("files/pic.png"), QStringLiteral("m0"));
        settledView(loader, first, MediaBubbleView::State::Picture);
        for (int i = 1; i <= MediaBubbleLoader::kRecentPictures; ++i) {
            const MediaBubbleView view = loader.viewFor(
                picture(QStringLiteral("files/pic.png"), QStringLiteral("m%1").arg(i)));
            QCOMPARE(view.state, MediaBubbleView::State::Picture);
        }
        // After that many other bubbles, `m0` still shows its red picture at once. The request
        // count of one shows that nothing was fetched again.
        const MediaBubbleView again = loader.viewFor(first);
        QCOMPARE(again.state, MediaBubbleView::State::Picture);
        QCOMPARE(again.picture.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(requestsFor(QStringLiteral("pic.png")), 1);
    }

    void videoWithoutPosterAndPictureWithoutUrl()
    {
        // A video source goes to Poster on the first ask, and a source with an empty URL goes to
        // Empty. Neither state needs a request.
        MediaBubbleLoader loader(MediaPictureLoader::process(), MediaImageServices::process());
        MediaBubbleSource video = picture(QStringLiteral("files/v.mp4"));
        video.isVideo = true;
        QCOMPARE(loader.viewFor(video).state, MediaBubbleView::State::Poster);
        QCOMPARE(loader.viewFor(picture(QString(), QStringLiteral("m3"))).state,
            MediaBubbleView::State::Empty);
    }

    // ---- The merged-forward view ----

    void appBarTitle_data()
    {
        // An absent or blank title gives the default "chat history" title. A title already ending
        // in that phrase is kept, and any other title is trimmed and given the suffix.
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QVariant() << "聊天记录";
        QTest::newRow("blank") << QVariant(QStringLiteral("  ")) << "聊天记录";
        QTest::newRow("ends in the words")
            << QVariant(QStringLiteral("群聊的聊天记录")) << "群聊的聊天记录";
        QTest::newRow("a name") << QVariant(QStringLiteral(" 张三 ")) << "张三的聊天记录";
        // Here `记录` is only the tail of the phrase, not all of it, so the suffix is still added.
        QTest::newRow("short") << QVariant(QStringLiteral("记录")) << "记录的聊天记录";
    }
    void appBarTitle()
    {
        QFETCH(QVariant, title);
        QFETCH(QString, shown);
        const std::optional<QString> given
            = title.isValid() ? std::optional<QString>(title.toString()) : std::nullopt;
        QCOMPARE(mergedForwardTitle(given), shown);
    }

    // Each row is forwarded-item JSON with the sender and content text the merged view must show.
    // Where the content column is empty, the item has no text and is drawn as a picture.
    void mergedViewRowsForEveryKind_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("content"); // empty: a picture
        // JSON that is not an object still gives a row, with the unknown-sender name and the
        // generic message word.
        QTest::newRow("not a map") << "7"
                                   << "未知"
                                   << "[消息]";
        QTest::newRow("text") << R"({"sender_name":"Ann","content":"hello"})"
                              << "Ann"
                              << "hello";
        QTest::newRow("text with a line break")
            << R"({"sender_name":"Ann\nLee","content":"第一行\n第二行"})"
            << "Ann Lee"
            << "第一行\n第二行";
        QTest::newRow("empty text") << R"({"content_type":"text"})"
                                    << "未知"
                                    << "[消息]";
        QTest::newRow("picture without url") << R"({"content_type":"image"})"
                                             << "未知"
                                             << "[图片]";
        QTest::newRow("picture") << R"({"content_type":"image","media_url":"files/p.png"})"
                                 << "未知"
                                 << "";
        // Voice content is the duration followed by a double quote, and a missing duration reads
        // as 0.
        QTest::newRow("audio without duration") << R"({"content_type":"audio"})"
                                                << "未知"
                                                << "0\"";
        QTest::newRow("audio") << R"({"content_type":"audio","duration":12})"
                               << "未知"
                               << "12\"";
        QTest::newRow("file without name") << R"({"content_type":"file"})"
                                           << "未知"
                                           << "[文件]";
        QTest::newRow("file") << R"({"content_type":"file","content":"a.pdf"})"
                              << "未知"
                              << "a.pdf";
        QTest::newRow("video without url") << R"({"content_type":"video"})"
                                           << "未知"
                                           << "[视频]";
        // A merged card inside a merged card is not expanded. It shows the chat-history word
        // instead of its content.
        QTest::newRow("nested merged") << R"({"content_type":"merged","content":"x"})"
                                       << "未知"
                                       << "[聊天记录]";
        // An unrecognised kind falls back to showing its content text.
        QTest::newRow("unknown type") << R"({"content_type":"sticker","content":"wave"})"
                                      << "未知"
                                      << "wave";
        // Fields with the wrong JSON type are treated as missing, and the string `"9"` is not
        // taken as a duration.
        QTest::newRow("texts of other types")
            << R"({"sender_name":5,"content":["x"],"duration":"9"})"
            << "未知"
            << "[消息]";
    }
    void mergedViewRowsForEveryKind()
    {
        QFETCH(QString, item);
        QFETCH(QString, sender);
        QFETCH(QString, content);
        // `Json::parse` here reads the test's own strings, and `mergedPreviewLine` takes the same
        // JSON form.
        const MergedForwardItem read = MergedForwardItem::from(Json::parse(item.toStdString()));
        QCOMPARE(mergedForwardSender(read), sender);
        // A missing content text (`std::nullopt`) compares as empty here, which is how the data
        // marks a picture.
        QCOMPARE(mergedForwardContentText(read).value_or(QString()), content);
        // The route's maps carry the same item.
        QCOMPARE(MergedForwardItem::from(QVariant(read.toVariant())), read);
    }

    // A card holds whatever its sender put in it: only the first items are taken, a page of
    // messages at a time, the names cut to a line; a text is kept whole and comes as rows of its
    // pieces, laid out only as they come into sight.
    void hostileCardOpensBounded()
    {
        TestContext groups;
        groups.program.clock = &m_clock;
        groups.useProgramMedia();
        // Each of the 3000 items has a 100 000-character name and text. Both lie far beyond the
        // line limit and the item limits the screen enforces.
        const QString huge(100000, QLatin1Char('x'));
        QList<MergedForwardItem> items;
        for (int i = 0; i < 3000; ++i)
            items << MergedForwardItem { huge, QStringLiteral("text"), huge, {}, {}, 0 };
        // Only items read through `from()` cut the sender name. The directly built items keep the
        // huge name, which leaves the cutting to the screen's own rows.
        items[0] = MergedForwardItem::from(
            Json { { "sender_name", huge.toStdString() }, { "content", huge.toStdString() } });
        QCOMPARE(items[0].senderName.size(), MergedForwardItem::kLineLimit);
        QCOMPARE(items[0].content, huge);
        // Every item has the same text, so one piece count holds for each item's rows.
        const qsizetype pieces = textPieces(huge).size();
        // The count passed in is shown in the header row as given, whatever the number of items.
        MergedForwardScreen screen(groups.context(), huge, items, 100000);
        const MergedForwardModel *model = screen.model();
        QCOMPARE(model->rowAt(0).countText, QStringLiteral("共 100000 条"));
        // The header row, plus one row per text piece for each item on the first page.
        QCOMPARE(model->rowCount(), 1 + MergedForwardScreen::kPageItems * pieces);
        auto *list = screen.findChild<PaintedListView *>(QStringLiteral("mergedForwardList"));
        QAbstractItemModelTester tester(
            list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(list->hasMore());
        // Asks for more pages until the list says there are none. The cap of 100 keeps a list that
        // never stops from hanging the test.
        for (int page = 0; page < 100 && list->hasMore(); ++page)
            Q_EMIT list->moreRequested();
        // Paging stops at `kMaxItems`, well below the 3000 items the card holds.
        QCOMPARE(model->rowCount(), 1 + MergedForwardScreen::kMaxItems * pieces);
        QVERIFY(!list->hasMore());
        // The title is cut to one line. The 5 allows for a short suffix such as an ellipsis.
        QVERIFY(screen.findChild<AppBar *>()->title().size() <= kOneLineLimit + 5);
    }

    // A text message far longer than a bubble shows reads whole, its rows holding the whole text,
    // and scrolled to the end the list shows its last line above the time.
    void aLongTextReadsToItsEnd()
    {
        TestContext groups;
        groups.program.clock = &m_clock;
        groups.useProgramMedia();
        // A header line, 400 numbered lines, one very long paragraph, and a final line ending in
        // `END`, which is looked for at the bottom.
        QString text = QStringLiteral("开头\n");
        for (int i = 1; i <= 400; ++i)
            text += QStringLiteral("第 %1 行\n").arg(i);
        text += QStringLiteral("一段很长的话，").repeated(6000) + QStringLiteral("\n末尾 END");
        MergedForwardScreen screen(groups.context(), std::nullopt,
            { MergedForwardItem {
                  QStringLiteral("Ann"), QStringLiteral("text"), QStringLiteral("hi"), {}, {}, 0 },
                MergedForwardItem { QStringLiteral("Bob"), QStringLiteral("text"), text, {},
                    QStringLiteral("2025-03-02T10:00:00Z"), 0 } },
            2);
        screen.resize(400, 600);
        screen.show();
        const MergedForwardModel *model = screen.model();
        QString rows;
        // Row 0 is the count header and row 1 is Ann's short message. From row 2 on, every row
        // belongs to Bob's text and carries the whole text, while its piece says which span it
        // draws.
        for (int i = 2; i < model->rowCount(); ++i) {
            const MergedForwardRow &row = model->rowAt(i);
            QCOMPARE(row.item.content, text);
            rows += QStringView(text).mid(row.piece.start, row.piece.length);
        }
        // Joined in order, the pieces give back the text exactly, so nothing is lost or repeated.
        QCOMPARE(rows, text);
        QVERIFY(model->rowCount() > 3);
        auto *list = screen.findChild<PaintedListView *>(QStringLiteral("mergedForwardList"));
        // The last row's display text ends with the text's final line.
        const QModelIndex last = model->index(model->rowCount() - 1);
        QVERIFY(last.data(Qt::DisplayRole).toString().endsWith(QStringLiteral("末尾 END")));
        // Heights told for the rows out of sight give way to measured ones on the way down.
        QScrollBar *bar = list->verticalScrollBar();
        // Each try scrolls to the maximum again, because measured heights replace estimated ones
        // as rows come into sight and the maximum moves. It succeeds when the last row sits fully
        // within the viewport and occupies its bottom pixel.
        QVERIFY(test::waitUntil([&] {
            bar->setValue(bar->maximum());
            return list->visualRect(last).bottom() < list->viewport()->height()
                && list->indexAt(QPoint(10, list->viewport()->height() - 1)) == last;
        }));
        // Its last piece is drawn, once a frame has had time for it: dark letters on the bubble's
        // paper.
        const auto darkPixels = [&] {
            // Grabs the viewport as an image and counts pixels with a grey level under 100 inside
            // the last row's visible area.
            const QImage shot = list->viewport()->grab().toImage();
            const QRect row = list->visualRect(last).intersected(list->viewport()->rect());
            int dark = 0;
            for (int y = row.top(); y <= row.bottom(); ++y) {
                for (int x = row.left(); x <= row.right(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 100;
            }
            return dark;
        };
        QVERIFY2(test::waitUntil([&] { return darkPixels() > 50; }),
            qPrintable(QString::number(darkPixels())));
    }

    // A word longer than a line (a link) wraps inside its bubble, and a long title is cut with an
    // ellipsis, so nothing runs past the window's edge.
    void longLinksWrapAndLongTitlesEndInAnEllipsis()
    {
        TestContext groups;
        groups.program.clock = &m_clock;
        groups.useProgramMedia();
        // A prefix plus 600 letters with no blank, so there is no word break at which the line
        // could wrap.
        const QString link = QStringLiteral("https://docs.example/review/") + QString(600, u'a');
        // A 300-character title, far wider than the 400 px window.
        MergedForwardScreen screen(groups.context(), QString(300, u'长'),
            { MergedForwardItem {
                  QStringLiteral("Ann"), QStringLiteral("text"), QStringLiteral("hi"), {}, {}, 0 },
                MergedForwardItem {
                    QStringLiteral("Ann"), QStringLiteral("text"), link, {}, {}, 0 } },
            2);
        screen.resize(400, 600);
        auto *list = screen.findChild<PaintedListView *>(QStringLiteral("mergedForwardList"));
        const RowDelegate *delegate = list->delegate();
        // Each row is measured first in a turn of its own, so it is laid out, not estimated.
        QVERIFY(test::settle());
        // The long link is row 2 and the short `hi` is row 1, both measured at a width of 400.
        const int wrapped = delegate->geometry(screen.model()->index(2), 400, list).height;
        QVERIFY(test::settle());
        const int oneLine = delegate->geometry(screen.model()->index(1), 400, list).height;
        const QFontMetrics metrics(list->font());
        // The link must take at least five more lines than a one-line row.
        QVERIFY2(wrapped >= oneLine + 5 * metrics.height(),
            qPrintable(QStringLiteral("%1 vs %2").arg(wrapped).arg(oneLine)));
        auto *bar = screen.findChild<AppBar *>();
        // The app bar's minimum width fits the window, so the long title is cut rather than
        // widening the window.
        QVERIFY2(bar->minimumSizeHint().width() <= 400,
            qPrintable(QString::number(bar->minimumSizeHint().width())));
    }

    // A text that wraps or breaks makes its row taller; nothing is cut to one line.
    void rowsAreAsTallAsTheirText()
    {
        TestContext groups;
        groups.program.clock = &m_clock;
        groups.useProgramMedia();
        // Forty copies of a two-word phrase. Plain wrapping at blanks has to break it across
        // several lines.
        const QString longText = QStringLiteral("long words ").repeated(40);
        MergedForwardScreen screen(groups.context(), std::nullopt,
            { MergedForwardItem {
                  QStringLiteral("Ann"), QStringLiteral("text"), QStringLiteral("hi"), {}, {}, 0 },
                MergedForwardItem {
                    QStringLiteral("Ann"), QStringLiteral("text"), longText, {}, {}, 0 },
                MergedForwardItem {
                    {}, QStringLiteral("image"), {}, QStringLiteral("p.png"), {}, 0 },
                MergedForwardItem { QStringLiteral("Ann"), QStringLiteral("text"),
                    QStringLiteral("第一行\n第二行"), {}, {}, 0 } },
            4);
        screen.resize(400, 600);
        auto *list = screen.findChild<PaintedListView *>(QStringLiteral("mergedForwardList"));
        const MergedForwardModel *model = screen.model();
        const RowDelegate *delegate = list->delegate();
        const int width = 400;
        // Row 1 is the short text, row 2 the long one, row 3 the picture and row 4 the text with a
        // line break. Row 0 is the header.
        const int oneLine = delegate->geometry(model->index(1), width, list).height;
        const int wrapped = delegate->geometry(model->index(2), width, list).height;
        const QFontMetrics metrics(list->font());
        QVERIFY2(wrapped >= oneLine + metrics.height(),
            qPrintable(QStringLiteral("%1 vs %2").arg(wrapped).arg(oneLine)));
        // A picture row exposes one clickable part of fixed size, 120×120, whatever the picture's
        // own size.
        const RowGeometry &picture = delegate->geometry(model->index(3), width, list);
        QCOMPARE(picture.parts.size(), 1);
        QCOMPARE(picture.parts[0].id, MergedForwardDelegate::picturePart());
        QCOMPARE(picture.parts[0].rect.size(), QSize(120, 120));
        // A line break of the message starts a line of its own.
        const int twoLines = delegate->geometry(model->index(4), width, list).height;
        QVERIFY2(twoLines >= oneLine + metrics.height(),
            qPrintable(QStringLiteral("%1 vs %2").arg(twoLines).arg(oneLine)));
    }

    void emptyMergedViewShowsOnlyTheEmptyText()
    {
        TestContext groups;
        groups.program.clock = &m_clock;
        groups.useProgramMedia();
        // With no items, the screen shows only its empty label and builds no model.
        MergedForwardScreen screen(groups.context(), std::nullopt, {}, 0);
        QVERIFY(screen.findChild<QLabel *>(QStringLiteral("mergedForwardEmpty")));
        QVERIFY(!screen.model());
    }

    void videoOpensOnlyADownloadedFileOfTheServer_data()
    {
        // Only a path relative to the server is fetched and opened. Another host, or a scheme that
        // is not http, is refused before any fetch.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("server path") << "/media/v.mp4" << true;
        QTest::newRow("another host") << "https://elsewhere.example/media/v.mp4" << false;
        QTest::newRow("not http") << "file:///etc/passwd" << false;
    }
    void videoOpensOnlyADownloadedFileOfTheServer()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        AppConfig::setMediaToken(QStringLiteral("secret"));
        QStringList fetched;
        QStringList files;
        MediaImageServices media;
        // Stands in for the download. It records the URL it was given and claims the file was
        // cached at a fixed local path.
        media.fetchToCache = [&](QString absolute) -> QCoro::Task<std::optional<QString>> {
            fetched << absolute;
            co_return QStringLiteral("/private/cache/v.mp4");
        };
        TestContext groups;
        groups.program.clock = &m_clock;
        groups.useProgramMedia();
        groups.media.images = &media;
        // Records the files asked to open and reports each as opened, so nothing is really
        // launched.
        groups.system.openFile = [&](const QString &file, bool) {
            files << file;
            return ReceivedFileOutcome::Opened;
        };
        const MergedForwardItem item { {}, QStringLiteral("video"), {}, url, {}, 0 };
        MergedForwardScreen screen(groups.context(), std::nullopt, { item }, 1);
        auto *list = screen.findChild<PaintedListView *>(QStringLiteral("mergedForwardList"));
        // A video row has one part, the open-video part, and clicking it starts the
        // fetch-then-open path.
        const RowGeometry &row = list->delegate()->geometry(screen.model()->index(1), 400, list);
        QCOMPARE(row.parts.size(), 1);
        QCOMPARE(row.parts[0].id, MergedForwardDelegate::openVideoPart());
        Q_EMIT list->partClicked(screen.model()->index(1), row.parts[0]);
        if (opened) {
            // Opening happens after an asynchronous fetch, so the list is polled until the cached
            // path shows up.
            QTRY_COMPARE(files, QStringList { QStringLiteral("/private/cache/v.mp4") });
            QCOMPARE(fetched.size(), 1);
        } else {
            // Lets any pending work finish, so the empty lists show that nothing was started,
            // rather than that nothing has run yet.
            QVERIFY(m_fixture->settle());
            QVERIFY(fetched.isEmpty());
            QVERIFY(files.isEmpty());
        }
        // Clears the media token again, so later tests run without it.
        AppConfig::setMediaToken(std::nullopt);
    }

    void routeArgumentsReachTheView()
    {
        TestContext groups;
        groups.program.clock = &m_clock;
        groups.useProgramMedia();
        const QVariantList items { QVariantMap {
            { QStringLiteral("sender_name"), QStringLiteral("Bo") },
            { QStringLiteral("content"), QStringLiteral("hey") } } };
        // Builds the screen from route arguments, a map with a title and a list of item maps, as
        // navigation passes them.
        MergedForwardScreen screen(groups.context(),
            { { QStringLiteral("title"), QStringLiteral("Bo") },
                { QStringLiteral("items"), items } });
        // The count comes from the items list, one item here.
        QCOMPARE(screen.model()->rowAt(0).countText, QStringLiteral("共 1 条"));
        QCOMPARE(screen.model()->rowAt(1).item.senderName, QStringLiteral("Bo"));
        QCOMPARE(screen.model()->rowAt(1).item.content, QStringLiteral("hey"));
    }
};

// Expands to the program's entry point for this test class. The included moc file supplies the
// meta-object code that `Q_OBJECT` needs.
VEYRA_TEST_MAIN(TestChatKinds)
#include "tst_chat_kinds.moc"
