/*
 * Checks the pure helpers behind the admin console screens: turning loose JSON into display text
 * (file sizes, media names, config values with secret masking), building ConsoleRow cards for
 * chats, messages, media, archives and traces, parsing archive input, and checking and serializing
 * insight events. Most checks come in pairs: a `_data` method adds typed columns and named rows,
 * and the method of the same name reads them with QFETCH or QTEST, so QTest runs it once per row.
 * The row-model test also checks that ConsoleRowModel cuts long text whichever way a row enters
 * it. Tests share no state; each builds its own inputs.
 */
#include "screens/admin/admin_chat_messages_screen.h"
#include "screens/admin/admin_chats_screen.h"
#include "screens/admin/admin_insights_screen.h"
#include "screens/admin/admin_media_delete_screen.h"
#include "screens/admin/admin_media_screen.h"
#include "screens/admin/admin_media_traces_screen.h"
#include "screens/admin/admin_rules.h"
#include "screens/admin/admin_values.h"
#include "screens/admin/console_row.h"
#include "support/suite.h"
#include "utils/text_cut.h"

#include <QTest>

#include <limits>

using namespace veyra;

// Lets QTest keep Json in data columns through QVariant; without it `addColumn<Json>` cannot
// compile.
Q_DECLARE_METATYPE(veyra::Json)

class AdminValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileSize_data()
    {
        // The size must be a positive finite number or integer text; anything else, including
        // booleans, shows "-". Bytes stay as "B" below 1024, KB runs up to 1048575, and from
        // 1048576 everything is MB, with no larger unit.
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << Json() << "-";
        QTest::newRow("zero") << Json(0) << "-";
        QTest::newRow("negative") << Json(-5) << "-";
        QTest::newRow("1023") << Json(1023) << "1023 B";
        QTest::newRow("1024") << Json(1024) << "1.0 KB";
        // 1536.9 / 1024 is about 1.5009, so it shows as 1.5 whether the fraction is dropped first
        // or not.
        QTest::newRow("1536.9 is cut") << Json(1536.9) << "1.5 KB";
        // 1280 / 1024 is exactly 1.25, and it shows 1.3, so an exact half rounds up rather than to
        // even.
        QTest::newRow("exact half rounds up") << Json(1280) << "1.3 KB";
        // The unit is chosen from the raw byte count, so 1048575 stays in KB even though 1023.999
        // rounds up to "1024.0".
        QTest::newRow("just under a megabyte") << Json(1048575) << "1024.0 KB";
        QTest::newRow("one megabyte") << Json(1048576) << "1.0 MB";
        QTest::newRow("5 GiB stays in MB") << Json(5LL * 1024 * 1024 * 1024) << "5120.0 MB";
        QTest::newRow("text") << Json("2048") << "2.0 KB";
        // Leading and trailing blanks and a plus sign are accepted in text, but text with a
        // fraction is refused even though the numeric 1536.9 is accepted.
        QTest::newRow("text with blanks and sign") << Json(" +2048 ") << "2.0 KB";
        QTest::newRow("text with a fraction") << Json("2048.5") << "-";
        QTest::newRow("text not a number") << Json("abc") << "-";
        QTest::newRow("infinite") << Json(std::numeric_limits<double>::infinity()) << "-";
        QTest::newRow("not a number") << Json(std::numeric_limits<double>::quiet_NaN()) << "-";
        QTest::newRow("largest size")
            << Json(std::numeric_limits<qint64>::max()) << "8796093022208.0 MB";
        QTest::newRow("boolean") << Json(true) << "-";
    }
    // What users wrote reaches the console's list cut, however it comes into the model.
    void consoleRowsAreCutAsTheModelTakesThem_data()
    {
        // Names which ConsoleRowModel entry point takes the row: setRows, append, prepend, or
        // upsert.
        QTest::addColumn<QString>("way");
        QTest::newRow("set") << "set";
        QTest::newRow("appended") << "append";
        QTest::newRow("prepended") << "prepend";
        QTest::newRow("changed in place") << "upsert";
    }
    void consoleRowsAreCutAsTheModelTakesThem()
    {
        QFETCH(QString, way);
        ConsoleRow row;
        row.key = QStringLiteral("u1");
        // 100000 CJK characters, each one UTF-16 unit, lie far beyond the one-line limit. The same
        // text goes into the title, the tag and a span, so every field the model cuts gets
        // checked.
        row.title = QStringLiteral("名").repeated(100000);
        row.tag = row.title;
        row.lines = { ConsoleLine { { ConsoleSpan { row.title } } } };
        ConsoleRowModel model;
        if (way == QLatin1String("set"))
            model.setRows({ row });
        else if (way == QLatin1String("append"))
            model.append({ row });
        else if (way == QLatin1String("prepend"))
            model.prepend({ row });
        else
            model.upsert(row);
        // The cut must not split or drop the row; exactly one row is kept.
        QCOMPARE(model.rows().size(), 1);
        const ConsoleRow &kept = model.rowAt(0);
        // Each with the marker of its cut.
        QVERIFY(kept.title.size() <= kOneLineLimit + 1);
        QVERIFY(kept.tag.size() <= kOneLineLimit + 1);
        QVERIFY(kept.lines.constFirst().spans.constFirst().text.size() <= kOneLineLimit + 1);
    }

    void fileSize()
    {
        QFETCH(Json, value);
        QFETCH(QString, shown);
        // The result must match the shown text exactly, including the unit and one decimal.
        QCOMPARE(adminFileSize(value), shown);
    }

    void mediaName_data()
    {
        // The name is the last path segment after the query is dropped. If nothing follows the
        // last slash, the whole input comes back unchanged, query included.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("query dropped") << "/media/2024/a.jpg?sig=1"
                                       << "a.jpg";
        QTest::newRow("no folder") << "a.jpg"
                                   << "a.jpg";
        QTest::newRow("ends in a slash") << "/media/2024/?sig=1"
                                         << "/media/2024/?sig=1";
        // The query is removed before the last slash is searched for, so "/x/y" after "?" does not
        // become the name.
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
        // adminText trims strings. Blank strings and null give the fallback, but 0 and false print
        // as values. Objects print in brace form with unquoted keys.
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
        // The member overload reads key "k" and must give the same result as the plain value form.
        QCOMPARE(adminText(Json { { "k", value } }, "k", QStringLiteral("fallback")), shown);
    }

    void textOfAMissingMemberIsTheFallback()
    {
        QCOMPARE(adminText(Json::object(), "k", QStringLiteral("f")), QStringLiteral("f"));
        // A missing member, or a container that is not an object, gives the fallback instead of
        // throwing.
        QCOMPARE(adminText(Json::array(), "k", QStringLiteral("f")), QStringLiteral("f"));
    }

    void listsAndObjects()
    {
        // adminMapList returns an empty list for any non-array.
        QVERIFY(adminMapList(Json { { "a", 1 } }).isEmpty());
        QVERIFY(adminMapList(Json("text")).isEmpty());
        QVERIFY(adminMapList(Json()).isEmpty());
        // For an array, every element keeps its slot; non-objects become empty objects, so three
        // elements in give three entries out with the same indexes.
        const QList<Json> list = adminMapList(Json::array({ Json { { "a", 1 } }, 5, "x" }));
        QCOMPARE(list.size(), 3);
        QVERIFY(list[0] == (Json { { "a", 1 } }));
        QVERIFY(list[1] == Json::object());
        QVERIFY(list[2] == Json::object());
        // adminMap passes an object through unchanged and turns anything else into an empty
        // object.
        QVERIFY(adminMap(Json::array({ 1 })) == Json::object());
        QVERIFY(adminMap(Json { { "b", 2 } }) == (Json { { "b", 2 } }));
    }

    void configValues_data()
    {
        // Unlike adminText, a config value shows null as "null", and strings print without quotes.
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
        // Values under keys with a password, key, token or secret word are replaced by six bullets
        // whatever their length or type, numbers and objects included. Matching ignores case and
        // accepts snake, kebab and camel case.
        QTest::newRow("password masked") << "smtp_password" << Json("hunter2") << "••••••";
        QTest::newRow("camel-case key masked") << "apiKey" << Json("k-123") << "••••••";
        QTest::newRow("token masked") << "ACCESS_TOKEN" << Json(42) << "••••••";
        QTest::newRow("secret object masked") << "jwt-secret" << Json { { "a", 1 } } << "••••••";
        // Masking also applies to members inside objects, so only the secret member of the nested
        // object is hidden.
        QTest::newRow("nested secret masked")
            << "database" << Json { { "host", "db" }, { "password", "pw" } }
            << "{host: db, password: ••••••}";
        // "keywords" and "monkey_mode" only contain "key" inside a longer word, so they are shown;
        // the match needs a whole word part.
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
        // Cards use these fallbacks: "未命名聊天" for a blank or missing name, "暂无消息" for no preview,
        // and 0 members. Any type other than "group" is labeled private.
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
        // The member count is read from numeric text ("7") as well as from numbers; the name "  "
        // counts as blank.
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
        // The second argument 0 is the row index. `value()` returns an empty default instead of
        // asserting when a line or span is missing.
        const ConsoleRow row = adminChatRow(chat, 0);
        QCOMPARE(row.title, title);
        QCOMPARE(row.lines.value(0).spans.value(0).text, kind);
        QCOMPARE(row.lines.value(1).spans.value(0).text, preview);
    }

    void messageCards_data()
    {
        // The subtitle joins sender, time and size with " · ". The sender defaults to "系统". The
        // time part is always present, even when empty, and the size is dropped when it would show
        // "-".
        QTest::addColumn<Json>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("text") << Json { { "id", "m1" }, { "sender_name", "Ann" },
            { "content", "hello" }, { "created_at", "T1" }, { "file_size", 2048 } }
                              << "hello"
                              << "Ann · T1 · 2.0 KB";
        // With no content, the title is "[type]", followed by the media name when a media URL
        // exists.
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
        const ConsoleRow row = adminMessageRow(message, 0);
        QCOMPARE(row.title, title);
        QCOMPARE(row.lines.value(0).spans.value(0).text, subtitle);
    }

    void messageIcons()
    {
        // "voice" and "audio" share the microphone icon, and an unknown type such as "card" falls
        // back to the chat bubble.
        QCOMPARE(adminMessageIcon("image"), KitIcon::Picture);
        QCOMPARE(adminMessageIcon("video"), KitIcon::VideoCamera);
        QCOMPARE(adminMessageIcon("voice"), KitIcon::Microphone);
        QCOMPARE(adminMessageIcon("audio"), KitIcon::Microphone);
        QCOMPARE(adminMessageIcon("file"), KitIcon::File);
        QCOMPARE(adminMessageIcon("card"), KitIcon::ChatBubble);
    }
    void mediaCards_data()
    {
        // The subtitle is category label, sender, time, then the size only when it is valid. The
        // trace action "溯源" appears only when a media URL exists and the category is not moments.
        // The archive action "归档" is always last.
        QTest::addColumn<Json>("item");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("picture") << Json { { "media_url", "/m/2025/a.jpg?sig=1" },
            { "sender_name", "Ann" }, { "category", "private" }, { "created_at", "2025-03-01" },
            { "file_size", 2048 } }
                                 << false << "a.jpg"
                                 << "私聊 · Ann · 2025-03-01 · 2.0 KB"
                                 << QStringList { "溯源", "归档" };
        QTest::newRow("post video, no size") << Json { { "media_url", "/m/v.mp4" },
            { "category", "moments" }, { "created_at", "t" }, { "file_size", 0 } }
                                             << true << "v.mp4"
                                             << "Floatly · 系统 · t" << QStringList { "归档" };
        QTest::newRow("group, unknown size text")
            << Json { { "media_url", "/m/b.png" }, { "category", "group" }, { "file_size", "x" } }
            << false << "b.png"
            << "群聊 · 系统 · " << QStringList { "溯源", "归档" };
        // An unknown category is shown as given, while an empty one shows "-".
        QTest::newRow("unknown category shown as is")
            << Json { { "media_url", "/m/c.png" }, { "category", "channel" }, { "file_size", -3 } }
            << false << "c.png"
            << "channel · 系统 · " << QStringList { "溯源", "归档" };
        QTest::newRow("no address: no trace, archive disabled")
            << Json { { "category", "" } } << false << "-"
            << "- · 系统 · " << QStringList { "归档" };
        // A non-object item still yields a full card built from the fallbacks.
        QTest::newRow("not an object") << Json(5) << false << "-"
                                       << "- · 系统 · " << QStringList { "归档" };
    }
    void mediaCards()
    {
        QFETCH(Json, item);
        QFETCH(bool, video);
        // The arguments after the item are the row index, the video flag and the busy flag; busy
        // is false here.
        const ConsoleRow row = adminMediaRow(item, 0, video, false);
        // QTEST compares against the current row's named column without a separate QFETCH.
        QTEST(row.title, "title");
        QCOMPARE(row.lines.size(), 1);
        QTEST(row.lines.first().spans.first().text, "subtitle");
        QStringList actions;
        for (const ConsoleAction &action : row.actions)
            actions << action.text;
        QTEST(actions, "actions");
        // The archive button can only be used when there is an address to archive.
        QCOMPARE(row.actions.last().enabled, item.is_object() && item.contains("media_url"));
        // The icon depends only on the video flag, not on the file's extension.
        QCOMPARE(row.icon, video ? KitIcon::VideoCamera : KitIcon::Picture);
    }

    void anItemBeingArchivedIsBusy()
    {
        // Busy is true, so the archive action shows "处理中" and is disabled even though a media URL
        // exists.
        const ConsoleRow row = adminMediaRow(Json { { "media_url", "/m/a.jpg" } }, 0, false, true);
        QCOMPARE(row.actions.last().text, QStringLiteral("处理中"));
        QVERIFY(!row.actions.last().enabled);
    }

    void archiveInput_data()
    {
        // Input splits on commas and on newlines, with "\r\n" handled. Each piece is trimmed at
        // its ends, empty pieces are dropped, and repeats are removed with the first order kept.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("comma and blank, empty line, repeat")
            << "/m/a.jpg, /m/b.jpg\n\n/m/a.jpg" << QStringList { "/m/a.jpg", "/m/b.jpg" };
        QTest::newRow("windows line ends") << "/m/a.jpg\r\n/m/b.jpg\r\n"
                                           << QStringList { "/m/a.jpg", "/m/b.jpg" };
        QTest::newRow("inner blank kept, ends trimmed") << "  /m/my file.jpg \t\n"
                                                        << QStringList { "/m/my file.jpg" };
        // Tabs are not separators, so a tab between two URLs stays inside one entry.
        QTest::newRow("tabs do not separate")
            << "/m/a.jpg\t/m/b.jpg" << QStringList { "/m/a.jpg\t/m/b.jpg" };
        QTest::newRow("only separators") << " ,\r\n, ,\n" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }
    void archiveInput()
    {
        QFETCH(QString, input);
        QTEST(AdminMediaDeleteScreen::parseMediaUrls(input), "urls");
    }

    void archiveRows()
    {
        // Rows come out as label/value pairs in a fixed order, and missing counts show "0". The
        // `true` flag appends the retention row, which makes five rows instead of four.
        const auto rows
            = adminArchiveRows(Json { { "archived_files", 2 }, { "retention", "30 天" } }, true);
        const QList<std::pair<QString, QString>> expected { { "处理数量", "0" },
            { "归档文件", "2" }, { "隐藏消息", "0" }, { "保留Floatly", "0" },
            { "保留策略", "30 天" } };
        QCOMPARE(rows, expected);
        QCOMPARE(adminArchiveRows(Json(), true).last().second, QStringLiteral("0"));
        QCOMPARE(adminArchiveRows(Json(), false).size(), 4);
        // Each list element becomes text, with an empty object shown as "{}"; a non-array gives an
        // empty list.
        QCOMPARE(adminTextList(Json::array({ "missing: /a", 3, Json::object() })),
            QStringList({ "missing: /a", "3", "{}" }));
        QVERIFY(adminTextList(Json("not a list")).isEmpty());
    }

    void traceTexts_data()
    {
        // The context text takes the first present of: trimmed content, media name, "[type]", then
        // "[内容]".
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("content") << Json { { "content", " hi " }, { "media_url", "/m/a.jpg" } }
                                 << "hi";
        QTest::newRow("media name") << Json { { "media_url", "/m/2025/a.jpg?x=1" } } << "a.jpg";
        QTest::newRow("content type")
            << Json { { "content", " " }, { "content_type", "image" } } << "[image]";
        QTest::newRow("nothing at all") << Json::object() << "[内容]";
    }
    void traceTexts()
    {
        QFETCH(Json, row);
        QTEST(adminTraceContextText(row), "text");
    }

    void traceRows()
    {
        // There are three traces: a moment with a target entry, an untyped trace whose target flag
        // is the string "true", and a non-object entry.
        const Json result { { "media_url", "/m/a.jpg" },
            { "traces",
                Json::array({ Json { { "type", "moment" }, { "chat_name", "Spring" },
                                  { "context",
                                      Json::array({ Json { { "is_target", true },
                                          { "media_url", "/m/a.jpg" } } }) } },
                    Json { { "context",
                        Json::array({ Json { { "is_target", "true" }, { "content", "x" },
                                          { "created_at", "t1" } },
                            Json { { "sender_name", "Ann" }, { "content", "y" } } }) } },
                    Json("not a trace") }) } };
        // The output is one header row, then for each trace a heading numbered from 1, followed by
        // one row per context entry.
        const QList<ConsoleRow> rows = adminTraceRows(result);
        QStringList shown;
        // Each row is flattened to title, the tag in angle brackets, the first span of each line,
        // and the mark, joined with "|" so one list comparison covers the whole layout.
        for (const ConsoleRow &row : rows) {
            QStringList parts { row.title };
            if (!row.tag.isEmpty())
                parts << "<" + row.tag + ">";
            for (const ConsoleLine &line : row.lines)
                parts << line.spans.first().text;
            if (!row.mark.isEmpty())
                parts << row.mark;
            shown << parts.join('|');
        }
        // Without "occurrences" the header counts the traces; only JSON true marks the target.
        QCOMPARE(shown,
            QStringList({ "媒体：/m/a.jpg|引用次数：3", "Floatly · Spring|#1", "系统|<目标>|a.jpg",
                "消息 · 未知|#2", "系统|x|t1", "Ann|y", "消息 · 未知|#3" }));
        // Row 2 is the target entry of the first trace and is both outlined and tinted. Row 4 has
        // the string flag and is neither.
        QVERIFY(rows[2].outlined && rows[2].tinted);
        QVERIFY(!rows[4].outlined);
        // The occurrence count is read as text and is "0" when absent.
        QCOMPARE(adminTraceOccurrences(Json { { "occurrences", 7 } }), QStringLiteral("7"));
        QCOMPARE(adminTraceOccurrences(Json()), QStringLiteral("0"));
    }

    void categoryLabels_data()
    {
        // Known categories map to labels, an empty value shows "-", and anything else, including
        // "all", is shown as given.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("private") << "private"
                                 << "私聊";
        QTest::newRow("group") << "group"
                               << "群聊";
        QTest::newRow("moments") << "moments"
                                 << "Floatly";
        QTest::newRow("empty") << ""
                               << "-";
        QTest::newRow("other") << "channel"
                               << "channel";
        QTest::newRow("all is no item category") << "all"
                                                 << "all";
    }
    void categoryLabels()
    {
        QFETCH(QString, value);
        QTEST(adminMediaCategoryLabel(value), "label");
        // The filter choices start with "all" and keep this fixed order.
        QCOMPARE(adminMediaCategoryValues(), QStringList({ "all", "private", "group", "moments" }));
    }

    void insightChecks_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("count");
        // The expected parsed count; 0 also means no count was accepted.
        QTest::addColumn<int>("accepted"); // 0: refused
        QTest::addColumn<QString>("refusal");
        const QString needsText = QStringLiteral("该信号必须填写脱敏文本");
        const QString badCount = QStringLiteral("count 必须是 1-10000 的整数");
        QTest::newRow("abandoned without text") << "abandoned"
                                                << ""
                                                << "1" << 1 << "";
        // Every signal except "abandoned" needs non-blank text; spaces and newlines alone count as
        // blank.
        QTest::newRow("blank text") << "repeat_ask"
                                    << "  \n "
                                    << "1" << 0 << needsText;
        // The text is checked before the count, so a bad count is not reported while the text is
        // missing.
        QTest::newRow("text checked before count") << "card_unsure"
                                                   << ""
                                                   << "0" << 0 << needsText;
        // The count must be a whole number from 1 to 10000 after trimming. Zero, 10001, fractions,
        // empty input and words all get the same refusal.
        QTest::newRow("zero") << "abandoned"
                              << ""
                              << "0" << 0 << badCount;
        QTest::newRow("10001") << "abandoned"
                               << ""
                               << "10001" << 0 << badCount;
        QTest::newRow("1") << "user_override"
                           << "x"
                           << "1" << 1 << "";
        QTest::newRow("10000") << "user_override"
                               << "x"
                               << "10000" << 10000 << "";
        QTest::newRow("25 with blanks") << "user_override"
                                        << "x"
                                        << " 25 " << 25 << "";
        QTest::newRow("fraction") << "user_override"
                                  << "x"
                                  << "2.5" << 0 << badCount;
        QTest::newRow("empty count") << "user_override"
                                     << "x"
                                     << "" << 0 << badCount;
        QTest::newRow("words") << "user_override"
                               << "x"
                               << "five" << 0 << badCount;
    }
    void insightChecks()
    {
        QFETCH(QString, signal);
        QFETCH(QString, text);
        QFETCH(QString, count);
        QFETCH(int, accepted);
        // check is static and returns the parsed count as an optional, along with the refusal
        // text, which is empty on success.
        const AdminInsightsScreen::Check check = AdminInsightsScreen::check(signal, text, count);
        // `value_or(0)` makes a refused check compare equal to the 0 in the data column.
        QCOMPARE(check.count.value_or(0), accepted);
        QTEST(check.refusal, "refusal");
    }

    void insightSignals()
    {
        QStringList values;
        // Each choice is a pair whose second member is the signal value sent in events; the list
        // order is part of the expectation.
        for (const auto &choice : AdminInsightsScreen::signalChoices())
            values << choice.second;
        QCOMPARE(values,
            QStringList({ "unmatched_symptom", "card_unsure", "user_override", "abandoned",
                "repeat_ask" }));
    }

    void insightValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");
        // The hash is 16 hex digits; the same value must appear as "textHash" in the built event
        // below.
        QTest::newRow("Chinese") << "你好，世界"
                                 << "46932f1e6ea5216e";
        QTest::newRow("Chinese with a blank") << "头疼三天 发烧"
                                              << "166b0473b0ffa15b";
    }
    void insightValues()
    {
        QFETCH(QString, text);
        QTEST(AdminInsightsScreen::textHash(text), "hash");
    }

    void insightIdsAndTimes()
    {
        constexpr qint64 micros = 1740816000123456; // 2025-03-01T08:00:00.123456Z
        // The id is "evt_" followed by 24 hex digits, 28 characters in all.
        QCOMPARE(AdminInsightsScreen::eventId(micros, 0xabc),
            QStringLiteral("evt_0000062f434f4e8240000abc"));
        QCOMPARE(AdminInsightsScreen::eventId(micros, 0xabc).size(), 28);
        // Ids for the same time must differ when the second argument differs.
        QVERIFY(AdminInsightsScreen::eventId(micros, 1) != AdminInsightsScreen::eventId(micros, 2));
        QCOMPARE(
            AdminInsightsScreen::eventId(0, 0), QStringLiteral("evt_000000000000000000000000"));
        // Six fractional digits are printed, but trailing zeros are trimmed down to milliseconds.
        // A whole second prints ".000", as in the event below.
        QCOMPARE(AdminInsightsScreen::utcTimeText(micros),
            QStringLiteral("2025-03-01T08:00:00.123456Z"));
        QCOMPARE(AdminInsightsScreen::utcTimeText(1740816000123000),
            QStringLiteral("2025-03-01T08:00:00.123Z"));

        const Json event = AdminInsightsScreen::buildEvent(
            "evt_1", "repeat_ask", 1740816000000000, 3, QStringLiteral("你好，世界"));
        // The dump is compared as an exact string, so key order, the fixed app, OS and device
        // fields, the empty pattern list, and the unescaped CJK text are all part of the contract.
        QCOMPARE(QString::fromStdString(event.dump()),
            QStringLiteral(R"({"eventId":"evt_1","signal":"repeat_ask",)"
                           R"("at":"2025-03-01T08:00:00.000Z","count":3,)"
                           R"("appVersion":"admin-console","os":"windows",)"
                           R"("deviceClass":"desktop","patternIds":[],)"
                           R"("textRedacted":"你好，世界","textHash":"46932f1e6ea5216e"})"));
        // With empty text, both text fields are left out of the event, not written as empty.
        const Json bare
            = AdminInsightsScreen::buildEvent("evt_1", "abandoned", 1740816000000000, 1, QString());
        QVERIFY(!bare.contains("textRedacted"));
        QVERIFY(!bare.contains("textHash"));
    }
};

// Runs the test class without creating a GUI application.
VEYRA_TEST_GUILESS_MAIN(AdminValuesTest)
#include "tst_admin_values.moc"
