/*
 * Exercises the operator console calls of ApiService against the development server while signed
 * in as kAdmin. Table rows built with addCallColumns pair each call with the request it must send
 * (method, path, query items, body), the expected status and a summaryIs check that reduces the
 * answer to one line of text. checkCallRow runs the current row, and the file-local helpers build
 * those one-line summaries from list answers. Other tests chain calls to check that one effect
 * shows up in other answers, and a permission table repeats each console call from an ordinary
 * account. Qt Test runs init and cleanup around every test function and data row, and the expected
 * counts assume seed data at the start of each.
 */
#include "api_call_test.h"
#include "models/message_model.h"
#include "models/user_model.h"
#include "support/suite.h"

#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

// The values of one key of each object of a list answer, joined.
AnswerSummary column(const char *key)
{
    // Returns a summary function that captures key as a raw pointer, so the argument must outlive
    // it; each caller here passes a string literal. Each item of the top-level list contributes
    // one value. Strings give their text, and any other value gives its dumped JSON, so a number 5
    // becomes 5 and a flag becomes true. An empty list joins to an empty string, which the
    // past-the-end chats row expects.
    return [key](const ApiResponse &r) {
        QStringList values;
        for (const Json &item : *r.data)
            values.append(item.at(key).is_string() ? json::toQString(item.at(key))
                                                   : QString::fromUtf8(json::dump(item.at(key))));
        return values.join(' ');
    };
}

// Renders each media item as category:file:sender and joins the items with single spaces in answer
// order. The file part is media_url after its last slash, so a URL ending in /a/b.jpg gives b.jpg.
QString mediaList(const ApiResponse &r)
{
    QStringList lines;
    for (const Json &item : *r.data)
        lines.append(json::toQString(item.at("category")) + ':'
            + json::toQString(item.at("media_url")).section('/', -1) + ':'
            + json::toQString(item.at("sender_name")));
    return lines.join(' ');
}

// The size of a list of media and its first line.
QString mediaHead(const ApiResponse &r)
{
    // The count is the number of items on the page. section(' ', 0, 0) keeps the text of mediaList
    // before its first space, which is the first item, so a page of 20 whose first entry is
    // private:x.jpg:S summarises as 20 private:x.jpg:S.
    return QString::number(r.data->size()) + ' ' + mediaList(r).section(' ', 0, 0);
}

// Reads the messages array of an object answer rather than a top-level list, and renders each
// message as sender/type/HH:MM. mid(11, 5) cuts the hour and minute out of an ISO timestamp, so a
// created_at ending in T23:12:00Z gives 23:12.
QString chatMessages(const ApiResponse &r)
{
    QStringList lines;
    for (const Json &item : r.data->at("messages"))
        lines.append(json::toQString(item.at("sender_name")) + '/'
            + json::toQString(item.at("content_type")) + '/'
            + json::toQString(item.at("created_at")).mid(11, 5));
    return lines.join(' ');
}

} // namespace

// Operator console tests. m_session is replaced for every test function and data row, and server()
// reaches the development server through that session, so both are only meaningful inside a test.
class TestApiAdmin : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so server() dereferences a live session only while
    // a test or data row runs.
    std::unique_ptr<SignedInApi> m_session; // the operator

    devserver::DevServer &server() { return m_session->server(); }

