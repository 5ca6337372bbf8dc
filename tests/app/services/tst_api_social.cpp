/*
 * Tests the ApiService calls for bots, moments and favorites against the dev server, each signed
 * in as alice on a fresh session. Qt runs init and cleanup around every test function and every
 * data row, so each row starts from the seeded server state. The "remove what was never kept" row
 * depends on this, because the "add" row keeps the same message. Each `_data` slot fills rows with
 * a call, the expected method, path, query items, body, status and summary. The matching slot
 * hands the current row to checkCallRow. The helpers in the anonymous namespace turn response JSON
 * into one-line strings for comparison, and the later slots sign in bob and carol to check
 * visibility and per-account state.
 */
#include "api_call_test.h"
#include "models/bot_model.h"
#include "models/message_model.h"
#include "models/moment_model.h"
#include "support/suite.h"

#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

// Summarises a bot list answer as one entry per bot, joined by " | ". It dereferences `r.data` as
// an array, so it only suits answers that carry data. The seeded list gives "bot_daily 日报助手 active
// vbt_demo... [g1]".
QString botList(const ApiResponse &r)
{
    QStringList lines;
    for (const Json &item : *r.data) {
        const BotModel bot = BotModel::fromJson(item);
        lines.append(bot.id + ' ' + bot.name + (bot.isActive ? " active " : " inactive ")
            + bot.tokenPreview() + " [" + bot.allowedChatIds.join(',') + ']');
    }
    return lines.join(QStringLiteral(" | "));
}

// Reports the bot's name and whether the answer held a token longer than 20 characters. This
// confirms a token was issued without pinning its random value. An empty or short token reads "no
// token", and an answer without data yields its error text instead.
QString newBot(const ApiResponse &r)
{
    if (!r.data)
        return errorOf(r);
    const QString token = json::toQString(r.data->at("bot_token"));
    return json::toQString(r.data->at("name")) + (token.size() > 20 ? " with token" : " no token");
}

// Summarises a feed page as "id login visibility likes/comments", with " liked" and " video"
// appended when they apply, then adds " more=yes|no" from has_more. An empty page yields only "
// more=no", with a leading space, as the page-3 row expects.
QString feed(const ApiResponse &r)
{
    QStringList lines;
    for (const Json &item : r.data->at("items")) {
        const MomentModel moment = MomentModel::fromJson(item);
        lines.append(moment.id + ' ' + moment.user.loginId + ' ' + moment.visibility + ' '
            + QString::number(moment.likeCount) + '/' + QString::number(moment.commentCount)
            + (moment.liked ? " liked" : "") + (moment.hasVideo() ? " video" : ""));
    }
    return lines.join(QStringLiteral(" | "))
        + " more=" + (r.data->at("has_more").get<bool>() ? "yes" : "no");
}

// Lists each favorite as its favorite_id, the id of the nested message and that message's display
// text. Counting '|' in the result gives the number of entries minus one, which the per-account
// test relies on.
QString favoriteList(const ApiResponse &r)
{
    QStringList lines;
    for (const Json &item : *r.data) {
        const MessageModel message = MessageModel::fromJson(item.at("message"));
        lines.append(json::toQString(item.at("favorite_id")) + ' ' + message.id + ' '
            + message.displayText());
    }
    return lines.join(QStringLiteral(" | "));
}

} // namespace

// One session per test or row. Extra accounts are plain ApiService objects signed in inside the
// test that needs them.
class TestApiSocial : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInApi> m_session; // alice

    // The dev server belongs to the session, so it is replaced along with it in init.
    devserver::DevServer &server() { return m_session->server(); }

