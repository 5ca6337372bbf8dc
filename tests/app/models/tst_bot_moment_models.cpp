/*
 * Checks how bot and moment records decode from JSON, what defaults they take, and the small
 * derived values they expose. Those values are the shortened bot token, whether a moment has a
 * video, and whether its visibility restricts it. Data-driven slots pair a _data function that
 * fills QTest rows with a slot that fetches them, so each row is one named case. The moment-detail
 * error rows decode a whole detail document through one fixed decoder and compare the key named by
 * the error. In those rows, "<decoded>" marks a document that must decode without one.
 */
#include "models/bot_model.h"
#include "models/moment_model.h"
#include "support/decode_error.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using test::doc;

class TestBotMomentModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void botDefaultsAndJson()
    {
        // With no keys a bot is active and allowed in no chats.
        const BotModel empty = BotModel::fromJson(Json::object());
        QVERIFY(empty.isActive);
        QVERIFY(empty.allowedChatIds.isEmpty());
        const BotModel b = BotModel::fromJson(doc(R"({"id":"b1","name":"助手",
            "bot_token":"abcdefghij","is_active":false,"allowed_chat_ids":["c1","c2"],
            "created_at":"2026-01-01T00:00:00Z"})"));
        QVERIFY(!b.isActive);
        // toJson writes the token in full; the byte comparison pins the key order id, name,
        // bot_token, is_active, allowed_chat_ids, created_at.
        QCOMPARE(json::dump(b.toJson()),
            QByteArray(R"({"id":"b1","name":"助手","bot_token":"abcdefghij","is_active":false,)"
                       R"("allowed_chat_ids":["c1","c2"],"created_at":"2026-01-01T00:00:00Z"})"));
        // An empty bot writes empty strings for its texts, true for is_active, an empty list and
        // null for created_at.
        QCOMPARE(json::dump(empty.toJson()),
            QByteArray(R"({"id":"","name":"","bot_token":"","is_active":true,)"
                       R"("allowed_chat_ids":[],"created_at":null})"));
    }

    void tokenPreview_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        // The preview keeps at most eight UTF-16 units and appends "..." only when something was
        // cut: eight characters come back unchanged, nine become the first eight plus "...".
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("eight") << "12345678"
                               << "12345678";
        QTest::newRow("nine") << "123456789"
                              << "12345678...";
        // The key emoji is a surrogate pair filling the eighth and ninth UTF-16 units, so a cut
        // after eight units would split it; the preview instead stops after seven, giving
        // "1234567...".
        QTest::newRow("pair across the cut")
            << QStringLiteral("1234567\U0001F511x") << QStringLiteral("1234567...");
    }

    void tokenPreview()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // Only botToken is set, and the preview is computed from it alone.
        BotModel b;
        b.botToken = token;
        QCOMPARE(b.tokenPreview(), expected);
    }

    void momentDefaults()
    {
        const MomentModel m = MomentModel::fromJson(Json::object());
        QCOMPARE(m.user.id, QString());
        QCOMPARE(m.user.loginId, QString());
        QCOMPARE(m.visibility, QStringLiteral("public"));
        QVERIFY(!m.isRestricted());
        QVERIFY(!m.hasVideo());
        QVERIFY(m.images.isEmpty());
        QCOMPARE(m.likeCount, 0);
        // An empty video_url counts as no video, so hasVideo tests for non-empty text rather than
        // for the key's presence.
        QVERIFY(!MomentModel::fromJson(doc(R"({"video_url":""})")).hasVideo());
        QVERIFY(MomentModel::fromJson(doc(R"({"video_url":"/v.mp4"})")).hasVideo());
    }

    void momentRestriction_data()
    {
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<bool>("restricted");
        // Of these four rows, every visibility other than "public" counts as restricted.
        QTest::newRow("public") << "public" << false;
        QTest::newRow("private") << "private" << true;
        QTest::newRow("partial") << "partial" << true;
        QTest::newRow("exclude") << "exclude" << true;
    }

    void momentRestriction()
    {
        QFETCH(QString, visibility);
        QFETCH(bool, restricted);
        MomentModel m;
        m.visibility = visibility;
        QCOMPARE(m.isRestricted(), restricted);
    }

    void detailDecodes()
    {
        const MomentDetailModel d = MomentDetailModel::fromJson(doc(R"({
            "moment":{"id":"p1","user":{"id":"u1","login_id":"wang"},"content":"春天",
                "images":["/1.jpg","/2.jpg"],"like_count":2,"comment_count":1,"liked":true},
            "likes":[{"user_id":"u2"},{"user_id":"u3"}],
            "comments":[{"id":"k1","user":{"id":"u2"},"content":"好看",
                "created_at":"2026-03-14T09:00:00Z"}]})"));
        QCOMPARE(d.moment.id, QStringLiteral("p1"));
        QCOMPARE(d.moment.user.loginId, QStringLiteral("wang"));
        QCOMPARE(d.moment.images, QStringList({ "/1.jpg", "/2.jpg" }));
        QVERIFY(d.moment.liked);
        QCOMPARE(d.likes.size(), 2);
        // Like entries are kept as raw JSON objects and dump back unchanged rather than being
        // decoded into records.
        QCOMPARE(json::dump(d.likes.at(1)), QByteArray(R"({"user_id":"u3"})"));
        QCOMPARE(d.comments.size(), 1);
        QCOMPARE(d.comments.at(0).user.id, QStringLiteral("u2"));
        QCOMPARE(d.comments.at(0).content, QStringLiteral("好看"));

        const MomentDetailModel empty = MomentDetailModel::fromJson(Json::object());
        // An empty detail document still yields a moment with default visibility and empty like
        // and comment lists.
        QCOMPARE(empty.moment.visibility, QStringLiteral("public"));
        QVERIFY(empty.likes.isEmpty() && empty.comments.isEmpty());
    }

    void decodingErrors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        // The comments value must be a list of objects: an object in place of the list, a string
        // element or a null element all fail on the list key.
        QTest::newRow("object comments") << QByteArray(R"({"comments":{}})") << "comments";
        QTest::newRow("text comment") << QByteArray(R"({"comments":["nice"]})") << "comments";
        QTest::newRow("null comment") << QByteArray(R"({"comments":[null]})") << "comments";
        // A bad field inside a comment names the inner key "id" rather than "comments"; likewise a
        // text author below names "user".
        QTest::newRow("numeric comment id, not kept")
            << QByteArray(R"({"comments":[{"id":7}]})") << "id";
        QTest::newRow("numeric like") << QByteArray(R"({"likes":[1]})") << "likes";
        QTest::newRow("object likes") << QByteArray(R"({"likes":{}})") << "likes";
        QTest::newRow("text moment") << QByteArray(R"({"moment":"p1"})") << "moment";
        QTest::newRow("text author") << QByteArray(R"({"moment":{"user":"u1"}})") << "user";
        QTest::newRow("numeric image")
            << QByteArray(R"({"moment":{"images":["/1.jpg",2]}})") << "images";
        // like_count must be a whole number; 1.5 fails instead of being truncated.
        QTest::newRow("fractional like count")
            << QByteArray(R"({"moment":{"like_count":1.5}})") << "like_count";
        // Null for the author and for each list is taken as missing and decodes, while a null
        // element inside comments fails above.
        QTest::newRow("null author and lists")
            << QByteArray(R"({"moment":{"user":null,"images":null},"likes":null,"comments":null})")
            << "<decoded>";
    }

    void decodingErrors()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, key);
        const Json object = doc(document);
        QCOMPARE(test::decodeErrorKey([&] { MomentDetailModel::fromJson(object); }), key);
    }

    void botDecodingErrors()
    {
        // The bot decoder rejects an integer for is_active and a number inside allowed_chat_ids,
        // naming the outer key in both cases.
        QCOMPARE(test::decodeErrorKey([] { BotModel::fromJson(doc(R"({"is_active":1})")); }),
            QStringLiteral("is_active"));
        QCOMPARE(
            test::decodeErrorKey([] { BotModel::fromJson(doc(R"({"allowed_chat_ids":[1]})")); }),
            QStringLiteral("allowed_chat_ids"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestBotMomentModels)
#include "tst_bot_moment_models.moc"
