/*
 * Tests how MessageModel and ConversationModel are decoded from JSON, written back, and turned
 * into the text the UI shows. Most slots build a model with fromJson on a document parsed by
 * test::doc, then compare its fields or derived strings. Some slots set fields directly instead.
 * Data-driven checks pair a _data slot that fills a table with a slot of the same name that
 * fetches each row. Decoding failures are compared by the key test::decodeErrorKey reports for the
 * thrown error, and "<decoded>" marks rows where no error is thrown.
 */
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "support/decode_error.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using test::doc;

// Each private slot is run as a separate test case, and each _data slot feeds rows to the slot of
// the same name.
class TestMessageModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyObjectGivesDefaults()
    {
        // An empty object has no keys, so every optional field should stay disengaged. contentType
        // is the exception: it falls back to "text" rather than an empty string.
        const MessageModel m = MessageModel::fromJson(Json::object());
        QCOMPARE(m.id, QString());
        QCOMPARE(m.chatId, QString());
        QCOMPARE(m.contentType, QStringLiteral("text"));
        QVERIFY(!m.isBot && !m.isRecalled && !m.isRead);
        QVERIFY(m.mentionedUserIds.isEmpty());
        // Optional members are tested by truthiness, so an absent key must leave std::nullopt, not
        // an engaged empty value.
        QVERIFY(!m.senderId && !m.senderNickname && !m.senderDeviceId && !m.senderDeviceType);
        QVERIFY(!m.avatarUrl && !m.content && !m.mediaUrl && !m.mediaThumbnailUrl);
        QVERIFY(!m.videoDurationSeconds && !m.audioDurationSeconds);
        QVERIFY(!m.recalledAt && !m.forwardedFromMsgId && !m.replyToMsgId);
        QVERIFY(!m.replyTo && !m.cardPayload && !m.createdAt);
    }

    void fullMessageDecodesEveryField()
    {
        // Uses one document with every decoded key set to a non-default value, so a key read into
        // the wrong member shows up as a mismatch below.
        const MessageModel m = MessageModel::fromJson(doc(R"({
            "id":"m1","chat_id":"c1","sender_id":"u1","sender_nickname":"  小王 ",
            "sender_device_id":"d1","sender_device_type":"mobile","avatar_url":"/a.png",
            "content":"hi","content_type":"video","media_url":"/v.mp4",
            "media_thumbnail_url":"/t.jpg","video_duration_seconds":12,
            "audio_duration_seconds":3,"is_bot":true,"is_recalled":true,
            "recalled_at":"2026-03-14T09:00:00Z","forwarded_from_msg_id":"m0",
            "reply_to_msg_id":"m9","reply_to":{"id":"m9","content":"q"},
            "card_payload":{"kind":"notify"},"mentioned_user_ids":["u2","u3"],
            "is_read":true,"created_at":"2026-03-14T08:00:00Z"})"));
        QCOMPARE(m.id, QStringLiteral("m1"));
        QCOMPARE(m.chatId, QStringLiteral("c1"));
        QCOMPARE(*m.senderId, QStringLiteral("u1"));
        // The nickname arrives padded with spaces and is expected back trimmed.
        QCOMPARE(*m.senderNickname, QStringLiteral("小王"));
        QCOMPARE(*m.senderDeviceId, QStringLiteral("d1"));
        QCOMPARE(*m.senderDeviceType, QStringLiteral("mobile"));
        QCOMPARE(*m.avatarUrl, QStringLiteral("/a.png"));
        QCOMPARE(*m.content, QStringLiteral("hi"));
        QCOMPARE(m.contentType, QStringLiteral("video"));
        QCOMPARE(*m.mediaUrl, QStringLiteral("/v.mp4"));
        QCOMPARE(*m.mediaThumbnailUrl, QStringLiteral("/t.jpg"));
        // Durations are read as integers, so the literal 12 compares equal to the int 12.
        QCOMPARE(*m.videoDurationSeconds, 12);
        QCOMPARE(*m.audioDurationSeconds, 3);
        QVERIFY(m.isBot && m.isRecalled && m.isRead);
        QCOMPARE(*m.recalledAt, QStringLiteral("2026-03-14T09:00:00Z"));
        QCOMPARE(*m.forwardedFromMsgId, QStringLiteral("m0"));
        QCOMPARE(*m.replyToMsgId, QStringLiteral("m9"));
        // replyTo and cardPayload keep the raw JSON subtree, so they are compared through
        // json::dump. Their keys come back in the order they were sent.
        QCOMPARE(json::dump(*m.replyTo), QByteArray(R"({"id":"m9","content":"q"})"));
        QCOMPARE(json::dump(*m.cardPayload), QByteArray(R"({"kind":"notify"})"));
        QCOMPARE(m.mentionedUserIds, QStringList({ "u2", "u3" }));
        QCOMPARE(*m.createdAt, QStringLiteral("2026-03-14T08:00:00Z"));
    }

    // Each row pairs a document with the key its DecodeError should name. "MessageModel" is
    // expected when the value is not an object at all, and "<decoded>" when decoding must succeed.
    void decodingErrors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        QTest::newRow("numeric id") << QByteArray(R"({"id":42})") << "id";
        QTest::newRow("boolean chat id") << QByteArray(R"({"chat_id":true})") << "chat_id";
        QTest::newRow("numeric sender") << QByteArray(R"({"sender_id":7})") << "sender_id";
        QTest::newRow("array content") << QByteArray(R"({"content":["a"]})") << "content";
        QTest::newRow("object content type")
            << QByteArray(R"({"content_type":{}})") << "content_type";
        // Durations must be integer literals. 12.5, 12.0 and 1e3 are all rejected, even though the
        // last two are whole numbers.
        QTest::newRow("fractional duration")
            << QByteArray(R"({"video_duration_seconds":12.5})") << "video_duration_seconds";
        QTest::newRow("whole fraction literal")
            << QByteArray(R"({"audio_duration_seconds":12.0})") << "audio_duration_seconds";
        QTest::newRow("exponent") << QByteArray(R"({"video_duration_seconds":1e3})")
                                  << "video_duration_seconds";
        QTest::newRow("text flag") << QByteArray(R"({"is_bot":"true"})") << "is_bot";
        QTest::newRow("numeric read flag") << QByteArray(R"({"is_read":1})") << "is_read";
        // Timestamps must be strings, so even the number 0 fails under its own key.
        QTest::newRow("numeric time") << QByteArray(R"({"created_at":0})") << "created_at";
        QTest::newRow("not an object") << QByteArray(R"(["m1"])") << "MessageModel";
        // These keys are taken only when their type is right, never failing the message.
        QTest::newRow("numeric nickname") << QByteArray(R"({"sender_nickname":5})") << "<decoded>";
        QTest::newRow("text reply snapshot") << QByteArray(R"({"reply_to":"m9"})") << "<decoded>";
        QTest::newRow("array card payload") << QByteArray(R"({"card_payload":[1]})") << "<decoded>";
        QTest::newRow("object mentions")
            << QByteArray(R"({"mentioned_user_ids":{"a":"u1"}})") << "<decoded>";
    }

    void decodingErrors()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, key);
        const Json object = doc(document);
        // The document is parsed outside the lambda, so only fromJson runs under the error check.
        QCOMPARE(test::decodeErrorKey([&] { MessageModel::fromJson(object); }), key);
    }

    void lenientKeysFallBackQuietly()
    {
        // Lenient keys drop bad values instead of failing. A blank nickname becomes none, not an
        // empty string. Wrongly typed reply_to and card_payload are dropped. The mention list
        // keeps only non-empty strings in their order: [5,"","u1",null,"u2"] becomes u1, u2.
        const MessageModel m = MessageModel::fromJson(doc(R"({"sender_nickname":"   ",
            "reply_to":"m9","card_payload":[1],"mentioned_user_ids":[5,"","u1",null,"u2"]})"));
        QVERIFY(!m.senderNickname);
        QVERIFY(!m.replyTo);
        QVERIFY(!m.cardPayload);
        QCOMPARE(m.mentionedUserIds, QStringList({ "u1", "u2" }));
        // An object where the mention array is expected gives an empty list, not a DecodeError.
        QVERIFY(MessageModel::fromJson(doc(R"({"mentioned_user_ids":{"a":"u1"}})"))
                    .mentionedUserIds.isEmpty());
    }

    // toJson writes exactly 19 keys in a fixed order. avatar_url, reply_to, card_payload and
    // is_read are set in the input but are not written. Absent optionals are written as null
    // rather than left out.
    void toJsonWritesNineteenKeysInOrder()
    {
        MessageModel m = MessageModel::fromJson(doc(R"({"id":"m1","chat_id":"c1",
            "sender_id":"u1","avatar_url":"/a.png","content":"hi","video_duration_seconds":4,
            "reply_to":{"id":"m0"},"card_payload":{"kind":"x"},"mentioned_user_ids":["u2"],
            "is_read":true})"));
        const Json written = m.toJson();
        QStringList keys;
        for (const auto &[key, value] : written.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys,
            QStringList({ "id", "chat_id", "sender_id", "sender_nickname", "sender_device_id",
                "sender_device_type", "content", "content_type", "media_url", "media_thumbnail_url",
                "video_duration_seconds", "audio_duration_seconds", "is_bot", "is_recalled",
                "recalled_at", "forwarded_from_msg_id", "reply_to_msg_id", "mentioned_user_ids",
                "created_at" }));
        QCOMPARE(json::dump(written),
            QByteArray(R"({"id":"m1","chat_id":"c1","sender_id":"u1","sender_nickname":null,)"
                       R"("sender_device_id":null,"sender_device_type":null,"content":"hi",)"
                       R"("content_type":"text","media_url":null,"media_thumbnail_url":null,)"
                       R"("video_duration_seconds":4,"audio_duration_seconds":null,)"
                       R"("is_bot":false,"is_recalled":false,"recalled_at":null,)"
                       R"("forwarded_from_msg_id":null,"reply_to_msg_id":null,)"
                       R"("mentioned_user_ids":["u2"],"created_at":null})"));
        // What toJson writes decodes back to the same form.
        QCOMPARE(json::dump(MessageModel::fromJson(written).toJson()), json::dump(written));
    }

    // A recalled flag overrides the content type. Media, file and merged types show a fixed
    // bracketed placeholder whatever their content. Unknown types fall back to the raw content.
    void displayText_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray(R"({"content":"你好"})") << "你好";
        QTest::newRow("text without content") << QByteArray(R"({})") << "";
        // Recalled is checked before the image type, so the recalled label wins.
        QTest::newRow("recalled image")
            << QByteArray(R"({"content_type":"image","is_recalled":true})") << "消息已撤回";
        QTest::newRow("image") << QByteArray(R"({"content_type":"image"})") << "[图片]";
        QTest::newRow("video") << QByteArray(R"({"content_type":"video"})") << "[视频]";
        QTest::newRow("voice") << QByteArray(R"({"content_type":"audio"})") << "[语音]";
        // The file name in content is ignored; the placeholder alone is shown.
        QTest::newRow("file") << QByteArray(R"({"content_type":"file","content":"a.pdf"})")
                              << "[文件]";
        QTest::newRow("merged") << QByteArray(R"({"content_type":"merged"})") << "[聊天记录]";
        // A card with no payload, or with a kind other than notify, shows the contact-card
        // placeholder.
        QTest::newRow("card without payload")
            << QByteArray(R"({"content_type":"card"})") << "[个人名片]";
        QTest::newRow("contact card")
            << QByteArray(R"({"content_type":"card","card_payload":{"kind":"user"}})")
            << "[个人名片]";
        // A notify card shows its title when the title is a non-empty string.
        QTest::newRow("notify card") << QByteArray(
            R"({"content_type":"card","card_payload":{"kind":"notify","title":"审批通过"}})")
                                     << "审批通过";
        // An empty title, like the numeric one in the next row, falls back to the notify
        // placeholder.
        QTest::newRow("notify card, empty title")
            << QByteArray(R"({"content_type":"card","card_payload":{"kind":"notify","title":""}})")
            << "[通知]";
        QTest::newRow("notify card, numeric title")
            << QByteArray(R"({"content_type":"card","card_payload":{"kind":"notify","title":3}})")
            << "[通知]";
        QTest::newRow("location") << QByteArray(R"({"content_type":"location"})")
                                  << "[位置] 该功能已下线";
        // An unknown type such as sticker shows its content as it stands.
        QTest::newRow("unknown type")
            << QByteArray(R"({"content_type":"sticker","content":"🙂"})") << "🙂";
    }

    void displayText()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QCOMPARE(MessageModel::fromJson(doc(document)).displayText(), expected);
    }

    // senderLabelFrom prefers a trimmed, non-blank senderNickname. Otherwise it looks senderId up
    // in the given hash. It gives nullopt when the id is missing from the hash or senderId is
    // unset.
    void senderLabel()
    {
        const QHash<QString, QString> labels { { "u1", "群昵称" } };
        MessageModel m;
        m.senderId = QStringLiteral("u1");
        QCOMPARE(m.senderLabelFrom(labels), std::optional<QString>("群昵称"));
        m.senderNickname = QStringLiteral(" 小王 ");
        QCOMPARE(m.senderLabelFrom(labels), std::optional<QString>("小王"));
        m.senderNickname = QStringLiteral("  ");
        // A nickname of only spaces counts as absent, so the hash entry for u1 is used again.
        QCOMPARE(m.senderLabelFrom(labels), std::optional<QString>("群昵称"));
        m.senderId = QStringLiteral("u2");
        QVERIFY(!m.senderLabelFrom(labels));
        m.senderId.reset();
        QVERIFY(!m.senderLabelFrom(labels));
    }

    // A message counts as progress only if it is of text type and its first code point is one of a
    // fixed set of leading emoji. The row names list which ones are expected to qualify.
    void progressMessage_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("expected");
        QTest::newRow("hourglass") << "text" << QStringLiteral("\u23F3 处理中") << true;
        QTest::newRow("robot") << "text" << QStringLiteral("\U0001F916 思考") << true;
        QTest::newRow("brain") << "text" << QStringLiteral("\U0001F9E0") << true;
        // A warning sign followed by the U+FE0F variation selector still counts.
        QTest::newRow("warning with selector")
            << "text" << QStringLiteral("\u26A0\uFE0F 注意") << true;
        // The variation selector on its own at the start is enough to count.
        QTest::newRow("selector alone first") << "text" << QStringLiteral("\uFE0F x") << true;
        QTest::newRow("inbox tray") << "text" << QStringLiteral("\U0001F4E5 申请") << false;
        QTest::newRow("speech balloon") << "text" << QStringLiteral("\U0001F4AC 咨询") << false;
        QTest::newRow("other emoji") << "text" << QStringLiteral("\U0001F642") << false;
        // The first character is checked without trimming, so a leading space makes it false.
        QTest::newRow("leading blank") << "text" << QStringLiteral(" \u23F3") << false;
        QTest::newRow("empty") << "text" << QString() << false;
        // A non-text type is never a progress message, even when it starts with the hourglass.
        QTest::newRow("not text") << "file" << QStringLiteral("\u23F3.txt") << false;
        // A lone low surrogate must not be read as half of a pair.
        QTest::newRow("broken pair") << "text" << QString(QChar(0xDD16)) << false;
    }

    void progressMessage()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, content);
        QFETCH(bool, expected);
        MessageModel m;
        m.contentType = contentType;
        m.content = content;
        QCOMPARE(m.isProgressMessage(), expected);
    }

    // The summary is the first line of content, cut to 30 UTF-16 units, with "..." added when
    // anything was cut. A surrogate pair that would straddle the cut is dropped whole. For
    // example, 29 'a' plus a 2-unit emoji plus 'b' is 32 units. Keeping 30 units would split the
    // pair, so only the 29 'a' remain, followed by "...".
    void progressSummary_data()
    {
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<QString>("expected");
        const QString thirty = QString(30, QLatin1Char('a'));
        const QString emoji = QStringLiteral("\U0001F50D");
        QTest::newRow("none") << std::optional<QString>() << "";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "";
        QTest::newRow("exactly 30") << std::optional(thirty) << thirty;
        // 31 units gives the first 30 followed by "...".
        QTest::newRow("31") << std::optional(thirty + "b") << thirty + "...";
        QTest::newRow("first line only")
            << std::optional(QStringLiteral("⏳ 第一步\n第二步")) << QStringLiteral("⏳ 第一步");
        // The first line is 32 units, so it is cut and ends with "...". The following line is
        // dropped either way.
        QTest::newRow("long first line, more lines")
            << std::optional(thirty + "bc\nnext") << thirty + "...";
        QTest::newRow("pair across the cut is left out whole") << std::optional(
            QString(29, QLatin1Char('a')) + emoji + "b") << QString(29, QLatin1Char('a')) + "...";
        // 28 'a' plus the pair is exactly 30 units, so the pair is kept. The trailing 'b' is cut
        // and "..." is added.
        QTest::newRow("pair ending at the cut stays")
            << std::optional(QString(28, QLatin1Char('a')) + emoji + "b")
            << QString(28, QLatin1Char('a')) + emoji + "...";
        // A 30-unit text fits exactly, so no "..." is added.
        QTest::newRow("pair as the 30th unit fits") << std::optional(
            QString(28, QLatin1Char('a')) + emoji) << QString(28, QLatin1Char('a')) + emoji;
    }

    void progressSummary()
    {
        QFETCH(std::optional<QString>, content);
        QFETCH(QString, expected);
        MessageModel m;
        m.content = content;
        QCOMPARE(m.progressSummary(), expected);
    }

    // last_message is decoded as a nested MessageModel, so its displayText follows the same rules
    // as a top-level message.
    void conversationDecodes()
    {
        const ConversationModel c = ConversationModel::fromJson(doc(R"({"chat_id":"c1",
            "type":"group","title":"项目组","avatar_url":"/g.png",
            "last_message":{"id":"m1","content":"hi"},"last_time":"2026-03-14T09:00:00Z",
            "unread":3,"is_muted":true,"is_pinned":true,"peer_user_id":"u2","is_friend":false,
            "is_bot":true,"bot_id":"b1"})"));
        QCOMPARE(c.chatId, QStringLiteral("c1"));
        QCOMPARE(c.type, QStringLiteral("group"));
        QCOMPARE(c.title, QStringLiteral("项目组"));
        QCOMPARE(*c.avatarUrl, QStringLiteral("/g.png"));
        QCOMPARE(c.lastMessage->displayText(), QStringLiteral("hi"));
        QCOMPARE(*c.lastTime, QStringLiteral("2026-03-14T09:00:00Z"));
        QCOMPARE(c.unread, 3);
        QVERIFY(c.isMuted && c.isPinned && c.isBot);
        QCOMPARE(*c.peerUserId, QStringLiteral("u2"));
        QCOMPARE(c.isFriend, std::optional<bool>(false));
        QCOMPARE(*c.botId, QStringLiteral("b1"));
    }

    // type defaults to "private" and unread to 0. isFriend is a std::optional<bool>, so a missing
    // key and an explicit null both leave it unknown, which is not the same as false.
    void conversationDefaultsKeepFriendFlagUnknown()
    {
        const ConversationModel c = ConversationModel::fromJson(Json::object());
        QCOMPARE(c.type, QStringLiteral("private"));
        QCOMPARE(c.unread, 0);
        QVERIFY(!c.isFriend.has_value());
        QVERIFY(!c.lastMessage && !c.isMuted && !c.isPinned && !c.isBot);
        QCOMPARE(ConversationModel::fromJson(doc(R"({"is_friend":null})")).isFriend,
            std::optional<bool>());
        QCOMPARE(ConversationModel::fromJson(doc(R"({"is_friend":true})")).isFriend,
            std::optional<bool>(true));
    }

    // An error inside last_message reports the inner key ("id"), not "last_message". A null
    // last_message decodes without error.
    void conversationDecodingErrors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        QTest::newRow("text last message")
            << QByteArray(R"({"last_message":"hi"})") << "last_message";
        QTest::newRow("bad field inside the last message")
            << QByteArray(R"({"last_message":{"id":1}})") << "id";
        QTest::newRow("text unread") << QByteArray(R"({"unread":"3"})") << "unread";
        QTest::newRow("numeric friend flag") << QByteArray(R"({"is_friend":1})") << "is_friend";
        QTest::newRow("numeric title") << QByteArray(R"({"title":1})") << "title";
        QTest::newRow("null last message") << QByteArray(R"({"last_message":null})") << "<decoded>";
    }

    void conversationDecodingErrors()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, key);
        const Json object = doc(document);
        QCOMPARE(test::decodeErrorKey([&] { ConversationModel::fromJson(object); }), key);
    }

    // copyWith gives a new model with only the title replaced, and leaves the source model
    // unchanged.
    void conversationCopyWithChangesOnlyTheTitle()
    {
        const ConversationModel c = ConversationModel::fromJson(
            doc(R"({"chat_id":"c1","type":"device_sync","title":"手机","unread":2})"));
        const ConversationModel renamed = c.copyWith(QStringLiteral("我的手机"));
        QCOMPARE(renamed.title, QStringLiteral("我的手机"));
        QCOMPARE(renamed.chatId, c.chatId);
        QCOMPARE(renamed.type, c.type);
        QCOMPARE(renamed.unread, c.unread);
        QCOMPARE(c.title, QStringLiteral("手机"));
    }
};

// Supplies main for a test that needs no GUI. The .moc include below is required because a
// Q_OBJECT class is declared in this .cpp.
VEYRA_TEST_GUILESS_MAIN(TestMessageModel)
#include "tst_message_model.moc"
