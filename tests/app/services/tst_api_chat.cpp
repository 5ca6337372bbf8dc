/*
 * Tests the chat calls of ApiService against the development server, signed in as kAlice (sender
 * u1001) by default, with signInAs switching accounts within a test. wire_data pairs each call
 * with the exact request it must send and JSON checks on the answer, and checkCallRow runs each
 * row. The other tests follow effects across several calls: pushed frames, read state, history
 * paging, hiding and recalling. Further tables cover refusals for a non-member, answers faked with
 * answerNext, token refresh after expiry, and decoding errors for wrongly typed fields. Every test
 * function and data row starts from a new session, and the expected ids and counts assume the seed
 * data.
 */
#include "api_call_test.h"
#include "models/conversation_model.h"
#include "models/group_info_model.h"
#include "models/message_model.h"
#include "models/message_page.h"
#include "support/decode_error.h"
#include "support/suite.h"
#include "utils/card_items.h"

using namespace veyra;
using test::ApiCall;

namespace {

// Takes the fields by value and moves them into sendMessage, so the lambdas below can pass a
// designated-initializer list inline.
QCoro::Task<ApiResponse> send(
    ApiService &api, const QString &chatId, const QString &type, MessageSendFields fields)
{
    return api.sendMessage(chatId, type, std::move(fields));
}

} // namespace

// Chat call tests. run() executes one ApiCall on the current session and returns its finished
// answer, and server() exposes the recorded requests and the frames pushed to each user.
class TestApiChat : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test function and data row, so tests can read requests().first() and
    // exact frame counts as coming only from their own calls.
    std::unique_ptr<test::SignedInApi> m_session;

    devserver::DevServer &server() { return m_session->server(); }
    ApiResponse run(const ApiCall &call) { return m_session->run(call); }

