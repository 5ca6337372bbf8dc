#include "api_call_table.h"
#include "models/message_model.h"
#include "models/user_model.h"

#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

QString dumped(const ApiResponse &r)
{
    return r.data ? QString::fromUtf8(json::dump(*r.data)) : errorOf(r);
}

// The values of one key of each object of a list answer, joined.
AnswerSummary column(const char *key)
{
    return [key](const ApiResponse &r) {
        QStringList values;
        for (const Json &item : *r.data)
            values.append(item.at(key).is_string() ? json::toQString(item.at(key))
                                                   : QString::fromUtf8(json::dump(item.at(key))));
        return values.join(' ');
    };
}

QString mediaList(const ApiResponse &r)
{
    QStringList lines;
    for (const Json &item : *r.data)
        lines.append(json::toQString(item.at("category")) + ':'
            + json::toQString(item.at("media_url")).section('/', -1) + ':'
            + json::toQString(item.at("sender_name")));
    return lines.join(' ');
}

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

class TestApiAdmin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<ApiService> m_api; // the operator

    devserver::DevServer &server() { return m_fixture->server(); }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<DevServerFixture>();
        m_api = std::make_unique<ApiService>();
        signIn(*m_api, kAdmin, QStringLiteral("console-pc"));
    }

    void cleanup()
    {
        m_api.reset();
        m_fixture.reset();
    }

    void overview_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/admin/");
        QTest::newRow("config")
            << ApiCall([](ApiService &a) { return a.adminGetConfig(); }) << QByteArray("GET")
            << api + "config" << QStringList() << QByteArray() << 200
            << AnswerSummary([](const ApiResponse &r) {
                   QStringList keys;
                   for (const auto &[key, value] : r.data->items())
                       keys.append(QString::fromStdString(key));
                   return keys.join(',');
               })
            << "server_name,environment,registration_open,max_upload_mb,media_retention_days,"
               "push_heartbeat_seconds";
        QTest::newRow("stats")
            << ApiCall([](ApiService &a) { return a.adminGetStats(); }) << QByteArray("GET")
            << api + "stats" << QStringList() << QByteArray() << 200 << AnswerSummary(dumped)
            << R"({"users":4,"bots":2,"messages":15,"reports":2,"disabled_users":0})";
        QTest::newRow("reports") << ApiCall([](ApiService &a) { return a.adminGetReports(); })
                                 << QByteArray("GET") << api + "reports" << QStringList()
                                 << QByteArray() << 200 << AnswerSummary([](const ApiResponse &r) {
                                        QStringList lines;
                                        for (const Json &item : *r.data)
                                            lines.append(json::toQString(item.at("id")) + ':'
                                                + json::toQString(item.at("message_id")) + ':'
                                                + (item.at("resolved").get<bool>() ? "resolved"
                                                                                   : "open"));
                                        return lines.join(' ');
                                    })
                                 << "rp_1:m1009:open rp_2:m1014:resolved rp_3:m1005:open";
        QTest::newRow("resolve a report by deleting the message")
            << ApiCall([](ApiService &a) {
                   return a.adminResolveReport(
                       QStringLiteral("rp_1"), QStringLiteral("delete_message"));
               })
            << QByteArray("POST") << api + "reports/rp_1/resolve" << QStringList()
            << QByteArray(R"({"action":"delete_message"})") << 200 << AnswerSummary(dumped)
            << R"({"id":"rp_1","message_id":"m1009","reporter_id":"u1003","reason":"重复发送的图片","resolved":true})";
        QTest::newRow("a resolved report") << ApiCall([](ApiService &a) {
            return a.adminResolveReport(QStringLiteral("rp_2"), QStringLiteral("dismiss"));
        }) << QByteArray("POST") << api + "reports/rp_2/resolve"
                                           << QStringList() << QByteArray(R"({"action":"dismiss"})")
                                           << 409 << AnswerSummary(dumped) << "该举报已处理";
        QTest::newRow("messages, newest first")
            << ApiCall([](ApiService &a) { return a.adminGetMessages(); }) << QByteArray("GET")
            << api + "messages" << QStringList() << QByteArray() << 200
            << AnswerSummary([](const ApiResponse &r) {
                   QStringList ids;
                   for (const Json &item : *r.data)
                       ids.append(MessageModel::fromJson(item).id);
                   return QString::number(ids.size()) + ' ' + ids.first() + ' ' + ids.last() + ' '
                       + MessageModel::fromJson(r.data->at(0)).senderNickname.value_or("");
               })
            << "15 m1015 m1001 Bob Chen";
        QTest::newRow("delete a message")
            << ApiCall([](ApiService &a) { return a.adminDeleteMessage(QStringLiteral("m1001")); })
            << QByteArray("DELETE") << api + "messages/m1001" << QStringList() << QByteArray()
            << 200 << AnswerSummary(dumped) << R"({"id":"m1001"})";
        QTest::newRow("delete an unknown message")
            << ApiCall([](ApiService &a) { return a.adminDeleteMessage(QStringLiteral("m0")); })
            << QByteArray("DELETE") << api + "messages/m0" << QStringList() << QByteArray() << 404
            << AnswerSummary(dumped) << "消息不存在";
    }

    void overview() { checkCallRow(server(), *m_api); }

    void users_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/admin/users");
        QTest::newRow("list") << ApiCall([](ApiService &a) { return a.adminGetUsers(); })
                              << QByteArray("GET") << api << QStringList() << QByteArray() << 200
                              << AnswerSummary([](const ApiResponse &r) {
                                     QStringList lines;
                                     for (const Json &item : *r.data) {
                                         const UserModel user = UserModel::fromJson(item);
                                         lines.append(
                                             user.loginId + (user.isSuperAdmin() ? "*" : ""));
                                     }
                                     return lines.join(' ');
                                 })
                              << "admin* alice bob carol";
        QTest::newRow("detail")
            << ApiCall([](ApiService &a) { return a.adminGetUserDetail(QStringLiteral("u1002")); })
            << QByteArray("GET") << api + "/u1002" << QStringList() << QByteArray() << 200
            << AnswerSummary(dumped)
            << R"({"id":"u1002","login_id":"bob","nickname":"Bob Chen","role":"user",)"
               R"("is_disabled":false,"created_at":"2025-01-09T14:12:00Z"})";
        QTest::newRow("detail of an unknown account")
            << ApiCall([](ApiService &a) { return a.adminGetUserDetail(QStringLiteral("u9")); })
            << QByteArray("GET") << api + "/u9" << QStringList() << QByteArray() << 404
            << AnswerSummary(dumped) << "用户不存在";
        QTest::newRow("create without nickname")
            << ApiCall([](ApiService &a) {
                   return a.adminCreateUser(
                       QStringLiteral("dave"), std::nullopt, QStringLiteral("dave-pass-1"));
               })
            << QByteArray("POST") << api << QStringList()
            << QByteArray(R"({"login_id":"dave","password":"dave-pass-1"})") << 200
            << AnswerSummary([](const ApiResponse &r) {
                   return json::toQString(r.data->at("login_id")) + ' '
                       + json::toQString(r.data->at("nickname"));
               })
            << "dave dave";
        QTest::newRow("create with nickname")
            << ApiCall([](ApiService &a) {
                   return a.adminCreateUser(
                       QStringLiteral("erin"), QStringLiteral("Erin"), QStringLiteral("erin-pass"));
               })
            << QByteArray("POST") << api << QStringList()
            << QByteArray(R"({"login_id":"erin","password":"erin-pass","nickname":"Erin"})") << 200
            << AnswerSummary(
                   [](const ApiResponse &r) { return json::toQString(r.data->at("nickname")); })
            << "Erin";
        QTest::newRow("create a taken login id")
            << ApiCall([](ApiService &a) {
                   return a.adminCreateUser(
                       QStringLiteral("alice"), QString(), QStringLiteral("whatever-1"));
               })
            << QByteArray("POST") << api << QStringList()
            << QByteArray(R"({"login_id":"alice","password":"whatever-1"})") << 409
            << AnswerSummary(dumped) << "该账号已被注册";
        QTest::newRow("disable") << ApiCall([](ApiService &a) {
            return a.adminDisableUser(QStringLiteral("u1003"), true);
        }) << QByteArray("POST") << api + "/u1003/disable"
                                 << QStringList() << QByteArray(R"({"disabled":true})") << 200
                                 << AnswerSummary([](const ApiResponse &r) {
                                        return QString::fromUtf8(
                                            json::dump(r.data->at("is_disabled")));
                                    })
                                 << "true";
        QTest::newRow("disabling an unknown account has no error text")
            << ApiCall([](ApiService &a) { return a.adminDisableUser(QStringLiteral("u9"), true); })
            << QByteArray("POST") << api + "/u9/disable" << QStringList()
            << QByteArray(R"({"disabled":true})") << 404 << AnswerSummary(dumped) << "<none>";
        QTest::newRow("delete") << ApiCall([](ApiService &a) {
            return a.adminDeleteUser(QStringLiteral("u1003"));
        }) << QByteArray("DELETE")
                                << api + "/u1003" << QStringList() << QByteArray() << 200
                                << AnswerSummary(dumped) << R"({"id":"u1003"})";
        QTest::newRow("delete oneself")
            << ApiCall([](ApiService &a) { return a.adminDeleteUser(QStringLiteral("u1000")); })
            << QByteArray("DELETE") << api + "/u1000" << QStringList() << QByteArray() << 400
            << AnswerSummary(dumped) << "不能删除自己的账号";
    }

    void users() { checkCallRow(server(), *m_api); }

    void chatsAndMedia_data()
    {
        addCallColumns();
        const QString api = QStringLiteral("/veyra/api/admin/");
        QTest::newRow("chats without search")
            << ApiCall([](ApiService &a) { return a.adminGetChats(0, QString()); })
            << QByteArray("GET") << api + "chats" << QStringList({ "limit=30", "offset=0" })
            << QByteArray() << 200 << AnswerSummary([](const ApiResponse &r) {
                   QStringList lines;
                   for (const Json &item : *r.data)
                       lines.append(json::toQString(item.at("id")) + '('
                           + json::toQString(item.at("type")) + ','
                           + json::toQString(item.at("name")) + ','
                           + QString::number(item.at("member_count").get<int>()) + ','
                           + json::toQString(item.at("last_message_preview")) + ')');
                   return lines.join(' ');
               })
            << "g_ops(group,运维值班,2,[图片]) g_team(group,产品小组,3,演示录屏看过了，流程没问题) "
               "p_u1001_u1003(private,林小雨 / 王可欣,2,[图片]) "
               "p_u1001_u1002(private,林小雨 / Bob Chen,2,这张白板照片很清楚)";
        QTest::newRow("chats found by name")
            << ApiCall([](ApiService &a) { return a.adminGetChats(0, QStringLiteral("产品")); })
            << QByteArray("GET") << api + "chats"
            << QStringList({ "q=产品", "limit=30", "offset=0" }) << QByteArray() << 200
            << column("id") << "g_team";
        QTest::newRow("chats past the end")
            << ApiCall([](ApiService &a) { return a.adminGetChats(30, QString()); })
            << QByteArray("GET") << api + "chats" << QStringList({ "limit=30", "offset=30" })
            << QByteArray() << 200 << column("id") << "";
        QTest::newRow("chat messages of a fresh list")
            << ApiCall([](ApiService &a) {
                   return a.adminGetChatMessages(QStringLiteral("g_team"), std::nullopt);
               })
            << QByteArray("GET") << api + "chats/g_team/messages" << QStringList({ "limit=50" })
            << QByteArray() << 200 << AnswerSummary(chatMessages)
            << "林小雨/text/10:32 Bob Chen/video/10:30 林小雨/text/10:06 Bob Chen/image/10:05 "
               "王可欣/file/10:00 王可欣/text/10:00";
        QTest::newRow("chat messages before a cursor")
            << ApiCall([](ApiService &a) {
                   return a.adminGetChatMessages(
                       QStringLiteral("g_team"), QStringLiteral("2025-03-02T10:06:00Z"));
               })
            << QByteArray("GET") << api + "chats/g_team/messages"
            << QStringList({ "limit=50", "before=2025-03-02T10:06:00Z" }) << QByteArray() << 200
            << AnswerSummary(chatMessages)
            << "Bob Chen/image/10:05 王可欣/file/10:00 王可欣/text/10:00";
        QTest::newRow("a chat id with a slash is one encoded segment; an empty cursor is not sent")
            << ApiCall([](ApiService &a) {
                   return a.adminGetChatMessages(QStringLiteral("g/x"), QString());
               })
            << QByteArray("GET") << api + "chats/g%2Fx/messages" << QStringList({ "limit=50" })
            << QByteArray() << 404 << AnswerSummary(dumped) << "会话不存在";
        QTest::newRow("all images")
            << ApiCall([](ApiService &a) { return a.adminGetImages(0, QString(), "all"); })
            << QByteArray("GET") << api + "images"
            << QStringList({ "type=all", "limit=20", "offset=0" }) << QByteArray() << 200
            << AnswerSummary(mediaList)
            << "group:grafana.png:Bob Chen moments:whiteboard.jpg:Bob Chen "
               "group:whiteboard.jpg:Bob Chen private:trail-map.png:林小雨 "
               "private:whiteboard.jpg:Bob Chen moments:sakura-1.jpg:林小雨 "
               "moments:sakura-2.jpg:林小雨";
        QTest::newRow("private images found by sender")
            << ApiCall([](ApiService &a) {
                   return a.adminGetImages(0, QStringLiteral("林"), "private");
               })
            << QByteArray("GET") << api + "images"
            << QStringList({ "q=林", "type=private", "limit=20", "offset=0" }) << QByteArray()
            << 200 << AnswerSummary(mediaList) << "private:trail-map.png:林小雨";
        QTest::newRow("videos with everything")
            << ApiCall([](ApiService &a) {
                   return a.adminGetVideos(40, QStringLiteral("录"), QStringLiteral("group"));
               })
            << QByteArray("GET") << api + "videos"
            << QStringList({ "q=录", "type=group", "limit=20", "offset=40" }) << QByteArray() << 200
            << AnswerSummary(mediaList) << "";
        QTest::newRow("all videos")
            << ApiCall([](ApiService &a) { return a.adminGetVideos(0, QString(), "all"); })
            << QByteArray("GET") << api + "videos"
            << QStringList({ "type=all", "limit=20", "offset=0" }) << QByteArray() << 200
            << AnswerSummary(mediaList) << "moments:hike.mp4:林小雨 group:demo-run.mp4:Bob Chen";
        QTest::newRow("traces of a picture")
            << ApiCall([](ApiService &a) {
                   return a.adminGetImageTraces(QStringLiteral("/media/2025/03/whiteboard.jpg"));
               })
            << QByteArray("GET") << api + "images/traces"
            << QStringList({ "media_url=/media/2025/03/whiteboard.jpg" }) << QByteArray() << 200
            << AnswerSummary([](const ApiResponse &r) {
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
               })
            << "3 private:林小雨 / Bob Chen:--[x]- group:产品小组:--[x]-- moments:朋友圈:[x]";
        QTest::newRow("archive media")
            << ApiCall([](ApiService &a) {
                   return a.adminDeleteMedia({ "/media/2025/03/grafana.png",
                       "/media/2025/03/whiteboard.jpg", "/m/x.png" });
               })
            << QByteArray("POST") << api + "media/delete" << QStringList()
            << QByteArray(R"({"media_urls":["/media/2025/03/grafana.png",)"
                          R"("/media/2025/03/whiteboard.jpg","/m/x.png"]})")
            << 200 << AnswerSummary(dumped)
            << R"({"total_processed":3,"archived_files":1,"hidden_db_records":3,)"
               R"("preserved_moments":1,"retention":"归档文件保留 30 天",)"
               R"("errors":["未找到媒体: /m/x.png"]})";
        QTest::newRow("insights")
            << ApiCall([](ApiService &a) {
                   return a.submitInsights({ Json { { "id", "e1" }, { "name", "app_start" } },
                       Json { { "id", "e1" }, { "name", "app_start" } },
                       Json { { "name", "no_id" } } });
               })
            << QByteArray("POST") << "/veyra/api/insights" << QStringList()
            << QByteArray(R"({"protocol":"qlinsight/1","events":[{"id":"e1","name":"app_start"},)"
                          R"({"id":"e1","name":"app_start"},{"name":"no_id"}]})")
            << 200 << AnswerSummary(dumped) << R"({"accepted":1,"duplicated":1,"rejected":1})";
    }

    void chatsAndMedia() { checkCallRow(server(), *m_api); }

    void archivedMediaLeavesTheLists()
    {
        const ApiResponse archived
            = test::await(m_api->adminDeleteMedia({ "/media/2025/03/whiteboard.jpg" }));
        QCOMPARE(archived.statusCode, 200);
        const ApiResponse images = test::await(m_api->adminGetImages(0, QString(), "all"));
        QCOMPARE(mediaList(images).count(QLatin1String("whiteboard")), 1); // the post keeps it
        const ApiResponse traces = test::await(
            m_api->adminGetImageTraces(QStringLiteral("/media/2025/03/whiteboard.jpg")));
        QCOMPARE(traces.data->at("occurrences").get<int>(), 1);
        const ApiResponse stats = test::await(m_api->adminGetStats());
        QCOMPARE(stats.data->at("messages").get<int>(), 13);
    }

    void banningAReportedSenderDisablesTheAccount()
    {
        QCOMPARE(
            test::await(m_api->adminResolveReport(QStringLiteral("rp_3"), "ban_user")).statusCode,
            200);
        ApiService carol;
        const Json device { { "install_id", "carol-pc" } };
        const ApiResponse refused = test::await(
            carol.login(QStringLiteral("carol"), QStringLiteral("carol-demo-pass"), true, device));
        QCOMPARE(refused.statusCode, 403);
        QCOMPARE(test::await(m_api->adminGetStats()).data->at("disabled_users").get<int>(), 1);
        const ApiResponse bad
            = test::await(m_api->adminResolveReport(QStringLiteral("rp_1"), "shrug"));
        QCOMPARE(bad.statusCode, 422);
        QCOMPARE(bad.error, QStringLiteral("处理方式无效"));
    }

    void consoleIsForOperatorsOnly_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QString>("error");
        const QString text = QStringLiteral("需要管理员权限");
        const QString none = QStringLiteral("<none>");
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
            "chat messages", [](ApiService &a) { return a.adminGetChatMessages("g_team", {}); },
            text);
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
        QCOMPARE(dumped(test::await(m_api->adminGetStats())),
            QStringLiteral(R"({"users":4,"bots":2,"messages":15,"reports":2,"disabled_users":0})"));
    }

    void insightsAreOpenToEveryAccount()
    {
        ApiService alice;
        signIn(alice, kAlice, QStringLiteral("alice-desktop-51c2"));
        const ApiResponse response
            = test::await(alice.submitInsights({ Json { { "id", "a1" }, { "name", "open" } } }));
        QCOMPARE(dumped(response), QStringLiteral(R"({"accepted":1,"duplicated":0,"rejected":0})"));
    }
};

QTEST_GUILESS_MAIN(TestApiAdmin)
#include "tst_api_admin.moc"