private Q_SLOTS:
    // A fresh signed-in session for every test function and row. Later tests expect seed figures,
    // such as 491 messages, even though earlier tests archived media or resolved reports, so they
    // rely on each new session starting from the seed.
    void init() { m_session = std::make_unique<SignedInApi>(kAdmin, QStringLiteral("console-pc")); }
    void cleanup() { m_session.reset(); }

    // Columns follow the order the rows list them: call, method, path, query items, body, status
    // and summary check.
    void overview_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/admin/");
        // Summarises the config answer by its key names only, in answer order. A renamed, added or
        // reordered key fails the row, while the values are free to vary.
        QTest::newRow("config")
            << ApiCall([](ApiService &a) { return a.adminGetConfig(); }) << QByteArray("GET")
            << api + "config" << QStringList() << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       QStringList keys;
                       for (const auto &[key, value] : r.data->items())
                           keys.append(QString::fromStdString(key));
                       return keys.join(',');
                   },
                   "server_name,environment,registration_open,max_upload_mb,media_retention_days,"
                   "push_heartbeat_seconds");
        // These seed figures are the baseline that archivedMediaLeavesTheLists,
        // aReportFromAChatReachesTheConsole and consoleIsForOperatorsOnly compare against.
        QTest::newRow("stats")
            << ApiCall([](ApiService &a) { return a.adminGetStats(); }) << QByteArray("GET")
            << api + "stats" << QStringList() << QByteArray() << 200
            << summaryIs(
                   dumped, R"({"users":8,"bots":2,"messages":491,"reports":2,"disabled_users":0})");
        // Each report renders as id:message:state. The seed holds three reports with only rp_2
        // resolved, which matches the stats figure of 2 reports. That figure rises to 3 when
        // aReportFromAChatReachesTheConsole adds an open report and the list grows to four.
        QTest::newRow("reports") << ApiCall([](ApiService &a) { return a.adminGetReports(); })
                                 << QByteArray("GET") << api + "reports" << QStringList()
                                 << QByteArray() << 200
                                 << summaryIs(
                                        [](const ApiResponse &r) {
                                            QStringList lines;
                                            for (const Json &item : *r.data)
                                                lines.append(json::toQString(item.at("id")) + ':'
                                                    + json::toQString(item.at("message_id")) + ':'
                                                    + (item.at("resolved").get<bool>() ? "resolved"
                                                                                       : "open"));
                                            return lines.join(' ');
                                        },
                                        "rp_1:m1009:open rp_2:m1014:resolved rp_3:m1005:open");
        // The body carries only the action. The answer is the report record itself, now marked
        // resolved, with its message, reporter and reason unchanged.
        QTest::newRow("resolve a report by deleting the message")
            << ApiCall([](ApiService &a) {
                   return a.adminResolveReport(
                       QStringLiteral("rp_1"), QStringLiteral("delete_message"));
               })
            << QByteArray("POST") << api + "reports/rp_1/resolve" << QStringList()
            << QByteArray(R"({"action":"delete_message"})") << 200
            << summaryIs(dumped,
                   R"({"id":"rp_1","message_id":"m1009","reporter_id":"u1003","reason":"重复发送的图片","resolved":true})");
        // rp_2 is already resolved in the seed, so a second resolution is refused with 409
        // regardless of the action. For an error answer, the dumped summary is the error text.
        QTest::newRow("a resolved report") << ApiCall([](ApiService &a) {
            return a.adminResolveReport(QStringLiteral("rp_2"), QStringLiteral("dismiss"));
        }) << QByteArray("POST") << api + "reports/rp_2/resolve"
                                           << QStringList() << QByteArray(R"({"action":"dismiss"})")
                                           << 409 << summaryIs(dumped, "该举报已处理");
        // Counts the messages, names the first one and checks the order. std::is_sorted over the
        // reversed list passes only when timestamps never increase from front to back. ISO
        // timestamps in one zone compare correctly as text. Only 100 of the 491 seeded messages
        // come back, and the newest is first.
        QTest::newRow("messages, newest first")
            << ApiCall([](ApiService &a) { return a.adminGetMessages(); }) << QByteArray("GET")
            << api + "messages" << QStringList() << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       QStringList times;
                       for (const Json &item : *r.data)
                           times.append(MessageModel::fromJson(item).createdAt.value_or(QString()));
                       const bool newestFirst = std::is_sorted(times.rbegin(), times.rend());
                       const MessageModel first = MessageModel::fromJson(r.data->at(0));
                       return QString::number(times.size()) + ' ' + first.id + ' '
                           + first.senderNickname.value_or("")
                           + (newestFirst ? " newest first" : " out of order");
                   },
                   "100 m300 王可欣 newest first");
        // Deleting answers with just the deleted id. m1001 exists in the seed, while the unknown
        // id m0 in the next row gets 404 with error text.
        QTest::newRow("delete a message")
            << ApiCall([](ApiService &a) { return a.adminDeleteMessage(QStringLiteral("m1001")); })
            << QByteArray("DELETE") << api + "messages/m1001" << QStringList() << QByteArray()
            << 200 << summaryIs(dumped, R"({"id":"m1001"})");
        QTest::newRow("delete an unknown message")
            << ApiCall([](ApiService &a) { return a.adminDeleteMessage(QStringLiteral("m0")); })
            << QByteArray("DELETE") << api + "messages/m0" << QStringList() << QByteArray() << 404
            << summaryIs(dumped, "消息不存在");
    }

    // Runs the current overview_data row against the session's server and its ApiService.
    void overview() { checkCallRow(server(), *m_session->api); }

    void users_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/admin/users");
        // Eight login ids in alphabetical order, bots included, matching the users figure of 8 in
        // the stats row. The star marks the account whose UserModel reports isSuperAdmin.
        QTest::newRow("list") << ApiCall([](ApiService &a) { return a.adminGetUsers(); })
                              << QByteArray("GET") << api << QStringList() << QByteArray() << 200
                              << summaryIs(
                                     [](const ApiResponse &r) {
                                         QStringList lines;
                                         for (const Json &item : *r.data) {
                                             const UserModel user = UserModel::fromJson(item);
                                             lines.append(
                                                 user.loginId + (user.isSuperAdmin() ? "*" : ""));
                                         }
                                         return lines.join(' ');
                                     },
                                     "admin* alice bob carol dave erin veyra-assistant veyra-ops");
        QTest::newRow("detail")
            << ApiCall([](ApiService &a) { return a.adminGetUserDetail(QStringLiteral("u1002")); })
            << QByteArray("GET") << api + "/u1002" << QStringList() << QByteArray() << 200
            << summaryIs(dumped,
                   R"({"id":"u1002","login_id":"bob","nickname":"Bob Chen","role":"user",)"
                   R"("is_disabled":false,"created_at":"2025-01-09T14:12:00Z"})");
        // An unknown id gets 404 with error text here. Compare the disable row below, which gets
        // 404 without any text.
        QTest::newRow("detail of an unknown account")
            << ApiCall([](ApiService &a) { return a.adminGetUserDetail(QStringLiteral("u9")); })
            << QByteArray("GET") << api + "/u9" << QStringList() << QByteArray() << 404
            << summaryIs(dumped, "用户不存在");
        // With std::nullopt the body has no nickname key, and the answer's nickname falls back to
        // the login id, so the summary reads frank frank.
        QTest::newRow("create without nickname")
            << ApiCall([](ApiService &a) {
                   return a.adminCreateUser(
                       QStringLiteral("frank"), std::nullopt, QStringLiteral("frank-pass-1"));
               })
            << QByteArray("POST") << api << QStringList()
            << QByteArray(R"({"login_id":"frank","password":"frank-pass-1"})") << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       return json::toQString(r.data->at("login_id")) + ' '
                           + json::toQString(r.data->at("nickname"));
                   },
                   "frank frank");
        // A given nickname is appended to the body after login id and password.
        QTest::newRow("create with nickname")
            << ApiCall([](ApiService &a) {
                   return a.adminCreateUser(QStringLiteral("grace"), QStringLiteral("Grace"),
                       QStringLiteral("grace-pass"));
               })
            << QByteArray("POST") << api << QStringList()
            << QByteArray(R"({"login_id":"grace","password":"grace-pass","nickname":"Grace"})")
            << 200
            << summaryIs(
                   [](const ApiResponse &r) { return json::toQString(r.data->at("nickname")); },
                   "Grace");
        // An empty QString nickname is left out of the body just like std::nullopt. The login id
        // alice already exists, so the call gets 409.
        QTest::newRow("create a taken login id")
            << ApiCall([](ApiService &a) {
                   return a.adminCreateUser(
                       QStringLiteral("alice"), QString(), QStringLiteral("whatever-1"));
               })
            << QByteArray("POST") << api << QStringList()
            << QByteArray(R"({"login_id":"alice","password":"whatever-1"})") << 409
            << summaryIs(dumped, "该账号已被注册");
        // The summary dumps is_disabled as JSON, so a true flag reads true.
        QTest::newRow("disable") << ApiCall([](ApiService &a) {
            return a.adminDisableUser(QStringLiteral("u1003"), true);
        }) << QByteArray("POST") << api + "/u1003/disable"
                                 << QStringList() << QByteArray(R"({"disabled":true})") << 200
                                 << summaryIs(
                                        [](const ApiResponse &r) {
                                            return QString::fromUtf8(
                                                json::dump(r.data->at("is_disabled")));
                                        },
                                        "true");
        QTest::newRow("disabling an unknown account has no error text")
            << ApiCall([](ApiService &a) { return a.adminDisableUser(QStringLiteral("u9"), true); })
            << QByteArray("POST") << api + "/u9/disable" << QStringList()
            << QByteArray(R"({"disabled":true})") << 404 << summaryIs(dumped, "<none>");
        QTest::newRow("delete") << ApiCall(
            [](ApiService &a) { return a.adminDeleteUser(QStringLiteral("u1003")); })
                                << QByteArray("DELETE") << api + "/u1003" << QStringList()
                                << QByteArray() << 200 << summaryIs(dumped, R"({"id":"u1003"})");
        // Judging by this row, u1000 is the signed-in operator's own id. Deleting it is refused
        // with 400, a request error rather than a permission error.
        QTest::newRow("delete oneself")
            << ApiCall([](ApiService &a) { return a.adminDeleteUser(QStringLiteral("u1000")); })
            << QByteArray("DELETE") << api + "/u1000" << QStringList() << QByteArray() << 400
            << summaryIs(dumped, "不能删除自己的账号");
    }

    // Runs the current users_data row.
    void users() { checkCallRow(server(), *m_session->api); }

    void chatsAndMedia_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/admin/");
        // adminGetChats takes the offset first and the search text second. Without search text no
        // q item is sent, and limit stays at 30. The seed's eight chats render as
        // id(type,name,members,last preview) in answer order.
        QTest::newRow("chats without search")
            << ApiCall([](ApiService &a) { return a.adminGetChats(0, QString()); })
            << QByteArray("GET") << api + "chats" << QStringList({ "limit=30", "offset=0" })
            << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       QStringList lines;
                       for (const Json &item : *r.data)
                           lines.append(json::toQString(item.at("id")) + '('
                               + json::toQString(item.at("type")) + ','
                               + json::toQString(item.at("name")) + ','
                               + QString::number(item.at("member_count").get<int>()) + ','
                               + json::toQString(item.at("last_message_preview")) + ')');
                       return lines.join(' ');
                   },
                   "g2(group,周末爬山小分队,3,[位置] 上海市黄浦区人民大道 200 号) "
                   "bot1(private,林小雨 / 小V助手,2,[卡片]) g1(group,Veyra 产品组,4,[卡片]) "
                   "p2(private,林小雨 / 王可欣,2,好的，到时候见！) "
                   "p1(private,林小雨 / Bob Chen,2,[卡片]) "
                   "ops1(private,系统管理员 / 运营工单助手,2,⚠️ "
                   "系统通知：证书即将到期) "
                   "ops2(private,Erin Wu / 运营工单助手,2,✅ 执行结果：周报已归档) "
                   "g3(group,运维值班,2,[图片])");
        // Search text goes first in the query, ahead of limit and offset. Searching part of a
        // group name finds only g1.
        QTest::newRow("chats found by name")
            << ApiCall([](ApiService &a) { return a.adminGetChats(0, QStringLiteral("产品")); })
            << QByteArray("GET") << api + "chats"
            << QStringList({ "q=产品", "limit=30", "offset=0" }) << QByteArray() << 200
            << summaryIs(column("id"), "g1");
        // Offset 30 lies past the eight chats, so the page is empty and column() yields an empty
        // string.
        QTest::newRow("chats past the end")
            << ApiCall([](ApiService &a) { return a.adminGetChats(30, QString()); })
            << QByteArray("GET") << api + "chats" << QStringList({ "limit=30", "offset=30" })
            << QByteArray() << 200 << summaryIs(column("id"), "");
        // With no cursor, only limit=50 is sent. The three messages of g3 come back oldest first.
        QTest::newRow("chat messages of a fresh list")
            << ApiCall([](ApiService &a) {
                   return a.adminGetChatMessages(QStringLiteral("g3"), std::nullopt);
               })
            << QByteArray("GET") << api + "chats/g3/messages" << QStringList({ "limit=50" })
            << QByteArray() << 200
            << summaryIs(
                   chatMessages, "系统管理员/text/23:10 Bob Chen/text/23:12 Bob Chen/image/00:05");
        // The cursor is sent as before= after the limit. The message stamped exactly at the cursor
        // time, 23:12, is still returned, and only the later image is dropped.
        QTest::newRow("chat messages before a cursor")
            << ApiCall([](ApiService &a) {
                   return a.adminGetChatMessages(
                       QStringLiteral("g3"), QStringLiteral("2025-03-02T23:12:00Z"));
               })
            << QByteArray("GET") << api + "chats/g3/messages"
            << QStringList({ "limit=50", "before=2025-03-02T23:12:00Z" }) << QByteArray() << 200
            << summaryIs(chatMessages, "系统管理员/text/23:10 Bob Chen/text/23:12");
        // The slash in g/x is percent-encoded so the id stays one path segment. The empty QString
        // cursor is dropped just like std::nullopt, leaving limit=50 alone.
        QTest::newRow("a chat id with a slash is one encoded segment; an empty cursor is not sent")
            << ApiCall([](ApiService &a) {
                   return a.adminGetChatMessages(QStringLiteral("g/x"), QString());
               })
            << QByteArray("GET") << api + "chats/g%2Fx/messages" << QStringList({ "limit=50" })
            << QByteArray() << 404 << summaryIs(dumped, "会话不存在");
        // adminGetImages takes offset, search text and category. The query lists q, type, limit
        // and offset in that order, with limit fixed at 20. A full first page of 20 is expected.
        QTest::newRow("all images")
            << ApiCall([](ApiService &a) { return a.adminGetImages(0, QString(), "all"); })
            << QByteArray("GET") << api + "images"
            << QStringList({ "type=all", "limit=20", "offset=0" }) << QByteArray() << 200
            << summaryIs(mediaHead, "20 private:trail-map.jpg:林小雨");
        // Here the search text matches the media address. The same whiteboard file appears once in
        // each category: moments, group and private.
        QTest::newRow("images found by address, every category")
            << ApiCall([](ApiService &a) {
                   return a.adminGetImages(0, QStringLiteral("whiteboard"), "all");
               })
            << QByteArray("GET") << api + "images"
            << QStringList({ "q=whiteboard", "type=all", "limit=20", "offset=0" }) << QByteArray()
            << 200
            << summaryIs(mediaList,
                   "moments:whiteboard.jpg:Bob Chen group:whiteboard.jpg:Bob Chen "
                   "private:whiteboard.jpg:Bob Chen");
        // type=private keeps only private-chat images. Both trail-map files match the address
        // text.
        QTest::newRow("private images found by address")
            << ApiCall([](ApiService &a) {
                   return a.adminGetImages(0, QStringLiteral("trail"), "private");
               })
            << QByteArray("GET") << api + "images"
            << QStringList({ "q=trail", "type=private", "limit=20", "offset=0" }) << QByteArray()
            << 200
            << summaryIs(mediaList, "private:trail-map.jpg:林小雨 private:trail-map.png:林小雨");
        // Here the search text matches the sender name rather than the address, within post images
        // only.
        QTest::newRow("post images found by sender")
            << ApiCall([](ApiService &a) {
                   return a.adminGetImages(0, QStringLiteral("林"), "moments");
               })
            << QByteArray("GET") << api + "images"
            << QStringList({ "q=林", "type=moments", "limit=20", "offset=0" }) << QByteArray()
            << 200
            << summaryIs(mediaList, "moments:sakura-1.jpg:林小雨 moments:sakura-2.jpg:林小雨");
        // All three filters plus offset 40 appear in the query. The page is empty, and mediaList
        // renders an empty page as an empty string.
        QTest::newRow("videos with everything")
            << ApiCall([](ApiService &a) {
                   return a.adminGetVideos(40, QStringLiteral("录"), QStringLiteral("group"));
               })
            << QByteArray("GET") << api + "videos"
            << QStringList({ "q=录", "type=group", "limit=20", "offset=40" }) << QByteArray() << 200
            << summaryIs(mediaList, "");
        // Videos use the same query shape and page size of 20 as images.
        QTest::newRow("all videos")
            << ApiCall([](ApiService &a) { return a.adminGetVideos(0, QString(), "all"); })
            << QByteArray("GET") << api + "videos"
            << QStringList({ "type=all", "limit=20", "offset=0" }) << QByteArray() << 200
            << summaryIs(mediaHead, "20 group:clip-54.webm:林小雨");
        QTest::newRow("post videos")
            << ApiCall([](ApiService &a) { return a.adminGetVideos(0, QString(), "moments"); })
            << QByteArray("GET") << api + "videos"
            << QStringList({ "type=moments", "limit=20", "offset=0" }) << QByteArray() << 200
            << summaryIs(mediaList, "moments:hike.webm:林小雨");
        // Each trace renders its type, chat name and one mark per context message: [x] for the
        // target, - for the others. --[x]-- means two messages either side of the target, while a
        // post has only the target. occurrences counts the traces, 3 here, and drops to 1 once the
        // file is archived.
        QTest::newRow("traces of a picture")
            << ApiCall([](ApiService &a) {
                   return a.adminGetImageTraces(QStringLiteral("/media/2025/03/whiteboard.jpg"));
               })
            << QByteArray("GET") << api + "images/traces"
            << QStringList({ "media_url=/media/2025/03/whiteboard.jpg" }) << QByteArray() << 200
            << summaryIs(
                   [](const ApiResponse &r) {
                       QStringList lines;
                       for (const Json &trace : r.data->at("traces")) {
                           QStringList marks;
                           for (const Json &message : trace.at("context"))
                               marks.append(message.at("is_target").get<bool>() ? "[x]" : "-");
                           lines.append(json::toQString(trace.at("type")) + ':'
                               + json::toQString(trace.at("chat_name")) + ':' + marks.join(""));
                       }
                       return QString::number(r.data->at("occurrences").get<int>()) + ' '
                           + lines.join(' ');
                   },
                   "3 group:Veyra 产品组:--[x]-- private:林小雨 / Bob Chen:--[x]-- "
                   "moment:朋友圈:[x]");
        // Three addresses, one of them unknown. total_processed counts all three, and the unknown
        // one is reported under errors instead of failing the call. The post that still shows
        // whiteboard.jpg is counted under preserved_moments.
        QTest::newRow("archive media")
            << ApiCall([](ApiService &a) {
                   return a.adminDeleteMedia({ "/media/2025/03/grafana.png",
                       "/media/2025/03/whiteboard.jpg", "/m/x.png" });
               })
            << QByteArray("POST") << api + "media/delete" << QStringList()
            << QByteArray(R"({"media_urls":["/media/2025/03/grafana.png",)"
                          R"("/media/2025/03/whiteboard.jpg","/m/x.png"]})")
            << 200
            << summaryIs(dumped,
                   R"({"total_processed":3,"archived_files":1,"hidden_db_records":3,)"
                   R"("preserved_moments":1,"retention":"归档文件保留 30 天",)"
                   R"("errors":["未找到媒体: /m/x.png"]})");
        // submitInsights sends its events under a protocol field to an endpoint outside the admin
        // prefix. The two identical e1 events yield one accepted and one duplicated. The remaining
        // two, one without an eventId and one with count 0, make up the two rejected.
        QTest::newRow("insights") << ApiCall([](ApiService &a) {
            const Json event { { "eventId", "e1" }, { "signal", "repeat_ask" }, { "count", 2 } };
            return a.submitInsights(
                { event, event, Json { { "signal", "repeat_ask" }, { "count", 1 } },
                    Json { { "eventId", "e2" }, { "signal", "repeat_ask" }, { "count", 0 } } });
        }) << QByteArray("POST") << "/veyra/api/insights"
                                  << QStringList()
                                  << QByteArray(
                                         R"({"protocol":"qlinsight/1","events":[)"
                                         R"({"eventId":"e1","signal":"repeat_ask","count":2},)"
                                         R"({"eventId":"e1","signal":"repeat_ask","count":2},)"
                                         R"({"signal":"repeat_ask","count":1},)"
                                         R"({"eventId":"e2","signal":"repeat_ask","count":0}]})")
                                  << 200
                                  << summaryIs(
                                         dumped, R"({"accepted":1,"duplicated":1,"rejected":2})");
    }

    // Runs the current chatsAndMedia_data row.
    void chatsAndMedia() { checkCallRow(server(), *m_session->api); }

    // Archives one file and follows the effect. The image search keeps only the post's copy, and
    // traces drop from 3 to 1. Stats go from 491 to 489 messages, one fewer for each of the group
    // and private messages that carried the file.
    void archivedMediaLeavesTheLists()
    {
        const ApiResponse archived
            = test::await(m_session->api->adminDeleteMedia({ "/media/2025/03/whiteboard.jpg" }));
        QCOMPARE(archived.statusCode, 200);
        const ApiResponse images
            = test::await(m_session->api->adminGetImages(0, QStringLiteral("whiteboard"), "all"));
        QCOMPARE(mediaList(images).count(QLatin1String("whiteboard")), 1); // the post keeps it
        const ApiResponse traces = test::await(
            m_session->api->adminGetImageTraces(QStringLiteral("/media/2025/03/whiteboard.jpg")));
        QCOMPARE(traces.data->at("occurrences").get<int>(), 1);
        const ApiResponse stats = test::await(m_session->api->adminGetStats());
        QCOMPARE(stats.data->at("messages").get<int>(), 489);
    }

    // An ordinary account files a report and the operator sees it. Four reports are listed (three
    // seeded plus the new one), the open-report figure rises from 2 to 3 while messages stay at
    // 491, and the new report comes last with its server-issued id.
    void aReportFromAChatReachesTheConsole()
    {
        // A second ApiService signed in as kAlice, used next to the operator session on the same
        // development server.
        ApiService alice;
        signIn(alice, kAlice, QStringLiteral("alice-desktop-51c2"));
        const QString messageId = QStringLiteral("m1011");
        const QString reason = QStringLiteral("广告");
        const ApiResponse reported = test::await(alice.reportMessage(messageId, reason));
        QCOMPARE(reported.statusCode, 200);
        // The report id is issued by the server, so the expected record below is built around it
        // with arg().
        const QString reportId = json::toQString(reported.data->at("report_id"));

        const ApiResponse reports = test::await(m_session->api->adminGetReports());
        QCOMPARE(reports.data->size(), size_t(4));
        QCOMPARE(dumped(test::await(m_session->api->adminGetStats())),
            QStringLiteral(
                R"({"users":8,"bots":2,"messages":491,"reports":3,"disabled_users":0})"));
        // back() is the newest report, since reports are listed in the order they were filed.
        QCOMPARE(QString::fromUtf8(json::dump(reports.data->back())),
            QStringLiteral(R"({"id":"%1","message_id":"m1011","reporter_id":"u1001",)"
                           R"("reason":"广告","resolved":false})")
                .arg(reportId));

        // Deleting the reported message takes it out of the chat for its members.
        const ApiResponse resolved = test::await(
            m_session->api->adminResolveReport(reportId, QStringLiteral("delete_message")));
        QCOMPARE(resolved.statusCode, 200);
        // Reads g1 as the reporting member rather than the operator, so the check covers what chat
        // members are served.
        const ApiResponse history = test::await(alice.getHistory(QStringLiteral("g1"), 200));
        for (const Json &message : *history.data)
            QVERIFY(json::toQString(message.at("id")) != messageId);
    }

    // Resolving rp_3 with ban_user disables the sender of m1005, which the refused login shows to
    // be carol. The refusal is 403, and disabled_users goes from 0 to 1. An unknown action on the
    // still-open rp_1 gets 422 with error text, distinct from the 409 for a report that is already
    // resolved.
    void banningAReportedSenderDisablesTheAccount()
    {
        QCOMPARE(test::await(m_session->api->adminResolveReport(QStringLiteral("rp_3"), "ban_user"))
                     .statusCode,
            200);
        ApiService carol;
        const Json device { { "install_id", "carol-pc" } };
        const ApiResponse refused = test::await(
            carol.login(QStringLiteral("carol"), QStringLiteral("carol-demo-pass"), true, device));
        // A disabled account is refused at login with 403, not 401.
        QCOMPARE(refused.statusCode, 403);
        QCOMPARE(
            test::await(m_session->api->adminGetStats()).data->at("disabled_users").get<int>(), 1);
        const ApiResponse bad
            = test::await(m_session->api->adminResolveReport(QStringLiteral("rp_1"), "shrug"));
        QCOMPARE(bad.statusCode, 422);
        QCOMPARE(bad.error, QStringLiteral("处理方式无效"));
    }

    void consoleIsForOperatorsOnly_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QString>("error");
        const QString text = QStringLiteral("需要管理员权限");
        const QString none = QStringLiteral("<none>");
        // Adds one row of name, call and expected error text.
        const auto row = [](const char *name, ApiCall call, const QString &error) {
            QTest::newRow(name) << call << error;
        };
        row(
            "config", [](ApiService &a) { return a.adminGetConfig(); }, text);
        row(
            "stats", [](ApiService &a) { return a.adminGetStats(); }, none);
        row(
            "reports", [](ApiService &a) { return a.adminGetReports(); }, none);
        row(
            "resolve report", [](ApiService &a) { return a.adminResolveReport("rp_1", "dismiss"); },
            text);
        row(
            "messages", [](ApiService &a) { return a.adminGetMessages(); }, none);
        row(
            "delete message", [](ApiService &a) { return a.adminDeleteMessage("m1001"); }, text);
        row(
            "users", [](ApiService &a) { return a.adminGetUsers(); }, none);
        row(
            "user detail", [](ApiService &a) { return a.adminGetUserDetail("u1002"); }, text);
        row(
            "create user", [](ApiService &a) { return a.adminCreateUser("x1", "x", "x-pass-1"); },
            text);
        row(
            "disable user", [](ApiService &a) { return a.adminDisableUser("u1002", true); }, none);
        row(
            "delete user", [](ApiService &a) { return a.adminDeleteUser("u1002"); }, text);
        row(
            "chats", [](ApiService &a) { return a.adminGetChats(0, QString()); }, text);
        row(
            "chat messages", [](ApiService &a) { return a.adminGetChatMessages("g3", {}); }, text);
        row(
            "images", [](ApiService &a) { return a.adminGetImages(0, QString(), "all"); }, text);
        row(
            "videos", [](ApiService &a) { return a.adminGetVideos(0, QString(), "all"); }, text);
        row(
            "traces", [](ApiService &a) { return a.adminGetImageTraces("/m/x.png"); }, text);
        row(
            "archive media", [](ApiService &a) { return a.adminDeleteMedia({ "/m/x.png" }); },
            text);
    }

    // Makes the row's call from a second ApiService signed in as kAlice and expects 403, no data
    // and the listed error. The operator's stats must still match the seed afterwards, so a
    // refused call that still changed state fails here.
    void consoleIsForOperatorsOnly()
    {
        QFETCH(ApiCall, call);
        QFETCH(QString, error);
        ApiService alice;
        signIn(alice, kAlice, QStringLiteral("alice-desktop-51c2"));
        const ApiResponse response = test::await(call(alice));
        QCOMPARE(response.statusCode, 403);
        QVERIFY(!response.data);
        QCOMPARE(errorOf(response), error);
        // Nothing changed: the operator still sees the seed.
        QCOMPARE(dumped(test::await(m_session->api->adminGetStats())),
            QStringLiteral(
                R"({"users":8,"bots":2,"messages":491,"reports":2,"disabled_users":0})"));
    }

    // Insights are not behind the operator check. kAlice submits one complete event, and it is
    // accepted with nothing duplicated or rejected.
    void insightsAreOpenToEveryAccount()
    {
        ApiService alice;
        signIn(alice, kAlice, QStringLiteral("alice-desktop-51c2"));
        const ApiResponse response = test::await(alice.submitInsights(
            { Json { { "eventId", "a1" }, { "signal", "abandoned" }, { "count", 1 } } }));
        QCOMPARE(dumped(response), QStringLiteral(R"({"accepted":1,"duplicated":0,"rejected":0})"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestApiAdmin)
#include "tst_api_admin.moc"