private Q_SLOTS:
    void init()
    {
        // Signs alice in under a named device, which the session keeps for the whole test or row.
        m_session = std::make_unique<SignedInApi>(kAlice, QStringLiteral("alice-desktop-51c2"));
    }
    void cleanup() { m_session.reset(); }

    // Every row must supply the columns of addCallColumns in this order: call, method, path, query
    // items, body, status and summary check.
    void bots_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/bot/");
        QTest::newRow("list") << ApiCall([](ApiService &a) { return a.listBots(); })
                              << QByteArray("GET") << api + "list" << QStringList() << QByteArray()
                              << 200
                              << summaryIs(botList, "bot_daily 日报助手 active vbt_demo... [g1]");
        // std::nullopt is sent as an explicit JSON null rather than leaving the key out, and the
        // server then picks a default numbered name.
        QTest::newRow("create without a name sends null")
            << ApiCall([](ApiService &a) { return a.createBot(std::nullopt); })
            << QByteArray("POST") << api + "create" << QStringList()
            << QByteArray(R"({"name":null})") << 200 << summaryIs(newBot, "机器人 2 with token");
        QTest::newRow("create with a name")
            << ApiCall([](ApiService &a) { return a.createBot(QStringLiteral("周报")); })
            << QByteArray("POST") << api + "create" << QStringList()
            << QByteArray(R"({"name":"周报"})") << 200 << summaryIs(newBot, "周报 with token");
        QTest::newRow("refused creation carries no error text")
            << ApiCall([](ApiService &a) { return a.createBot(QString(40, QLatin1Char('x'))); })
            << QByteArray("POST") << api + "create" << QStringList()
            << QByteArray(R"({"name":")") + QByteArray(40, 'x') + QByteArray(R"("})") << 422
            << summaryIs(dumped, "<none>");
        // Compares the new token with the seeded one, so the row passes only if reset-token
        // actually changed it.
        QTest::newRow("new token")
            << ApiCall([](ApiService &a) { return a.resetBotToken(QStringLiteral("bot_daily")); })
            << QByteArray("POST") << api + "reset-token" << QStringList()
            << QByteArray(R"({"bot_id":"bot_daily"})") << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       return json::toQString(r.data->at("bot_token")) == "vbt_demo_daily_3f9c1e7a"
                           ? "same token"
                           : "new token";
                   },
                   "new token");
        // An empty list still goes out as `"allowed_chat_ids":[]`, and the updated bot comes back
        // with zero ids.
        QTest::newRow("empty allowlist")
            << ApiCall([](ApiService &a) {
                   return a.updateBotAllowlist(QStringLiteral("bot_daily"), {});
               })
            << QByteArray("POST") << api + "allowlist" << QStringList()
            << QByteArray(R"({"bot_id":"bot_daily","allowed_chat_ids":[]})") << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       return QString::number(BotModel::fromJson(*r.data).allowedChatIds.size());
                   },
                   "0");
        // One chat the owner has not joined, g3, makes the server refuse the whole update with
        // 403, including g1.
        QTest::newRow("allowlist of a chat the owner is not in")
            << ApiCall([](ApiService &a) {
                   return a.updateBotAllowlist(QStringLiteral("bot_daily"), { "g1", "g3" });
               })
            << QByteArray("POST") << api + "allowlist" << QStringList()
            << QByteArray(R"({"bot_id":"bot_daily","allowed_chat_ids":["g1","g3"]})") << 403
            << summaryIs(dumped, "<none>");
        // reset-token on a bot of another account answers 403 with no text, while toggle on the
        // same bot does return text.
        QTest::newRow("another account's bot, no error text")
            << ApiCall([](ApiService &a) { return a.resetBotToken(QStringLiteral("bot_build")); })
            << QByteArray("POST") << api + "reset-token" << QStringList()
            << QByteArray(R"({"bot_id":"bot_build"})") << 403 << summaryIs(dumped, "<none>");
        // Toggle puts the bot id in the path and sends no body. The seeded bot is active, so the
        // answer reports false.
        QTest::newRow("toggle") << ApiCall([](ApiService &a) {
            return a.toggleBot(QStringLiteral("bot_daily"));
        }) << QByteArray("POST") << api + "bot_daily/toggle"
                                << QStringList() << QByteArray() << 200
                                << summaryIs(dumped, R"({"id":"bot_daily","is_active":false})");
        QTest::newRow("toggle another account's bot")
            << ApiCall([](ApiService &a) { return a.toggleBot(QStringLiteral("bot_build")); })
            << QByteArray("POST") << api + "bot_build/toggle" << QStringList() << QByteArray()
            << 403 << summaryIs(dumped, "无权操作该机器人");
        QTest::newRow("delete") << ApiCall([](ApiService &a) {
            return a.deleteBot(QStringLiteral("bot_daily"));
        }) << QByteArray("DELETE")
                                << api + "bot_daily" << QStringList() << QByteArray() << 200
                                << summaryIs(dumped, R"({"id":"bot_daily"})");
        // The space in the id is percent-encoded as %20 in the path.
        QTest::newRow("delete an unknown bot")
            << ApiCall([](ApiService &a) { return a.deleteBot(QStringLiteral("bot 9")); })
            << QByteArray("DELETE") << api + "bot%209" << QStringList() << QByteArray() << 404
            << summaryIs(dumped, "机器人不存在");
    }

    // Runs the current row of bots_data against this row's server and api.
    void bots() { checkCallRow(server(), *m_session->api); }

    void moments_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/moments/");
        // With no user filter, only page=1 goes into the query. alice sees her own two posts and
        // bob's partial post, and she has liked bob's post.
        QTest::newRow("general feed sends the page alone")
            << ApiCall([](ApiService &a) { return a.getMomentFeed(1, std::nullopt); })
            << QByteArray("GET") << api + "feed" << QStringList({ "page=1" }) << QByteArray() << 200
            << summaryIs(feed,
                   "mo_hike alice exclude 0/1 video | mo_release bob partial 1/0 liked | "
                   "mo_spring alice public 2/1 more=no");
        // Page 3 of one user has no items, so the summary is just " more=no".
        QTest::newRow("page 3 of one user")
            << ApiCall([](ApiService &a) { return a.getMomentFeed(3, QStringLiteral("u1002")); })
            << QByteArray("GET") << api + "feed" << QStringList({ "page=3", "user_id=u1002" })
            << QByteArray() << 200 << summaryIs(feed, " more=no");
        // The summary reads the images, the liker nicknames and the first comment.
        // comments.first() needs the post to have at least one comment, and mo_spring has one.
        QTest::newRow("detail")
            << ApiCall([](ApiService &a) { return a.getMomentDetail(QStringLiteral("mo_spring")); })
            << QByteArray("GET") << api + "mo_spring" << QStringList() << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       const MomentDetailModel detail = MomentDetailModel::fromJson(*r.data);
                       QStringList likers;
                       for (const Json &like : detail.likes)
                           likers.append(json::toQString(like.at("nickname")));
                       return detail.moment.id + ' ' + detail.moment.images.join(',') + " likes:"
                           + likers.join(',') + " comment:" + detail.comments.first().user.loginId
                           + ':' + detail.comments.first().content;
                   },
                   "mo_spring /media/2025/03/sakura-1.jpg,/media/2025/03/sakura-2.jpg "
                   "likes:Bob Chen,王可欣 comment:carol:好漂亮！在哪一栋？");
        // Another user's private post answers 404 rather than 403, so its existence is not
        // revealed.
        QTest::newRow("someone else's private post looks missing")
            << ApiCall([](ApiService &a) { return a.getMomentDetail(QStringLiteral("mo_diary")); })
            << QByteArray("GET") << api + "mo_diary" << QStringList() << QByteArray() << 404
            << summaryIs(dumped, "动态不存在或已删除");
        // Unset optional parts are left out of the body entirely, unlike createBot's null name.
        QTest::newRow("text-only public post")
            << ApiCall([](ApiService &a) {
                   return a.createMoment(QStringLiteral("今天晴"), std::nullopt, std::nullopt,
                       QStringLiteral("public"), std::nullopt);
               })
            << QByteArray("POST") << api + "create" << QStringList()
            << QByteArray(R"({"content":"今天晴","visibility":"public"})") << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       const MomentModel m = MomentModel::fromJson(*r.data);
                       return m.user.loginId + ' ' + m.content.value_or("") + ' ' + m.visibility;
                   },
                   "alice 今天晴 public");
        // The expected body fixes the key order of every optional part: content, images,
        // video_url, visibility, visible_user_ids.
        QTest::newRow("every part in order")
            << ApiCall([](ApiService &a) {
                   return a.createMoment(QStringLiteral("看"),
                       QStringList { "/m/a.jpg", "/m/b.jpg" }, QStringLiteral("/m/c.mp4"),
                       QStringLiteral("partial"), QStringList { "u1002" });
               })
            << QByteArray("POST") << api + "create" << QStringList()
            << QByteArray(R"({"content":"看","images":["/m/a.jpg","/m/b.jpg"],)"
                          R"("video_url":"/m/c.mp4","visibility":"partial",)"
                          R"("visible_user_ids":["u1002"]})")
            << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       const MomentModel m = MomentModel::fromJson(*r.data);
                       return m.images.join(',') + ' ' + m.videoUrl.value_or("") + ' '
                           + (m.isRestricted() ? "restricted" : "open");
                   },
                   "/m/a.jpg,/m/b.jpg /m/c.mp4 restricted");
        // A post with no text, images or video is refused with 422, even with a visibility set.
        QTest::newRow("an empty post is refused") << ApiCall([](ApiService &a) {
            return a.createMoment(
                std::nullopt, std::nullopt, std::nullopt, QStringLiteral("public"), std::nullopt);
        }) << QByteArray("POST") << api + "create" << QStringList()
                                                  << QByteArray(R"({"visibility":"public"})") << 422
                                                  << summaryIs(dumped, "动态内容不能为空");
        // mo_spring starts with 2 likes, as the feed row shows, so liking it gives 3.
        QTest::newRow("like") << ApiCall([](ApiService &a) {
            return a.likeMoment(QStringLiteral("mo_spring"));
        }) << QByteArray("POST")
                              << api + "mo_spring/like" << QStringList() << QByteArray() << 200
                              << summaryIs(dumped, R"({"liked":true,"like_count":3})");
        // alice has already liked mo_release (1/0 with "liked" in the feed), so liking it again
        // toggles the like off: 1 → 0.
        QTest::newRow("like again takes it back")
            << ApiCall([](ApiService &a) { return a.likeMoment(QStringLiteral("mo_release")); })
            << QByteArray("POST") << api + "mo_release/like" << QStringList() << QByteArray() << 200
            << summaryIs(dumped, R"({"liked":false,"like_count":0})");
        QTest::newRow("comment") << ApiCall([](ApiService &a) {
            return a.commentMoment(QStringLiteral("mo_release"), QStringLiteral("辛苦了"));
        }) << QByteArray("POST") << api + "mo_release/comment"
                                 << QStringList() << QByteArray(R"({"content":"辛苦了"})") << 200
                                 << summaryIs(
                                        [](const ApiResponse &r) {
                                            // Only the presence of createdAt is checked, because
                                            // its value depends on the clock.
                                            const MomentCommentModel c
                                                = MomentCommentModel::fromJson(*r.data);
                                            return c.user.loginId + ':' + c.content
                                                + (c.createdAt ? " dated" : "");
                                        },
                                        "alice:辛苦了 dated");
        // Deleting bob's post answers 403, unlike a hidden post, which answers 404.
        QTest::newRow("delete someone else's post")
            << ApiCall([](ApiService &a) { return a.deleteMoment(QStringLiteral("mo_release")); })
            << QByteArray("DELETE") << api + "mo_release" << QStringList() << QByteArray() << 403
            << summaryIs(dumped, "只能删除自己的动态");
        QTest::newRow("delete one's own post")
            << ApiCall([](ApiService &a) { return a.deleteMoment(QStringLiteral("mo_hike")); })
            << QByteArray("DELETE") << api + "mo_hike" << QStringList() << QByteArray() << 200
            << summaryIs(dumped, R"({"id":"mo_hike"})");
    }

    void moments() { checkCallRow(server(), *m_session->api); }

    void favorites_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/chat/");
        // listFavorites always asks for limit=50 and offset=0. The newer favorite, fav_demo_2, is
        // listed first.
        QTest::newRow("list asks for the first 50")
            << ApiCall([](ApiService &a) { return a.listFavorites(); }) << QByteArray("GET")
            << api + "favorites" << QStringList({ "limit=50", "offset=0" }) << QByteArray() << 200
            << summaryIs(favoriteList, "fav_demo_2 m1008 [文件] | fav_demo_1 m1003 [图片]");
        // Only the type of the returned favorite_id is checked, because its value is generated.
        QTest::newRow("add") << ApiCall(
            [](ApiService &a) { return a.addFavorite(QStringLiteral("m1010")); })
                             << QByteArray("POST") << api + "favorite" << QStringList()
                             << QByteArray(R"({"message_id":"m1010"})") << 200
                             << summaryIs(
                                    [](const ApiResponse &r) {
                                        return QString::fromLatin1(
                                            r.data->at("favorite_id").is_string() ? "kept" : "?");
                                    },
                                    "kept");
        QTest::newRow("a message of a chat the user is not in")
            << ApiCall([](ApiService &a) { return a.addFavorite(QStringLiteral("m1013")); })
            << QByteArray("POST") << api + "favorite" << QStringList()
            << QByteArray(R"({"message_id":"m1013"})") << 403
            << summaryIs(dumped, "你不是该聊天的成员");
        // Removal is addressed by the message id (m1003), not by the favorite id (fav_demo_1).
        QTest::newRow("remove by the message id")
            << ApiCall([](ApiService &a) { return a.removeFavorite(QStringLiteral("m1003")); })
            << QByteArray("DELETE") << api + "favorite/m1003" << QStringList() << QByteArray()
            << 200 << summaryIs(dumped, R"({"message_id":"m1003"})");
        // Within this row's fresh state, m1010 was never kept, so removal answers 404.
        QTest::newRow("remove what was never kept")
            << ApiCall([](ApiService &a) { return a.removeFavorite(QStringLiteral("m1010")); })
            << QByteArray("DELETE") << api + "favorite/m1010" << QStringList() << QByteArray()
            << 404 << summaryIs(dumped, "收藏不存在");
    }

    void favorites() { checkCallRow(server(), *m_session->api); }

    // alice starts with two favorites. Adding m1012 and removing m1003 leaves two, which is one
    // '|'.
    void favoritesAreRemovedByMessageAndKeptPerAccount()
    {
        QCOMPARE(test::await(m_session->api->addFavorite(QStringLiteral("m1012"))).statusCode, 200);
        QCOMPARE(
            test::await(m_session->api->removeFavorite(QStringLiteral("m1003"))).statusCode, 200);
        QCOMPARE(
            favoriteList(test::await(m_session->api->listFavorites())).count(QLatin1Char('|')), 1);

        // The same message kept by another member is that member's own favorite.
        ApiService bob;
        signIn(bob, kBob, QStringLiteral("bob-pc"));
        QCOMPARE(test::await(bob.addFavorite(QStringLiteral("m1012"))).statusCode, 200);
        // m1008 is alice's favorite, not bob's, so bob removing it answers 404.
        QCOMPARE(test::await(bob.removeFavorite(QStringLiteral("m1008"))).statusCode, 404);
        // bob's list holds only m1012, so it has no separator. alice's own favorite of m1012
        // survives bob's actions.
        QCOMPARE(favoriteList(test::await(bob.listFavorites())).count(QLatin1Char('|')), 0);
        QVERIFY(favoriteList(test::await(m_session->api->listFavorites()))
                    .contains(QLatin1String("m1012")));
    }

    void visibilityDecidesWhoSeesAPost()
    {
        ApiService bob;
        signIn(bob, kBob, QStringLiteral("bob-pc"));
        ApiService carol;
        signIn(carol, kCarol, QStringLiteral("carol-pc"));
        // Collects the post ids on page 1 of the general feed as this account sees it.
        const auto ids = [](ApiService &api) {
            QStringList list;
            const ApiResponse response = test::await(api.getMomentFeed(1, std::nullopt));
            for (const Json &item : response.data->at("items"))
                list.append(json::toQString(item.at("id")));
            return list;
        };
        // "exclude" hides mo_hike from bob; "partial" shows mo_release to alice alone; a private
        // post only to its author.
        QCOMPARE(ids(bob), QStringList({ "mo_release", "mo_spring" }));
        // carol sees mo_diary, the private post, beside the two public ones, and she does not see
        // bob's partial post.
        QCOMPARE(ids(carol), QStringList({ "mo_hike", "mo_diary", "mo_spring" }));
        // Acting on a post the account cannot see answers 404, just as for a missing post.
        QCOMPARE(test::await(bob.likeMoment(QStringLiteral("mo_hike"))).statusCode, 404);
        QCOMPARE(
            test::await(carol.commentMoment(QStringLiteral("mo_release"), QStringLiteral("hi")))
                .statusCode,
            404);
    }

    // The twelve new posts plus alice's two seeded posts give 14 for u1001. Page 1 holds 10 and
    // reports has_more, and page 2 holds the other 4.
    void feedPagesHoldTenPosts()
    {
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(
                test::await(m_session->api->createMoment(QStringLiteral("post %1").arg(i),
                                std::nullopt, std::nullopt, QStringLiteral("public"), std::nullopt))
                    .statusCode,
                200);
        }
        const ApiResponse first
            = test::await(m_session->api->getMomentFeed(1, QStringLiteral("u1001")));
        QCOMPARE(first.data->at("items").size(), size_t(10));
        QVERIFY(first.data->at("has_more").get<bool>());
        const ApiResponse second
            = test::await(m_session->api->getMomentFeed(2, QStringLiteral("u1001")));
        // Taking the last two " | " sections of page 2 isolates the two oldest posts and the "
        // more=no" suffix. This shows the feed runs newest first and the last page ends paging.
        QCOMPARE(feed(second).section(QLatin1String(" | "), -2),
            QStringLiteral("mo_hike alice exclude 0/1 video | mo_spring alice public 2/1 more=no"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestApiSocial)
#include "tst_api_social.moc"
