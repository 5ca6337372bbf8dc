// What the bots, favorites and scanner pages derive from typed text, kept messages and scanned
// codes, without a page.

#include "screens/bots/bot_rules.h"
#include "screens/favorites/fav_item.h"
#include "screens/favorites/favorites_rules.h"
#include "screens/favorites/favorites_screen.h"
#include "screens/qr/qr_payload.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;

// Registers the scan outcome's kind with Qt's meta-type system, so that QTest::addColumn<Kind> and
// QFETCH can carry it through the data rows below.
Q_DECLARE_METATYPE(QrScanOutcome::Kind)

namespace {

// Text that does not parse gives a default Json rather than an error, so a row with broken JSON
// would reach the code under test as that default value.
Json parsed(const QByteArray &text)
{
    return json::parse(text).value_or(Json());
}

} // namespace

// Each slot ending in _data fills a table of named rows, and the slot of the same name without the
// suffix runs once per row, reading the row's columns with QFETCH.
class SocialRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Typed text is split at commas, each piece is trimmed at both ends, and empty pieces are
    // dropped. Order, repeats and inner blanks are kept. For example, " a, ,b ,," gives "a" and
    // "b".
    void allowlistIsSplitTrimmedAndDropsEmptyPieces_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("blanks and stray commas")
            << QStringLiteral(" a, ,b ,,") << QStringList { "a", "b" };
        QTest::newRow("cleared") << QString() << QStringList();
        QTest::newRow("only commas and blanks") << QStringLiteral(" , ,") << QStringList();
        QTest::newRow("order and repeats kept")
            << QStringLiteral("g2,g1,g2") << QStringList { "g2", "g1", "g2" };
        QTest::newRow("inner blanks kept")
            << QStringLiteral("a b, c") << QStringList { "a b", "c" };
    }
    void allowlistIsSplitTrimmedAndDropsEmptyPieces()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, ids);
        QCOMPARE(parseAllowlist(typed), ids);
    }

    void guideDownloadsUseTheConfiguredHost()
    {
        const QList<BotGuideSection> sections
            = botGuideSections(QStringLiteral("chat.example:9443"));
        QCOMPARE(sections.size(), 4);
        QCOMPARE(sections[2].title, QStringLiteral("📥 脚本下载"));
        const QStringList lines = sections[2].body.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(1),
            QStringLiteral("https://chat.example:9443/veyra/downloads/veyra_bot_ws_dual.py"));
        QCOMPARE(lines.value(6), QString());
        QCOMPARE(lines.value(8),
            QStringLiteral("https://chat.example:9443/veyra/downloads/BOT_GUIDE.md"));
    }

    // The rows are ordered to show which rule wins. A recalled picture gets the recalled mark, not
    // the picture mark. A file uses its content as the name and falls back to the file mark
    // without it. Text and card use their content, and text without content gives an empty string.
    void favoriteTitleFollowsTheFirstRuleThatApplies_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("title");
        QTest::newRow("recalled picture")
            << QByteArray(R"({"id":"m","content_type":"image","is_recalled":true})")
            << QStringLiteral("[已撤回]");
        QTest::newRow("picture") << QByteArray(R"({"id":"m","content_type":"image","content":"x"})")
                                 << QStringLiteral("[图片]");
        QTest::newRow("video") << QByteArray(R"({"id":"m","content_type":"video"})")
                               << QStringLiteral("[视频]");
        QTest::newRow("audio") << QByteArray(R"({"id":"m","content_type":"audio"})")
                               << QStringLiteral("[语音]");
        QTest::newRow("file with name")
            << QByteArray(R"({"id":"m","content_type":"file","content":"a.pdf"})")
            << QStringLiteral("a.pdf");
        QTest::newRow("file without name")
            << QByteArray(R"({"id":"m","content_type":"file"})") << QStringLiteral("[文件]");
        QTest::newRow("text") << QByteArray(R"({"id":"m","content_type":"text","content":"hi"})")
                              << QStringLiteral("hi");
        QTest::newRow("text without content")
            << QByteArray(R"({"id":"m","content_type":"text"})") << QString();
        QTest::newRow("card") << QByteArray(R"({"id":"m","content_type":"card","content":"c"})")
                              << QStringLiteral("c");
    }
    void favoriteTitleFollowsTheFirstRuleThatApplies()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, title);
        QCOMPARE(favoriteTitle(MessageModel::fromJson(parsed(message))), title);
    }

    // A missing favorited_at stays unset, and a missing message gives one with an empty id. A
    // number for favorited_at is read as its text ("5"). A null message is accepted, but a message
    // given as a string or an array throws DecodeError.
    void favoriteEntriesRead()
    {
        const FavItem missing = FavItem::fromJson(parsed((R"({"favorite_id":"f"})")));
        QVERIFY(!missing.favoritedAt);
        QCOMPARE(missing.message.id, QString());
        const FavItem numbered
            = FavItem::fromJson(parsed((R"({"favorited_at":5,"message":null})")));
        QCOMPARE(numbered.favoritedAt, std::optional<QString>(QStringLiteral("5")));
        QVERIFY_THROWS_EXCEPTION(DecodeError, FavItem::fromJson(parsed((R"({"message":"m1"})"))));
        QVERIFY_THROWS_EXCEPTION(DecodeError, FavItem::fromJson(parsed((R"({"message":[1]})"))));
    }

    // In a user link, everything after the prefix is the id, blanks included, and an empty id
    // falls back to Raw with the whole text. A group link's id is trimmed, and one of blanks only
    // falls back to Raw. A friend code object with a string user_id gives Friend. A number in
    // user_id or login_id gives Held. A missing or null user_id, another type, or no type gives
    // Ignore. Any other text, JSON arrays and numbers included, is Raw as scanned, and empty text
    // is Ignore.
    void scannedTextIsDispatched_data()
    {
        using Kind = QrScanOutcome::Kind;
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("user link")
            << QStringLiteral("veyra://user/u7") << Kind::Friend << QStringLiteral("u7");
        QTest::newRow("user id with a leading blank, untrimmed")
            << QStringLiteral("veyra://user/ u7 ") << Kind::Friend << QStringLiteral(" u7 ");
        QTest::newRow("user link without id")
            << QStringLiteral("veyra://user/") << Kind::Raw << QStringLiteral("veyra://user/");
        QTest::newRow("group link trimmed") << QStringLiteral("veyra://group/ 10086 ")
                                            << Kind::JoinGroup << QStringLiteral("10086");
        QTest::newRow("group link of blanks") << QStringLiteral("veyra://group/   ") << Kind::Raw
                                              << QStringLiteral("veyra://group/   ");
        QTest::newRow("friend code") << QStringLiteral(R"({"type":"veyra_friend","user_id":"u9"})")
                                     << Kind::Friend << QStringLiteral("u9");
        QTest::newRow("friend code with login id")
            << QStringLiteral(R"({"type":"veyra_friend","user_id":"u9","login_id":"x","k":1})")
            << Kind::Friend << QStringLiteral("u9");
        QTest::newRow("friend code, numeric user id")
            << QStringLiteral(R"({"type":"veyra_friend","user_id":9})") << Kind::Held << QString();
        QTest::newRow("friend code, numeric login id")
            << QStringLiteral(R"({"type":"veyra_friend","user_id":"u9","login_id":3})")
            << Kind::Held << QString();
        QTest::newRow("friend code without user id")
            << QStringLiteral(R"({"type":"veyra_friend"})") << Kind::Ignore << QString();
        QTest::newRow("friend code, null user id")
            << QStringLiteral(R"({"type":"veyra_friend","user_id":null})") << Kind::Ignore
            << QString();
        QTest::newRow("other object")
            << QStringLiteral(R"({"type":"other","user_id":"u9"})") << Kind::Ignore << QString();
        QTest::newRow("object without type")
            << QStringLiteral(R"({"user_id":"u9"})") << Kind::Ignore << QString();
        QTest::newRow("array") << QStringLiteral("[1,2]") << Kind::Raw << QStringLiteral("[1,2]");
        QTest::newRow("number") << QStringLiteral("42") << Kind::Raw << QStringLiteral("42");
        QTest::newRow("word") << QStringLiteral("hello") << Kind::Raw << QStringLiteral("hello");
        QTest::newRow("web link") << QStringLiteral("https://example.org/a?b=1") << Kind::Raw
                                  << QStringLiteral("https://example.org/a?b=1");
        QTest::newRow("empty") << QString() << Kind::Ignore << QString();
    }
    void scannedTextIsDispatched()
    {
        QFETCH(QString, text);
        QFETCH(QrScanOutcome::Kind, kind);
        QFETCH(QString, value);
        // The parentheses keep the comma in the braced outcome from splitting QCOMPARE's macro
        // arguments.
        QCOMPARE(classifyQrText(text), (QrScanOutcome { kind, value }));
    }

    // The id is appended to the link prefix exactly as given, blanks included, which matches the
    // scanner rows that read a user id untrimmed.
    void userCodeIsTheLinkAsItStands()
    {
        QCOMPARE(userQrPayload(QStringLiteral(" u 1")), QStringLiteral("veyra://user/ u 1"));
    }
};

// The moc include that follows supplies the meta-object code for the Q_OBJECT class defined in
// this .cpp file.
VEYRA_TEST_GUILESS_MAIN(SocialRulesTest)
#include "tst_social_rules.moc"
