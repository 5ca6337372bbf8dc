#include "screens/admin/admin_chat_messages_screen.h"
#include "screens/admin/admin_chats_screen.h"
#include "screens/admin/admin_values.h"

#include <QTest>

#include <limits>

using namespace veyra;

Q_DECLARE_METATYPE(veyra::Json)

class AdminValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileSize_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << Json() << "-";
        QTest::newRow("zero") << Json(0) << "-";
        QTest::newRow("negative") << Json(-5) << "-";
        QTest::newRow("1023") << Json(1023) << "1023 B";
        QTest::newRow("1024") << Json(1024) << "1.0 KB";
        QTest::newRow("1536.9 is cut") << Json(1536.9) << "1.5 KB";
        QTest::newRow("exact half rounds up") << Json(1280) << "1.3 KB";
        QTest::newRow("just under a megabyte") << Json(1048575) << "1024.0 KB";
        QTest::newRow("one megabyte") << Json(1048576) << "1.0 MB";
        QTest::newRow("5 GiB stays in MB") << Json(5LL * 1024 * 1024 * 1024) << "5120.0 MB";
        QTest::newRow("text") << Json("2048") << "2.0 KB";
        QTest::newRow("text with blanks and sign") << Json(" +2048 ") << "2.0 KB";
        QTest::newRow("text with a fraction") << Json("2048.5") << "-";
        QTest::newRow("text not a number") << Json("abc") << "-";
        QTest::newRow("infinite") << Json(std::numeric_limits<double>::infinity()) << "-";
        QTest::newRow("not a number") << Json(std::numeric_limits<double>::quiet_NaN()) << "-";
        QTest::newRow("largest size")
            << Json(std::numeric_limits<qint64>::max()) << "8796093022208.0 MB";
        QTest::newRow("boolean") << Json(true) << "-";
    }
    void fileSize()
    {
        QFETCH(Json, value);
        QFETCH(QString, shown);
        QCOMPARE(adminFileSize(value), shown);
    }

    void mediaName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("query dropped") << "/media/2024/a.jpg?sig=1"
                                       << "a.jpg";
        QTest::newRow("no folder") << "a.jpg"
                                   << "a.jpg";
        QTest::newRow("ends in a slash") << "/media/2024/?sig=1"
                                         << "/media/2024/?sig=1";
        QTest::newRow("slash in the query") << "/m/b.png?next=/x/y"
                                            << "b.png";
        QTest::newRow("empty") << ""
                               << "";
    }
    void mediaName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(adminMediaName(url), name);
    }

    void text_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << Json(0) << "0";
        QTest::newRow("false") << Json(false) << "false";
        QTest::newRow("blanks") << Json("   ") << "fallback";
        QTest::newRow("null") << Json() << "fallback";
        QTest::newRow("trimmed") << Json("  x y ") << "x y";
        QTest::newRow("float") << Json(2.5) << "2.5";
        QTest::newRow("object") << Json { { "a", 1 } } << "{a: 1}";
    }
    void text()
    {
        QFETCH(Json, value);
        QFETCH(QString, shown);
        QCOMPARE(adminText(value, QStringLiteral("fallback")), shown);
        QCOMPARE(adminText(Json { { "k", value } }, "k", QStringLiteral("fallback")), shown);
    }

    void textOfAMissingMemberIsTheFallback()
    {
        QCOMPARE(adminText(Json::object(), "k", QStringLiteral("f")), QStringLiteral("f"));
        QCOMPARE(adminText(Json::array(), "k", QStringLiteral("f")), QStringLiteral("f"));
    }

    void listsAndObjects()
    {
        QVERIFY(adminMapList(Json { { "a", 1 } }).isEmpty());
        QVERIFY(adminMapList(Json("text")).isEmpty());
        QVERIFY(adminMapList(Json()).isEmpty());
        const QList<Json> list = adminMapList(Json::array({ Json { { "a", 1 } }, 5, "x" }));
        QCOMPARE(list.size(), 3);
        QVERIFY(list[0] == (Json { { "a", 1 } }));
        QVERIFY(list[1] == Json::object());
        QVERIFY(list[2] == Json::object());
        QVERIFY(adminMap(Json::array({ 1 })) == Json::object());
        QVERIFY(adminMap(Json { { "b", 2 } }) == (Json { { "b", 2 } }));
    }

    void configValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text unquoted") << "name" << Json("Veyra") << "Veyra";
        QTest::newRow("integer") << "limit" << Json(30) << "30";
        QTest::newRow("float") << "ratio" << Json(0.5) << "0.5";
        QTest::newRow("boolean") << "open" << Json(true) << "true";
        QTest::newRow("null") << "empty" << Json() << "null";
        QTest::newRow("object") << "nested" << Json { { "a", 1 } } << "{a: 1}";
        QTest::newRow("list") << "hosts" << Json::array({ "x", "y" }) << "[x, y]";
        QTest::newRow("deep") << "deep"
                              << Json { { "a", Json::array({ 1, Json { { "b", "c" } } }) } }
                              << "{a: [1, {b: c}]}";
        QTest::newRow("password masked") << "smtp_password" << Json("hunter2") << "••••••";
        QTest::newRow("camel-case key masked") << "apiKey" << Json("k-123") << "••••••";
        QTest::newRow("token masked") << "ACCESS_TOKEN" << Json(42) << "••••••";
        QTest::newRow("secret object masked") << "jwt-secret" << Json { { "a", 1 } } << "••••••";
        QTest::newRow("nested secret masked")
            << "database" << Json { { "host", "db" }, { "password", "pw" } }
            << "{host: db, password: ••••••}";
        QTest::newRow("keyword is not a key") << "keywords" << Json("a") << "a";
        QTest::newRow("monkey is not a key") << "monkey_mode" << Json("on") << "on";
    }
    void configValues()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(QString, shown);
        QCOMPARE(adminConfigText(key, value), shown);
    }

    void chatCards_data()
    {
        QTest::addColumn<Json>("chat");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("preview");
        QTest::newRow("group") << Json { { "id", "g1" }, { "type", "group" }, { "name", "Team" },
            { "member_count", 5 }, { "last_message_time", "2024-05-01T10:00:00Z" },
            { "last_message_preview", "hi" } }
                               << "Team"
                               << "群聊 · 成员 5 人 · 2024-05-01T10:00:00Z"
                               << "hi";
        QTest::newRow("bare") << Json { { "id", "p1" } } << "未命名聊天"
                              << "私聊 · 成员 0 人"
                              << "暂无消息";
        QTest::newRow("unknown type is private")
            << Json { { "type", "channel" }, { "name", "  " }, { "member_count", "7" } }
            << "未命名聊天"
            << "私聊 · 成员 7 人"
            << "暂无消息";
    }
    void chatCards()
    {
        QFETCH(Json, chat);
        QFETCH(QString, title);
        QFETCH(QString, kind);
        QFETCH(QString, preview);
        const ConsoleRow row = AdminChatsScreen::_buildChatCard(chat, 0);
        QCOMPARE(row.title, title);
        QCOMPARE(row.lines.value(0).spans.value(0).text, kind);
        QCOMPARE(row.lines.value(1).spans.value(0).text, preview);
    }

    void messageCards_data()
    {
        QTest::addColumn<Json>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("text") << Json { { "id", "m1" }, { "sender_name", "Ann" },
            { "content", "hello" }, { "created_at", "T1" }, { "file_size", 2048 } }
                              << "hello"
                              << "Ann · T1 · 2.0 KB";
        QTest::newRow("picture by name") << Json { { "content_type", "image" },
            { "media_url", "/m/a.jpg?s=1" }, { "file_size", 0 } }
                                         << "[image] a.jpg"
                                         << "系统 · ";
        QTest::newRow("picture without media") << Json { { "content_type", "image" } } << "[image]"
                                               << "系统 · ";
    }
    void messageCards()
    {
        QFETCH(Json, message);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const ConsoleRow row = AdminChatMessagesScreen::_buildMessageCard(message, 0);
        QCOMPARE(row.title, title);
        QCOMPARE(row.lines.value(0).spans.value(0).text, subtitle);
    }

    void messageIcons()
    {
        QCOMPARE(AdminChatMessagesScreen::_iconFor("image"), KitIcon::Picture);
        QCOMPARE(AdminChatMessagesScreen::_iconFor("video"), KitIcon::VideoCamera);
        QCOMPARE(AdminChatMessagesScreen::_iconFor("voice"), KitIcon::Microphone);
        QCOMPARE(AdminChatMessagesScreen::_iconFor("audio"), KitIcon::Microphone);
        QCOMPARE(AdminChatMessagesScreen::_iconFor("file"), KitIcon::File);
        QCOMPARE(AdminChatMessagesScreen::_iconFor("card"), KitIcon::ChatBubble);
    }
};

QTEST_GUILESS_MAIN(AdminValuesTest)
#include "tst_admin_values.moc"