private Q_SLOTS:
    // kAlice is the default account. Tests that need another member call signInAs on this session.
    void init() { m_session = std::make_unique<test::SignedInApi>(test::kAlice); }
    void cleanup() { m_session.reset(); }

    void wire_data()
    {
        test::addCallColumns();

        // Five conversations, with the pinned p1 first. A private chat is titled after its peer.
        QTest::newRow("conversations, the pinned chat first")
            << ApiCall([](ApiService &api) { return api.getConversations(); }) << QByteArray("GET")
            << "/veyra/api/chat/conversations" << QStringList() << QByteArray() << 200
            << test::jsonHas({ "/#=5", "/0/chat_id=\"p1\"", "/0/title=\"陈同学\"",
                   "/0/is_pinned=true", "/0/is_friend=true" });
        // A page with no cursor holds the 50 newest messages of g1, oldest first, from m191 to
        // m240. historyPagesWalkBackWithoutGapsOrRepeats relies on the same order.
        QTest::newRow("history page")
            << ApiCall([](ApiService &api) { return api.getHistory("g1", 50); })
            << QByteArray("GET") << "/veyra/api/chat/history"
            << QStringList { "chat_id=g1", "limit=50" } << QByteArray() << 200
            << test::jsonHas({ "/#=50", "/0/id=\"m191\"", "/49/id=\"m240\"" });
        // The cursor is sent as given, zone offset included. Only m1 and m2 come before it.
        QTest::newRow("history before a time in another zone")
            << ApiCall([](ApiService &api) {
                   return api.getHistory("g1", 5, QStringLiteral("2025-03-01T10:00:00+08:00"));
               })
            << QByteArray("GET") << "/veyra/api/chat/history"
            << QStringList { "chat_id=g1", "limit=5", "before=2025-03-01T10:00:00+08:00" }
            << QByteArray() << 200 << test::jsonHas({ "/#=2", "/0/id=\"m1\"", "/1/id=\"m2\"" });
        // With no since mark, the query holds only the fixed limit=200.
        QTest::newRow("offline messages without a mark: what is unread")
            << ApiCall([](ApiService &api) { return api.getOfflineMessages(); })
            << QByteArray("GET") << "/veyra/api/chat/offline-messages"
            << QStringList { "limit=200" } << QByteArray() << 200
            << test::jsonHas({ "/0/is_read=false" });
        // A since mark is appended after the limit. m425 is the first message after it.
        QTest::newRow("offline messages since a mark")
            << ApiCall([](ApiService &api) {
                   return api.getOfflineMessages(QStringLiteral("2025-03-07T12:03:30Z"));
               })
            << QByteArray("GET") << "/veyra/api/chat/offline-messages"
            << QStringList { "limit=200", "since=2025-03-07T12:03:30Z" } << QByteArray() << 200
            << test::jsonHas({ "/0/id=\"m425\"", "/0/content=\"好的，到时候见！\"" });
        // The empty mentionedUserIds list is left out of the body, while the non-empty list in the
        // picture row is sent. reply_to comes back as an object holding the replied message's id.
        QTest::newRow("text reply")
            << ApiCall([](ApiService &api) {
                   return send(api, "p1", "text",
                       { .content = "你好",
                           .replyToMsgId = "m419",
                           .mentionedUserIds = QStringList {} });
               })
            << QByteArray("POST") << "/veyra/api/chat/send" << QStringList()
            << QByteArray(
                   R"({"chat_id":"p1","content_type":"text","content":"你好","reply_to_msg_id":"m419"})")
            << 200
            << test::jsonHas({ "/chat_id=\"p1\"", "/sender_id=\"u1001\"", "/content=\"你好\"",
                   "/reply_to/id=\"m419\"", "/is_read=false" });
        // When the chat id equals toUserId, as here, only to_user_id is sent. The voice row below
        // keeps both because bot1 and u1900 differ.
        QTest::newRow("to a user without a chat: no chat id")
            << ApiCall([](ApiService &api) {
                   return send(api, "u1004", "text", { .toUserId = "u1004", .content = "在吗" });
               })
            << QByteArray("POST") << "/veyra/api/chat/send" << QStringList()
            << QByteArray(R"({"to_user_id":"u1004","content_type":"text","content":"在吗"})") << 200
            << test::jsonHas({ "/sender_id=\"u1001\"", "/content=\"在吗\"" });
        // Media types send content as an explicit null. The body order is chat_id, content_type,
        // content, the media fields, content_hash, then mentions.
        QTest::newRow("picture with mentions: content null")
            << ApiCall([](ApiService &api) {
                   return send(api, "g1", "image",
                       { .mediaUrl = "/uploads/a.jpg",
                           .mediaThumbnailUrl = "/uploads/a_t.jpg",
                           .contentHash = "h1",
                           .mentionedUserIds = QStringList { "u1002" } });
               })
            << QByteArray("POST") << "/veyra/api/chat/send" << QStringList()
            << QByteArray(
                   R"({"chat_id":"g1","content_type":"image","content":null,)"
                   R"("media_url":"/uploads/a.jpg","media_thumbnail_url":"/uploads/a_t.jpg",)"
                   R"("content_hash":"h1","mentioned_user_ids":["u1002"]})")
            << 200 << test::jsonHas({ "/content=null", "/mentioned_user_ids=[\"u1002\"]" });
        // Both ids are sent, chat_id first. The audio duration goes last as a whole number of
        // seconds.
        QTest::newRow("voice to a bot: chat id first, then the recipient")
            << ApiCall([](ApiService &api) {
                   return send(api, "bot1", "audio",
                       { .toUserId = "u1900",
                           .mediaUrl = "/uploads/v.m4a",
                           .audioDurationSeconds = 7 });
               })
            << QByteArray("POST") << "/veyra/api/chat/send" << QStringList()
            << QByteArray(
                   R"({"chat_id":"bot1","to_user_id":"u1900","content_type":"audio",)"
                   R"("content":null,"media_url":"/uploads/v.m4a","audio_duration_seconds":7})")
            << 200 << test::jsonHas({ "/chat_id=\"bot1\"", "/audio_duration_seconds=7" });
        // The video duration is placed before content_hash in the body.
        QTest::newRow("video")
            << ApiCall([](ApiService &api) {
                   return send(api, "g2", "video",
                       { .mediaUrl = "/uploads/c.mp4",
                           .mediaThumbnailUrl = "/uploads/c.jpg",
                           .videoDurationSeconds = 12,
                           .contentHash = "h2" });
               })
            << QByteArray("POST") << "/veyra/api/chat/send" << QStringList()
            << QByteArray(R"({"chat_id":"g2","content_type":"video","content":null,)"
                          R"("media_url":"/uploads/c.mp4","media_thumbnail_url":"/uploads/c.jpg",)"
                          R"("video_duration_seconds":12,"content_hash":"h2"})")
            << 200 << test::jsonHas({ "/video_duration_seconds=12" });
        // The card payload is sent unchanged as card_payload, with content null as for media.
        QTest::newRow("merged forward")
            << ApiCall([](ApiService &api) {
                   return send(api, "p2", "merged",
                       { .cardPayload
                           = Json { { "title", "聊天记录" }, { "items", Json::array() } } });
               })
            << QByteArray("POST") << "/veyra/api/chat/send" << QStringList()
            << QByteArray(R"({"chat_id":"p2","content_type":"merged","content":null,)"
                          R"("card_payload":{"title":"聊天记录","items":[]}})")
            << 200 << test::jsonHas({ "/card_payload/title=\"聊天记录\"" });
        // Group info for g1, where kAlice's role is owner and the group has 4 members.
        QTest::newRow("group information")
            << ApiCall([](ApiService &api) { return api.getChatInfo("g1"); }) << QByteArray("GET")
            << "/veyra/api/chat/info" << QStringList { "chat_id=g1" } << QByteArray() << 200
            << test::jsonHas({ "/name=\"Veyra 产品组\"", "/group_no=\"100001\"",
                   "/my_role=\"owner\"", "/member_count=4" });
        // Private chat info describes the other side as peer, here u1003.
        QTest::newRow("private chat information")
            << ApiCall([](ApiService &api) { return api.getChatInfo("p2"); }) << QByteArray("GET")
            << "/veyra/api/chat/info" << QStringList { "chat_id=p2" } << QByteArray() << 200
            << test::jsonHas({ "/type=\"private\"", "/peer/id=\"u1003\"", "/peer/is_friend=true" });
        // Without options, search sends limit=50 after the search text.
        QTest::newRow("search with the default limit")
            << ApiCall([](ApiService &api) { return api.searchMessages("香山"); })
            << QByteArray("GET") << "/veyra/api/chat/search" << QStringList { "q=香山", "limit=50" }
            << QByteArray() << 200
            << test::jsonHas({ "/#=1", "/0/message/id=\"m424\"", "/0/chat_title=\"王可欣\"",
                   "/0/sender_name=\"林小雨\"" });
        // An empty search text is still sent as q=. The filters follow limit in a fixed order, and
        // the image_video type matches an image message here.
        QTest::newRow("search in a chat with every filter")
            << ApiCall([](ApiService &api) {
                   return api.searchMessages("",
                       { .chatId = "p2",
                           .type = "image_video",
                           .dateFrom = "2025-03-07T00:00:00Z",
                           .dateTo = "2025-03-07T23:59:59Z",
                           .limit = 30 });
               })
            << QByteArray("GET") << "/veyra/api/chat/search"
            << QStringList { "q=", "limit=30", "chat_id=p2", "type=image_video",
                   "date_from=2025-03-07T00:00:00Z", "date_to=2025-03-07T23:59:59Z" }
            << QByteArray() << 200
            << test::jsonHas({ "/#=1", "/0/message/content_type=\"image\"" });
        // Readers of m423: only the account with login id carol.
        QTest::newRow("readers of a message")
            << ApiCall([](ApiService &api) { return api.getReadList("m423"); }) << QByteArray("GET")
            << "/veyra/api/chat/read-list" << QStringList { "message_id=m423" } << QByteArray()
            << 200 << test::jsonHas({ "/#=1", "/0/login_id=\"carol\"" });
        // A forward is a new message in the target chat, sent by the forwarder and linked to the
        // original through forwarded_from_msg_id.
        QTest::newRow("forward") << ApiCall(
            [](ApiService &api) { return api.forwardMessage("m421", "g1"); })
                                 << QByteArray("POST") << "/veyra/api/chat/forward" << QStringList()
                                 << QByteArray(R"({"message_id":"m421","to_chat_id":"g1"})") << 200
                                 << test::jsonHas(
                                        { "/chat_id=\"g1\"", "/forwarded_from_msg_id=\"m421\"",
                                            "/sender_id=\"u1001\"" });
        // m425 is kAlice's own message in p2. The same recall from kCarol is refused in
        // rightsAreChecked.
        QTest::newRow("recall") << ApiCall([](ApiService &api) {
            return api.recallMessage("m425");
        }) << QByteArray("POST") << "/veyra/api/chat/recall"
                                << QStringList() << QByteArray(R"({"message_id":"m425"})") << 200
                                << test::jsonHas({ "/message_id=\"m425\"", "/chat_id=\"p2\"" });
        // The message id travels in the path. The answer only confirms the deletion.
        QTest::newRow("delete a message")
            << ApiCall([](ApiService &api) { return api.deleteMessage("m421"); })
            << QByteArray("DELETE") << "/veyra/api/chat/message/m421" << QStringList()
            << QByteArray() << 200 << test::jsonHas({ "/deleted=true" });
        QTest::newRow("mute") << ApiCall([](ApiService &api) { return api.muteChat("g1", true); })
                              << QByteArray("POST") << "/veyra/api/chat/mute" << QStringList()
                              << QByteArray(R"({"chat_id":"g1","is_muted":true})") << 200
                              << test::jsonHas({ "/is_muted=true" });
        QTest::newRow("unpin") << ApiCall([](ApiService &api) { return api.pinChat("p1", false); })
                               << QByteArray("POST") << "/veyra/api/chat/pin" << QStringList()
                               << QByteArray(R"({"chat_id":"p1","is_pinned":false})") << 200
                               << test::jsonHas({ "/is_pinned=false" });
        // Clearing posts the chat id in the body and echoes it back.
        QTest::newRow("clear") << ApiCall(
            [](ApiService &api) { return api.clearChatHistory("p2"); })
                               << QByteArray("POST") << "/veyra/api/chat/clear" << QStringList()
                               << QByteArray(R"({"chat_id":"p2"})") << 200
                               << test::jsonHas({ "/chat_id=\"p2\"" });
        QTest::newRow("delete the history: chat id in the body of a DELETE")
            << ApiCall([](ApiService &api) { return api.deleteHistory("p2"); })
            << QByteArray("DELETE") << "/veyra/api/chat/history" << QStringList()
            << QByteArray(R"({"chat_id":"p2"})") << 200 << test::jsonHas({ "/chat_id=\"p2\"" });
        // Exporting p2 as text reports 7 messages.
        QTest::newRow("export") << ApiCall([](ApiService &api) {
            return api.exportChat("p2", "txt");
        }) << QByteArray("GET") << "/veyra/api/chat/export"
                                << QStringList { "chat_id=p2", "format=txt" } << QByteArray() << 200
                                << test::jsonHas({ "/format=\"txt\"", "/message_count=7" });
        // The reason is sent only when one is given, as the next row shows. A new report is
        // pending.
        QTest::newRow("report with a reason")
            << ApiCall([](ApiService &api) {
                   return api.reportMessage("m421", QStringLiteral("骚扰"));
               })
            << QByteArray("POST") << "/veyra/api/report" << QStringList()
            << QByteArray(R"({"message_id":"m421","reason":"骚扰"})") << 200
            << test::jsonHas({ "/status=\"pending\"" });
        QTest::newRow("report without a reason")
            << ApiCall([](ApiService &api) { return api.reportMessage("m421"); })
            << QByteArray("POST") << "/veyra/api/report" << QStringList()
            << QByteArray(R"({"message_id":"m421"})") << 200
            << test::jsonHas({ "/status=\"pending\"" });
        // An existing private chat is returned with created=false. The next row gets created=true
        // for an account that has no chat with kAlice yet.
        QTest::newRow("existing private chat")
            << ApiCall([](ApiService &api) { return api.getOrCreatePrivateChat("u1002"); })
            << QByteArray("GET") << "/veyra/api/chat/private"
            << QStringList { "target_user_id=u1002" } << QByteArray() << 200
            << test::jsonHas({ "/chat_id=\"p1\"", "/created=false" });
        QTest::newRow("new private chat")
            << ApiCall([](ApiService &api) { return api.getOrCreatePrivateChat("u1005"); })
            << QByteArray("GET") << "/veyra/api/chat/private"
            << QStringList { "target_user_id=u1005" } << QByteArray() << 200
            << test::jsonHas({ "/created=true" });
    }

    // Runs the current wire_data row.
    void wire() { test::checkCallRow(server(), *m_session->api); }

    // markRead posts only the chat id, and its answer carries just a status, with neither data nor
    // error text.
    void markReadReadsOnlyTheStatus()
    {
        const ApiResponse response = run([](ApiService &api) { return api.markRead("p2"); });
        // The session is new, so the first recorded request is this call.
        const devserver::DevRequest &request = server().requests().first();
        QCOMPARE(request.path, QStringLiteral("/veyra/api/chat/read"));
        QCOMPARE(request.body, QByteArray(R"({"chat_id":"p2"})"));
        QCOMPARE(response.statusCode, 200);
        QVERIFY(!response.data);
        QVERIFY(!response.error);

        // Carol gets the receipt; her own message is now read for her.
        const QList<Json> frames = server().pushedFrames(QString::fromUtf8(test::kCarol.id));
        QCOMPARE(frames.size(), 1);
        test::expectJson(
            frames.first(), { "/type=\"read_receipt\"", "/chat_id=\"p2\"", "/user_id=\"u1001\"" });
        m_session->signInAs(test::kCarol);
        // A one-message page just before the cursor selects m421, which kAlice's mark must have
        // turned to read.
        const ApiResponse history = run([](ApiService &api) {
            return api.getHistory("p2", 1, QStringLiteral("2025-03-07T12:00:01Z"));
        });
        test::expectJson(*history.data, { "/0/id=\"m421\"", "/0/is_read=true" });
    }

    // The page kept as text is the request and the records of the parsed one.
    void historyAsTextIsTheSamePage()
    {
        // Both calls must send the same path and query. The text form leaves data empty and keeps
        // the raw body, and historyPageOf must parse that body into the same two records that
        // decodeMessagePage gives. The records are compared through their re-serialised JSON.
        const ApiResponse parsed = run([](ApiService &api) {
            return api.getHistory("g1", 5, QStringLiteral("2025-03-01T10:00:00+08:00"));
        });
        const ApiResponse text = run([](ApiService &api) {
            return api.getHistoryText("g1", 5, QStringLiteral("2025-03-01T10:00:00+08:00"));
        });
        QCOMPARE(server().requests().size(), 2);
        QCOMPARE(server().requests().at(1).path, server().requests().at(0).path);
        QCOMPARE(server().requests().at(1).query, server().requests().at(0).query);
        QVERIFY(text.body && !text.data);
        const QList<MessageModel> fromText = ApiService::historyPageOf(*text.body);
        const QList<MessageModel> fromDocument = decodeMessagePage(*parsed.data);
        QCOMPARE(fromText.size(), 2);
        QCOMPARE(fromText.size(), fromDocument.size());
        for (qsizetype i = 0; i < fromText.size(); ++i)
            QCOMPARE(json::dump(fromText[i].toJson()), json::dump(fromDocument[i].toJson()));
    }

    // The number a merged card shows is the number of messages forwarded, whichever side keeps
    // them: the server keeps the first of a long list and says how many there were, and that
    // number comes back through either way a history page is read. A count the sender wrote is the
    // server's to ignore.
    void mergedCountReadsBackThroughTheHistory_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("claimed"); // a count the sender wrote; -1: none
        QTest::addColumn<int>("count");
        // Example rows: with kept+5 items and no claim, the card holds kept items but counts
        // kept+5; with 2 items and a claim of 5000, it counts 2.
        const int kept = int(json::kCardItemsKept);
        QTest::newRow("a short card") << 3 << -1 << 3;
        QTest::newRow("more than the server keeps") << kept + 5 << -1 << kept + 5;
        QTest::newRow("a count the sender made up") << 2 << 5000 << 2;
        QTest::newRow("a long card with a count below its list") << kept + 1 << 3 << kept + 1;
    }
    void mergedCountReadsBackThroughTheHistory()
    {
        QFETCH(int, items);
        QFETCH(int, claimed);
        QFETCH(int, count);
        // Builds a card of items identical entries. items_total is added only when the row gives a
        // claim, since -1 means none.
        Json payload { { "title", "聊天记录" }, { "items", Json::array() } };
        for (int i = 0; i < items; ++i)
            payload["items"].push_back(Json { { "sender_name", "Ann" }, { "content", "x" } });
        if (claimed >= 0)
            payload["items_total"] = claimed;
        const ApiResponse sent = run([&payload](ApiService &api) {
            return send(api, "p2", "merged", { .cardPayload = payload });
        });
        QCOMPARE(sent.statusCode, 200);

        // Reads the newest message of p2 in both forms. The card just sent must be that message.
        const ApiResponse document = run([](ApiService &api) { return api.getHistory("p2", 1); });
        const ApiResponse text = run([](ApiService &api) { return api.getHistoryText("p2", 1); });
        QVERIFY(document.data && text.body);
        const QList<QList<MessageModel>> pages
            = { decodeMessagePage(*document.data), ApiService::historyPageOf(*text.body) };
        for (const QList<MessageModel> &page : pages) {
            QCOMPARE(page.size(), 1);
            QCOMPARE(page.first().contentType, QStringLiteral("merged"));
            QVERIFY(page.first().cardPayload);
            const Json &card = *page.first().cardPayload;
            // Either page holds at most kCardItemsKept items. cardItemCount must still return the
            // row's count, such as kept+1 for the row whose claim of 3 is below its list length.
            QCOMPARE(int(card["items"].size()), std::min(items, int(json::kCardItemsKept)));
            QCOMPARE(int(json::cardItemCount(card)), count);
        }
    }

    // Each row is run as kCarol and gives the expected status and error text.
    void rightsAreChecked_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        const QString notMember = QStringLiteral("你不是该聊天的成员");
        // Carol is in neither p1 nor the bot chat.
        QTest::newRow("history") << ApiCall([](ApiService &api) {
            return api.getHistory("p1", 50);
        }) << 403 << notMember;
        QTest::newRow("history as text")
            << ApiCall([](ApiService &api) { return api.getHistoryText("p1", 50); }) << 403
            << notMember;
        QTest::newRow("send") << ApiCall([](ApiService &api) {
            return send(api, "p1", "text", { .content = "hi" });
        }) << 403 << notMember;
        QTest::newRow("information")
            << ApiCall([](ApiService &api) { return api.getChatInfo("bot1"); }) << 403 << notMember;
        QTest::newRow("search in a foreign chat")
            << ApiCall([](ApiService &api) { return api.searchMessages("a", { .chatId = "p1" }); })
            << 403 << notMember;
        QTest::newRow("forward out of a foreign chat")
            << ApiCall([](ApiService &api) { return api.forwardMessage("m301", "p2"); }) << 403
            << notMember;
        QTest::newRow("forward into a foreign chat")
            << ApiCall([](ApiService &api) { return api.forwardMessage("m421", "p1"); }) << 403
            << notMember;
        // m425 was sent by kAlice, so kCarol, although a member of p2, may not recall it.
        QTest::newRow("recall of another's message")
            << ApiCall([](ApiService &api) { return api.recallMessage("m425"); }) << 403
            << QStringLiteral("只能撤回自己发送的消息");
        QTest::newRow("readers of a foreign message")
            << ApiCall([](ApiService &api) { return api.getReadList("m301"); }) << 403 << notMember;
        QTest::newRow("mute a foreign chat")
            << ApiCall([](ApiService &api) { return api.muteChat("p1", true); }) << 403
            << notMember;
        QTest::newRow("export a foreign chat")
            << ApiCall([](ApiService &api) { return api.exportChat("p1", "json"); }) << 403
            << notMember;
        QTest::newRow("report of a foreign message")
            << ApiCall([](ApiService &api) { return api.reportMessage("m301"); }) << 403
            << notMember;
        QTest::newRow("unknown chat")
            << ApiCall([](ApiService &api) { return api.getHistory("nope", 50); }) << 404
            << QStringLiteral("聊天不存在");
        // m422 is already recalled, so forwarding it is a 400 request error rather than a rights
        // error.
        QTest::newRow("recalled message cannot be forwarded")
            << ApiCall([](ApiService &api) { return api.forwardMessage("m422", "p2"); }) << 400
            << QStringLiteral("消息已撤回，无法转发");
        // Whitespace-only text counts as empty and gets 422.
        QTest::newRow("empty text")
            << ApiCall([](ApiService &api) { return send(api, "p2", "text", { .content = "  " }); })
            << 422 << QStringLiteral("消息内容不能为空");
        // kCarol writing to u1005 is not refused, unlike the blocked pair in
        // privateChatRefusedWhenBlocked. The detail column is not checked for rows expecting 200.
        QTest::newRow("blocked sender") << ApiCall([](ApiService &api) {
            return send(api, "u1005", "text", { .toUserId = "u1005", .content = "hi" });
        }) << 200 << QString();
    }

    // Switches to kCarol before the row's call. Data and error text are only checked when the row
    // expects a refusal.
    void rightsAreChecked()
    {
        QFETCH(ApiCall, call);
        QFETCH(int, status);
        QFETCH(QString, detail);
        m_session->signInAs(test::kCarol);
        const ApiResponse response = run(call);
        QCOMPARE(response.statusCode, status);
        if (status != 200) {
            QVERIFY(!response.data);
            QCOMPARE(response.error, detail);
        }
    }

    void privateChatRefusedWhenBlocked()
    {
        // Bob blocked Erin: neither can write to the other.
        m_session->signInAs(test::kBob);
        const ApiResponse fromBob = run([](ApiService &api) {
            return send(api, "u1005", "text", { .toUserId = "u1005", .content = "hi" });
        });
        QCOMPARE(fromBob.statusCode, 403);
        QCOMPARE(fromBob.error, QStringLiteral("你已屏蔽对方，请先解除屏蔽"));
    }

    // Unlike the refusals in rightsAreChecked, a non-member's read mark gets 403 with no error
    // text.
    void nonMemberMarkReadIsRefusedWithoutText()
    {
        m_session->signInAs(test::kCarol);
        const ApiResponse response = run([](ApiService &api) { return api.markRead("p1"); });
        QCOMPARE(response.statusCode, 403);
        QVERIFY(!response.error);
    }

    void answersWithoutErrorText_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::newRow("conversations")
            << ApiCall([](ApiService &api) { return api.getConversations(); });
        QTest::newRow("read mark") << ApiCall([](ApiService &api) { return api.markRead("p2"); });
    }

    // answerNext makes the server answer with status 500 and a body carrying a detail field. These
    // two calls still report no error text and no data.
    void answersWithoutErrorText()
    {
        QFETCH(ApiCall, call);
        server().answerNext(1, 500, R"({"detail":"服务器错误"})");
        const ApiResponse response = run(call);
        QCOMPARE(response.statusCode, 500);
        QVERIFY(!response.error);
        QVERIFY(!response.data);
    }

    void readMarkAndReportAreNeverRefreshed_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("read mark")
            << ApiCall([](ApiService &api) { return api.markRead("p2"); }) << 0;
        QTest::newRow("report") << ApiCall([](ApiService &api) {
            return api.reportMessage("m421");
        }) << 0;
        QTest::newRow("history") << ApiCall([](ApiService &api) {
            return api.getHistory("p2", 50);
        }) << 1;
        QTest::newRow("history as text")
            << ApiCall([](ApiService &api) { return api.getHistoryText("p2", 50); }) << 1;
    }

    // The refresher counts its calls and never supplies a token, so every refresh fails. After
    // expireAccessTokens the first request gets 401. markRead and report return it without trying
    // a refresh, while history calls the refresher once. Every row records one request, so a
    // failed refresh is not followed by a second request.
    void readMarkAndReportAreNeverRefreshed()
    {
        QFETCH(ApiCall, call);
        QFETCH(int, refreshes);
        int calls = 0;
        m_session->api->setTokenRefresher([&calls]() -> QCoro::Task<std::optional<QString>> {
            ++calls;
            co_return std::nullopt;
        });
        server().expireAccessTokens();
        const ApiResponse response = run(call);
        QCOMPARE(response.statusCode, 401);
        QCOMPARE(calls, refreshes);
        QCOMPARE(server().requests().size(), 1);
    }

    // Each row makes the server answer 200 with one field of the wrong type, such as a number id,
    // a text last_message, a text flag, a fractional duration, a number time or a text count.
    // record picks the decoder, and key is the field its error must name.
    void wrongTypedAnswersFailToDecode_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("key");
        QTest::newRow("conversation id")
            << ApiCall([](ApiService &api) { return api.getConversations(); })
            << QByteArray(R"([{"chat_id":5}])") << "conversations"
            << "chat_id";
        QTest::newRow("last message of a conversation")
            << ApiCall([](ApiService &api) { return api.getConversations(); })
            << QByteArray(R"([{"chat_id":"p1","last_message":"hi"}])") << "conversations"
            << "last_message";
        QTest::newRow("history id")
            << ApiCall([](ApiService &api) { return api.getHistory("p1", 50); })
            << QByteArray(R"([{"id":7}])") << "messages"
            << "id";
        QTest::newRow("offline read flag")
            << ApiCall([](ApiService &api) { return api.getOfflineMessages(); })
            << QByteArray(R"([{"id":"m1","is_read":"yes"}])") << "messages"
            << "is_read";
        QTest::newRow("sent message duration")
            << ApiCall([](ApiService &api) { return send(api, "p1", "text", { .content = "hi" }); })
            << QByteArray(R"({"id":"m9","video_duration_seconds":1.5})") << "message"
            << "video_duration_seconds";
        QTest::newRow("search hit time")
            << ApiCall([](ApiService &api) { return api.searchMessages("a"); })
            << QByteArray(R"([{"message":{"created_at":3}}])") << "hits"
            << "created_at";
        QTest::newRow("group member count")
            << ApiCall([](ApiService &api) { return api.getChatInfo("g1"); })
            << QByteArray(R"({"chat_id":"g1","member_count":"4"})") << "group"
            << "member_count";
    }

    void wrongTypedAnswersFailToDecode()
    {
        QFETCH(ApiCall, call);
        QFETCH(QByteArray, answer);
        QFETCH(QString, record);
        QFETCH(QString, key);
        // The faked answer replaces the real one, so the call still succeeds with 200 and only
        // decoding fails.
        server().answerNext(1, 200, answer);
        const ApiResponse response = run(call);
        QCOMPARE(response.statusCode, 200);
        const Json data = *response.data;
        // Runs the decoder that matches record over the answer. For search hits, only the nested
        // message is decoded.
        const auto decode = [&] {
            if (record == QLatin1String("conversations")) {
                for (const Json &row : data)
                    ConversationModel::fromJson(row);
            } else if (record == QLatin1String("messages")) {
                for (const Json &row : data)
                    MessageModel::fromJson(row);
            } else if (record == QLatin1String("message")) {
                MessageModel::fromJson(data);
            } else if (record == QLatin1String("hits")) {
                for (const Json &hit : data)
                    MessageModel::fromJson(hit.at("message"));
            } else {
                GroupInfoModel::fromJson(data);
            }
        };
        // decodeErrorKey runs the lambda and returns the key named by the decoding error it
        // raises.
        QCOMPARE(test::decodeErrorKey(decode), key);
    }

    void seedAnswersDecode()
    {
        // Every row of the seed decodes with the client's records.
        const ApiResponse list = run([](ApiService &api) { return api.getConversations(); });
        QStringList chatIds;
        for (const Json &row : *list.data)
            chatIds.append(ConversationModel::fromJson(row).chatId);
        // Collects content types over every listed chat, reading up to 200 messages each. Each of
        // the eight listed types must occur at least once.
        QSet<QString> types;
        for (const QString &chatId : std::as_const(chatIds)) {
            const ApiResponse page
                = run([chatId](ApiService &api) { return api.getHistory(chatId, 200); });
            for (const Json &row : *page.data)
                types.insert(MessageModel::fromJson(row).contentType);
        }
        for (const char *type :
            { "text", "image", "video", "audio", "file", "card", "merged", "location" })
            QVERIFY2(types.contains(QLatin1String(type)), type);
        GroupInfoModel::fromJson(*run([](ApiService &api) { return api.getChatInfo("g1"); }).data);
    }

    // Walks g1 backwards 50 messages at a time. Each page is prepended to the id list, and its
    // first, oldest created_at becomes the next cursor. The loop stops at an empty page, with 20
    // pages as a cap. For 246 messages the pages hold 50, 50, 50, 50 and 46, then one empty page
    // ends the walk.
    void historyPagesWalkBackWithoutGapsOrRepeats()
    {
        QStringList ids;
        std::optional<QString> before;
        for (int page = 0; page < 20; ++page) {
            const ApiResponse response
                = run([before](ApiService &api) { return api.getHistory("g1", 50, before); });
            QCOMPARE(response.statusCode, 200);
            if (response.data->empty())
                break;
            QStringList pageIds;
            for (const Json &row : *response.data)
                pageIds.append(MessageModel::fromJson(row).id);
            ids = pageIds + ids;
            before = json::toQString(response.data->front().at("created_at"));
        }
        // 240 generated messages and six written out in the seed.
        QCOMPARE(ids.size(), 246);
        // Checking the set size proves no id repeats. The first and last ids prove both ends of
        // the history were reached.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 246);
        QCOMPARE(ids.first(), QStringLiteral("m1"));
        QCOMPARE(ids.last(), QStringLiteral("m240"));
    }

    // All four g1 members, the sender included, get exactly one new_message frame, and u1005 gets
    // none. After the recall, u1002's latest frame is the recall notice. The newest history entry
    // is then flagged as recalled, with null content.
    void sendPushesTheMessageToEveryMember()
    {
        const ApiResponse sent
            = run([](ApiService &api) { return send(api, "g1", "text", { .content = "大家好" }); });
        const QString id = json::toQString(sent.data->at("id"));
        for (const char *member : { "u1001", "u1002", "u1003", "u1004" }) {
            const QList<Json> frames = server().pushedFrames(QString::fromLatin1(member));
            QCOMPARE(frames.size(), 1);
            test::expectJson(frames.first(),
                { "/type=\"new_message\"", "/message/id=\"" + id + "\"",
                    "/message/chat_id=\"g1\"" });
        }
        // u1005 is not a member of g1, so it receives no push.
        QVERIFY(server().pushedFrames(QStringLiteral("u1005")).isEmpty());

        // A recall reaches the members, and the recalled content is no longer served.
        run([id](ApiService &api) { return api.recallMessage(id); });
        test::expectJson(server().pushedFrames(QStringLiteral("u1002")).last(),
            { "/type=\"recalled\"", "/message_id=\"" + id + "\"", "/chat_id=\"g1\"" });
        const ApiResponse page = run([](ApiService &api) { return api.getHistory("g1", 1); });
        test::expectJson(*page.data, { "/0/is_recalled=true", "/0/content=null" });
    }

    // deleteHistory hides p2 from kAlice's list and empties her history. When kCarol writes again,
    // the chat reappears for kAlice with just the new message, so the earlier messages stay
    // hidden.
    void hiddenChatComesBackWithItsNextMessage()
    {
        run([](ApiService &api) { return api.deleteHistory("p2"); });
        // Lists the chat ids of the current account's conversations. It is called again after
        // switching accounts, so it always reflects the session's current user.
        const auto listed = [this] {
            QStringList ids;
            const ApiResponse list = run([](ApiService &api) { return api.getConversations(); });
            for (const Json &row : *list.data)
                ids.append(json::toQString(row.at("chat_id")));
            return ids;
        };
        QVERIFY(!listed().contains(QStringLiteral("p2")));
        QCOMPARE(run([](ApiService &api) { return api.getHistory("p2", 50); }).data->size(), 0u);

        m_session->signInAs(test::kCarol);
        run([](ApiService &api) { return send(api, "p2", "text", { .content = "还在吗" }); });
        m_session->signInAs(test::kAlice);
        QVERIFY(listed().contains(QStringLiteral("p2")));
        const ApiResponse page = run([](ApiService &api) { return api.getHistory("p2", 50); });
        test::expectJson(*page.data, { "/#=1", "/0/content=\"还在吗\"" });
    }
};

VEYRA_TEST_GUILESS_MAIN(TestApiChat)
#include "tst_api_chat.moc"
