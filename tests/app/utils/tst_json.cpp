/*
 * Tests the JSON helpers and the small text utilities beside them. Strict readers must throw a
 * DecodeError naming the key when the type is wrong, while lenient readers return nothing. parse
 * must keep number kinds, key order and text, refuse broken or too deeply nested input, and give
 * the same result whether a document is small, large or sent to the general parser by a number
 * beyond 64 bits. Card item lists are cut to a kept number and counted, and list lengths are
 * measured and cut on raw text. Form encoding and the removal of URL queries are checked as well.
 */
#include "support/suite.h"
#include "utils/card_items.h"
#include "utils/form_encoding.h"
#include "utils/json.h"
#include "utils/json_list.h"
#include "utils/redact.h"

#include <QTest>

using namespace veyra;

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strictIntegerReader_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<qint64>("expected");
        // The fallback 7 passed to readInt is what the absent and null rows expect back.
        QTest::newRow("integer") << QByteArray(R"({"n":12})") << false << qint64(12);
        QTest::newRow("negative") << QByteArray(R"({"n":-3})") << false << qint64(-3);
        // 9007199254740993 is 2^53 + 1, which no double holds exactly, so reading it right shows
        // the value never passes through a double.
        QTest::newRow("64-bit") << QByteArray(R"({"n":9007199254740993})") << false
                                << qint64(9007199254740993LL);
        QTest::newRow("absent") << QByteArray(R"({})") << false << qint64(7);
        QTest::newRow("null") << QByteArray(R"({"n":null})") << false << qint64(7);
        QTest::newRow("fraction") << QByteArray(R"({"n":12.5})") << true << qint64(0);
        // 12.0 is refused though it is whole, because the reader goes by the parsed number's
        // integer kind, not its value.
        QTest::newRow("whole fraction literal") << QByteArray(R"({"n":12.0})") << true << qint64(0);
        QTest::newRow("string") << QByteArray(R"({"n":"12"})") << true << qint64(0);
        QTest::newRow("bool") << QByteArray(R"({"n":true})") << true << qint64(0);
        // The largest unsigned 64-bit number parses but does not fit qint64, so reading it throws.
        QTest::newRow("too large")
            << QByteArray(R"({"n":18446744073709551615})") << true << qint64(0);
    }

    void strictIntegerReader()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, throws);
        QFETCH(qint64, expected);
        const Json object = *json::parse(document);
        if (throws) {
            try {
                // readInt must throw here, and reaching QFAIL means it returned instead.
                json::readInt(object, "n", 7);
                QFAIL("expected DecodeError");
            } catch (const DecodeError &e) {
                // The error carries the key, so a caller can tell which field was wrong.
                QCOMPARE(e.key(), QStringLiteral("n"));
            }
        } else {
            QCOMPARE(json::readInt(object, "n", 7), expected);
        }
    }

    void strictReadersRefuseOtherTypes()
    {
        const Json object
            = *json::parse(R"({"s":1,"b":"true","d":"1.5","o":[],"a":{},"l":["x",2]})");
        // Each strict reader meets a value of some other type and must throw rather than convert
        // it, even a string such as "true" or "1.5".
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::optString(object, "s"));
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::optBool(object, "b"));
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::optDouble(object, "d"));
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::optObject(object, "o"));
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::optArray(object, "a"));
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::optStringList(object, "l"));
        // A whole number is a fine real number.
        QCOMPARE(json::readDouble(*json::parse(R"({"d":3})"), "d"), 3.0);
    }

    void lenientReadersTreatOtherTypesAsAbsent()
    {
        const Json object = *json::parse(R"({"s":1,"i":1.5,"o":"x","a":{}})");
        // Lenient readers give an empty optional for a value of the wrong type, and only the
        // matching type yields a value.
        QVERIFY(!json::lenientString(object, "s"));
        QVERIFY(!json::lenientInt(object, "i"));
        QVERIFY(!json::lenientObject(object, "o"));
        QVERIFY(!json::lenientArray(object, "a"));
        QCOMPARE(*json::lenientString(*json::parse(R"({"s":"ok"})"), "s"), QStringLiteral("ok"));
    }

    void dumpKeepsKeyOrderAndUnicode()
    {
        Json body = Json::object();
        body["chat_id"] = "c1";
        body["content"] = json::fromQString(QStringLiteral("你好 🙂"));
        body["reply_to"] = nullptr;
        body["a"] = 1;
        // Keys come out in insertion order, not sorted, and nullptr is written as null.
        QCOMPARE(json::dump(body),
            QStringLiteral(R"({"chat_id":"c1","content":"你好 🙂","reply_to":null,"a":1})")
                .toUtf8());
        // parse answers broken or empty input with an empty optional.
        QVERIFY(!json::parse("{not json"));
        QVERIFY(!json::parse(""));
    }

    void parseKeepsNumberKindsAndText_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("dumped");
        QTest::newRow("escapes and surrogates") << QByteArray(R"({"t":"a\u00e9\ud83d\ude00\n"})")
                                                << QStringLiteral("{\"t\":\"aé😀\\n\"}").toUtf8();
        // 12.0 stays a float and is dumped with its fraction, -0 reads as the integer 0, 1e3
        // becomes the float 1000.0, and the ends of the unsigned and signed 64-bit ranges stay
        // integers.
        QTest::newRow("integer kinds")
            << QByteArray(R"([12,12.0,-0,1e3,18446744073709551615,-9223372036854775808])")
            << QByteArray("[12,12.0,0,1000.0,18446744073709551615,-9223372036854775808]");
        // One past the unsigned 64-bit range can only be held as a float.
        QTest::newRow("beyond 64 bits")
            << QByteArray("[18446744073709551616]") << QByteArray("[1.8446744073709552e+19]");
        QTest::newRow("key order") << QByteArray(R"({"z":1,"a":{"y":null,"b":[true,false]}})")
                                   << QByteArray(R"({"z":1,"a":{"y":null,"b":[true,false]}})");
        // Blanks around a top-level scalar are allowed.
        QTest::newRow("scalar") << QByteArray(" \"x\" ") << QByteArray("\"x\"");
        // A lone half of a pair reads as U+FFFD; the rest of the answer stays.
        QTest::newRow("lone high half")
            << QByteArray(R"([{"n":"a\ud800b"},{"n":"ok"}])")
            << QStringLiteral("[{\"n\":\"a\uFFFDb\"},{\"n\":\"ok\"}]").toUtf8();
        QTest::newRow("lone low half, high half at the end") << QByteArray(
            R"(["\udc00x","y\uD83D"])") << QStringLiteral("[\"\uFFFDx\",\"y\uFFFD\"]").toUtf8();
        // The first high half has no low half after it, so it alone becomes U+FFFD, and the pair
        // that follows still reads as one character.
        QTest::newRow("high half before another high half and a pair")
            << QByteArray(R"(["\ud83d\ud83d\ude00"])") << QStringLiteral("[\"\uFFFD😀\"]").toUtf8();
        // The letter escape and the newline escape after the lone high half both survive.
        QTest::newRow("high half before a plain escape")
            << QByteArray(R"(["\ud800\u0041\n"])") << QStringLiteral("[\"\uFFFDA\\n\"]").toUtf8();
        // In the first string the backslash itself is escaped, so ud800 there is plain text, not
        // an escape.
        QTest::newRow("escaped backslash is no escape") << QByteArray(
            R"(["\\ud800","\ud800"])") << QStringLiteral("[\"\\\\ud800\",\"\uFFFD\"]").toUtf8();
    }

    void parseKeepsNumberKindsAndText()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, dumped);
        const auto parsed = json::parse(document);
        QVERIFY(parsed);
        QCOMPARE(json::dump(*parsed), dumped);
        // A large answer takes the other parser, which reads the same.
        const auto large = json::parse(document + QByteArray(512 * 1024, ' '));
        QVERIFY(large);
        QCOMPARE(json::dump(*large), dumped);
        // The kinds that the strict readers tell apart survive the parse.
        if (parsed->is_array() && parsed->size() > 1 && (*parsed)[0].is_number()) {
            // Only the integer kinds row gets here, with 12 and then 12.0.
            QVERIFY((*parsed)[0].is_number_integer());
            QVERIFY((*parsed)[1].is_number_float());
        }
    }

    void parseRefusesWhatIsNotJson_data()
    {
        QTest::addColumn<QByteArray>("document");
        // Text after a complete value makes the whole document invalid.
        QTest::newRow("trailing garbage") << QByteArray("{} x");
        // The byte 0xFF never occurs in UTF-8, so the string is refused.
        QTest::newRow("invalid utf-8") << QByteArray("[\"\xff\"]");
        QTest::newRow("truncated") << QByteArray(R"({"a":[1,2)");
        QTest::newRow("empty") << QByteArray();
    }

    void parseRefusesWhatIsNotJson()
    {
        QFETCH(QByteArray, document);
        QVERIFY(!json::parse(document));
    }

    void nestingBeyondTheLimitIsRefused_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("readable");
        // At the limit a document reads, and one more level of arrays or objects is refused.
        const int limit = json::kMaxNestingDepth;
        // For example, arrays(3, "x") gives [[[x]]].
        const auto arrays = [](int depth, const QByteArray &inner = {}) {
            return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
        };
        QTest::newRow("at the limit") << arrays(limit) << true;
        QTest::newRow("one beyond") << arrays(limit + 1) << false;
        QTest::newRow("objects beyond")
            << QByteArray("{\"a\":").repeated(limit + 1) + "1" + QByteArray(limit + 1, '}')
            << false;
        // A whole number beyond 64 bits sends the document to the general parser.
        QTest::newRow("general parser at the limit")
            << arrays(limit, "123456789012345678901234567890") << true;
        // Both general parser rows hold a 30-digit number, which fits no 64-bit integer, so the
        // depth limit is tested in that parser too.
        QTest::newRow("general parser beyond")
            << arrays(limit + 1, "123456789012345678901234567890") << false;
        // The bracket run lies inside a string that also holds an escaped quote, so nesting stays
        // at one level and the text is valid.
        QTest::newRow("brackets inside strings do not count")
            << QByteArray("{\"a\":\"") + QByteArray(100000, '[') + "\\\"[{\"}" << true;
        // Far past the limit, yet still refused with a reason rather than read.
        QTest::newRow("100000 levels") << arrays(100000) << false;
    }

    void nestingBeyondTheLimitIsRefused()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, readable);
        QString whyNot;
        // whyNot receives the reason for a refusal, and it must mention depth exactly when the
        // document is refused.
        const auto parsed = json::parse(document, &whyNot);
        QCOMPARE(parsed.has_value(), readable);
        QCOMPARE(whyNot.contains(QLatin1String("nested deeper than")), !readable);
    }

    // A card's items beyond the kept ones are counted, not built, the same by each way a
    // document is read: a small one, a large one, and one only the general parser reads.
    void cardItemsBeyondTheKeptOnesAreCounted_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("card"); // where the card (or list holder) lies
        QTest::addColumn<int>("built");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("posted"); // the count of a sender's post, read by a server
        const int kept = int(json::kCardItemsKept);
        // Entries of every kind, so skipping them is tried on each.
        const auto items = [](int count) {
            QByteArrayList entries;
            for (int i = 0; i < count; ++i) {
                static const char *const kinds[]
                    = { R"({"content":"x","n":[1,{"a":[2]}]})", R"("text")", "[1,[2]]", "7" };
                // i % 4 picks the kind, so six entries come out as object, text, array, number,
                // object, text.
                entries << kinds[i % 4];
            }
            return "[" + entries.join(',') + "]";
        };
        // Seven past the kept number: kept entries are built, both counts are kept + 7, and the
        // member after the list is still read.
        QTest::newRow("beyond the kept ones")
            << R"({"message":{"card_payload":{"title":"a","items":)" + items(kept + 7)
                + R"(,"after":"b"}}})"
            << QByteArray("/message/card_payload") << kept << kept + 7 << kept + 7;
        QTest::newRow("exactly the kept ones")
            << R"({"card_payload":{"items":)" + items(kept) + "}}" << QByteArray("/card_payload")
            << kept << kept << kept;
        // A server that kept fewer than were forwarded says how many there were.
        QTest::newRow("a count beyond the list")
            << QByteArray(R"({"card_payload":{"items_total":5000,"items":[{},{}]}})")
            << QByteArray("/card_payload") << 2 << 5000 << 2;
        // A stated total larger than the list is taken when read, while a post read with stated
        // counts ignored gets kept + 1, the entries actually sent.
        QTest::newRow("a count beyond a long list")
            << R"({"card_payload":{"items":)" + items(kept + 1) + R"(,"items_total":100000}})"
            << QByteArray("/card_payload") << kept << 100000 << kept + 1;
        // A stated total below the entries seen is not used, and the count is the real length,
        // kept + 1.
        QTest::newRow("a count below the list")
            << R"({"card_payload":{"items":)" + items(kept + 1) + R"(,"items_total":3}})"
            << QByteArray("/card_payload") << kept << kept + 1 << kept + 1;
        // A count past what a signed 64-bit number holds is no count of messages.
        QTest::newRow("a count past a signed 64-bit number")
            << QByteArray(R"({"card_payload":{"items":[{},{}],"items_total":9223372036854775808}})")
            << QByteArray("/card_payload") << 2 << 2 << 2;
        // Neither this total nor the one above fits a signed 64-bit number, so the count falls
        // back to the two items present.
        QTest::newRow("the largest unsigned 64-bit number")
            << QByteArray(
                   R"({"card_payload":{"items":[{},{}],"items_total":18446744073709551615}})")
            << QByteArray("/card_payload") << 2 << 2 << 2;
        // A negative total is ignored, and the member after it is still read.
        QTest::newRow("a count that is no whole number")
            << QByteArray(R"({"card_payload":{"items":[{}],"items_total":-5,"x":1}})")
            << QByteArray("/card_payload") << 1 << 1 << 1;
        // The total appears twice, first as a string and then as 9, and the expected count is the
        // one item present.
        QTest::newRow("a repeated count")
            << QByteArray(R"({"card_payload":{"items_total":"x","items":[{}],"items_total":9}})")
            << QByteArray("/card_payload") << 1 << 1 << 1;
        // Items that form an object give a count of 0 even beside a total, though the object still
        // has one member.
        QTest::newRow("a count without a list")
            << QByteArray(R"({"card_payload":{"items_total":9,"items":{"a":1}}})")
            << QByteArray("/card_payload") << 1 << 0 << 0;
        // The holder ends up with the one-item list, and the longer second list is neither built
        // nor counted.
        QTest::newRow("a repeated list")
            << R"({"card_payload":{"items":[{}],"items":)" + items(kept + 1) + "}}"
            << QByteArray("/card_payload") << 1 << 1 << 1;
        QTest::newRow("in a list of conversations")
            << R"([{"last_message":{"card_payload":{"items":)" + items(kept + 2) + "}}}]"
            << QByteArray("/0/last_message/card_payload") << kept << kept + 2 << kept + 2;
        // Outside a card_payload nothing is cut, so all kept + 2 entries are built.
        QTest::newRow("a list of items outside a card")
            << R"({"items":)" + items(kept + 2) + "}" << QByteArray() << kept + 2 << kept + 2
            << kept + 2;
        QTest::newRow("items that are no list")
            << QByteArray(R"({"card_payload":{"items":{"a":1}}})") << QByteArray("/card_payload")
            << 1 << 0 << 0;
    }

    void cardItemsBeyondTheKeptOnesAreCounted()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, card);
        QFETCH(int, built);
        QFETCH(int, count);
        QFETCH(int, posted);
        const QByteArray wrapped = "{\"doc\":" + document;
        // Placing the row under a doc key lets each way add to the same outer object: as is,
        // padded past the large-document size, or with a number that only the general parser
        // reads.
        const QList<std::pair<const char *, QByteArray>> ways {
            { "small", wrapped + "}" },
            { "large", wrapped + QByteArray(512 * 1024, ' ') + "}" },
            { "general parser", wrapped + ",\"big\":123456789012345678901234567890}" },
        };
        std::optional<QByteArray> first;
        for (const auto &[way, text] : ways) {
            const std::optional<Json> parsed = json::parse(text);
            QVERIFY2(parsed, way);
            // An empty path gives a pointer to doc itself.
            const Json &holder
                = (*parsed)["doc"][Json::json_pointer(std::string(card.constData()))];
            QCOMPARE(int(holder["items"].size()), built);
            QCOMPARE(int(json::cardItemCount(holder)), count);
            // Where the card has a member after its items, that member must survive the skip.
            if (holder.contains("after"))
                QVERIFY(holder["after"] == "b");
            // The dump from every way must match the first one, byte for byte.
            const QByteArray dumped = json::dump((*parsed)["doc"]);
            if (!first)
                first = dumped;
            QVERIFY2(dumped == *first, way);
            // With StatedCount::Ignored a stated total plays no part, so the count comes only from
            // the entries in the text.
            const std::optional<Json> post = json::parse(text, nullptr, json::StatedCount::Ignored);
            QVERIFY2(post, way);
            QCOMPARE(int(json::cardItemCount(
                         (*post)["doc"][Json::json_pointer(std::string(card.constData()))])),
                posted);
        }
    }

    // Only the list's own entries count: not those of nested lists and objects, not commas or
    // brackets inside texts. A list that is longer keeps its first entries, cut between two of its
    // own; nothing else of the text changes.
    void listLengthIsCountedWithoutDecoding_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<bool>("longer");
        QTest::addColumn<QByteArray>("kept");
        // `kept`: the text once cut to the limit; none for a list that is not longer.
        const auto row = [](const char *name, QByteArray text, qsizetype limit, const char *kept,
                             QByteArray member = {}) {
            // longer follows from whether kept is given, so each row states its result once.
            QTest::newRow(name) << text << limit << member << (kept != nullptr)
                                << (kept ? QByteArray(kept) : text);
        };
        constexpr const char *kWithin = nullptr;
        row("empty list", " [ ] ", 0, kWithin);
        row("one over", "[1,2,3]", 2, "[1,2]");
        // A limit of 0 cuts the list to an empty one.
        row("none kept", "[1,2]", 0, "[]");
        // Everything from the first dropped comma up to the closing bracket goes, so [ 1 , 2 , 3 ]
        // becomes [ 1 ].
        row("blanks around entries", "[ 1 , 2 , 3 ]", 1, "[ 1 ]");
        row("at the limit", "[1, 2, 3]", 3, kWithin);
        row("nested entries", "[[1,2,3],{\"a\":[4,5],\"b\":6}]", 2, kWithin);
        row("nested entries, one over", "[[1,2,3],{\"a\":[4,5],\"b\":6}]", 1, "[[1,2,3]]");
        // The texts hold a comma, a bracket and an escaped quote followed by a comma, and none of
        // these ends an entry.
        row("commas and brackets in texts", "[\"a,b\",\"]\",\"\\\",\",\"x\"]", 4, kWithin);
        row("texts, one over", "[\"a,b\",\"]\",\"\\\",\",\"x\"]", 3, "[\"a,b\",\"]\",\"\\\",\"]");
        // With no member named, an object is not a list and does not count as longer.
        row("an object", "{\"a\":[1,2,3]}", 1, kWithin);
        // What never closes is cut after the entries kept, and reads as cut short.
        row("cut short", "[1,2,", 1, "[1");
        // A list held by an object: only the named member of the object's own level counts.
        row("member over", "{\"n\":1, \"items\" : [1,2,3]}", 2, "{\"n\":1, \"items\" : [1,2]}",
            "items");
        row("member at the limit", "{\"items\":[1,2,3],\"more\":true}", 3, kWithin, "items");
        // Only the top-level items member counts, so the nested one with three entries is ignored.
        row("nested member of that name", "{\"a\":{\"items\":[1,2,3]},\"items\":[1]}", 1, kWithin,
            "items");
        // A value that spells items is not a member name.
        row("name as a value", "{\"a\":\"items\",\"b\":[1,2,3]}", 1, kWithin, "items");
        // The text items inside the first list is skipped, the member is cut to one entry, and
        // everything after it stays unchanged.
        row("member after a list", "{\"a\":[\"items\",{}],\"items\":[1,2],\"z\":0}", 1,
            "{\"a\":[\"items\",{}],\"items\":[1],\"z\":0}", "items");
        // A missing member is not longer than any limit.
        row("member missing", "{\"a\":[1,2,3]}", 1, kWithin, "items");
        row("member not a list", "{\"items\":{\"a\":1,\"b\":2}}", 1, kWithin, "items");
        // An object is expected to hold the member, so a list is left alone.
        row("a list where an object is awaited", "[1,2,3]", 1, kWithin, "items");
        // Whatever form the parsers accept is counted: a byte-order mark before the text, names
        // written with escapes.
        row("byte-order mark", "\xEF\xBB\xBF[1,2,3]", 2, "\xEF\xBB\xBF[1,2]");
        // The byte-order mark and the blanks after it stay in front of the cut list.
        row("byte-order mark and blanks", "\xEF\xBB\xBF \n[1,2,3]", 2, "\xEF\xBB\xBF \n[1,2]");
        row("byte-order mark before an object", "\xEF\xBB\xBF{\"items\":[1,2,3]}", 2,
            "\xEF\xBB\xBF{\"items\":[1,2]}", "items");
        // Names are compared after their escapes are decoded, so this escaped spelling matches
        // items.
        row("a name's letter escaped", "{\"it\\u0065ms\":[1,2,3]}", 2, "{\"it\\u0065ms\":[1,2]}",
            "items");
        row("hex digits in upper case", "{\"ite\\u006Ds\":[1,2,3]}", 2, "{\"ite\\u006Ds\":[1,2]}",
            "items");
        row("hex digits in lower case", "{\"ite\\u006ds\":[1,2,3]}", 2, "{\"ite\\u006ds\":[1,2]}",
            "items");
        row("every letter escaped",
            "{\"\\u0064\\u0065\\u0076\\u0069\\u0063\\u0065\\u0073\":[1,2,3]}", 2,
            "{\"\\u0064\\u0065\\u0076\\u0069\\u0063\\u0065\\u0073\":[1,2]}", "devices");
        row("solidus escape", "{\"a\\/b\":[1,2,3]}", 2, "{\"a\\/b\":[1,2]}", "a/b");
        // An escaped name that decodes to something else does not match.
        row("an escaped name that differs", "{\"it\\u0065m\":[1,2,3]}", 2, kWithin, "items");
        // With a repeated name only the first one is measured, and it has one entry, so it is
        // within the limit.
        row("the first of a repeated name", "{\"it\\u0065ms\":[1],\"items\":[1,2,3]}", 2, kWithin,
            "items");
        // Here the first one is long, so it is cut and the second is left alone.
        row("a repeated name, the first long", "{\"items\":[1,2,3],\"it\\u0065ms\":[1]}", 2,
            "{\"items\":[1,2],\"it\\u0065ms\":[1]}", "items");
    }
    void listLengthIsCountedWithoutDecoding()
    {
        QFETCH(QByteArray, text);
        QFETCH(qsizetype, limit);
        QFETCH(QByteArray, member);
        QFETCH(bool, longer);
        QFETCH(QByteArray, kept);
        // listLongerThan only answers, while keepFirstEntries cuts its argument in place and gives
        // the same answer.
        QCOMPARE(json::listLongerThan(text, limit, member), longer);
        QByteArray cut = text;
        QCOMPARE(json::keepFirstEntries(cut, limit, member), longer);
        QCOMPARE(cut, kept);
    }

    void formEncoding_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("encoded");
        // These characters pass through unescaped.
        QTest::newRow("unreserved")
            << QStringLiteral("aZ09-_.!~*'()") << QStringLiteral("aZ09-_.!~*'()");
        // A blank becomes +, so a literal + has to be escaped as %2B, as the next row shows.
        QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("a+b");
        QTest::newRow("reserved") << QStringLiteral("a&b=c/d?e+f%")
                                  << QStringLiteral("a%26b%3Dc%2Fd%3Fe%2Bf%25");
        // Non-ASCII text is escaped byte by byte from its UTF-8 form.
        QTest::newRow("utf-8") << QStringLiteral("张🙂")
                               << QStringLiteral("%E5%BC%A0%F0%9F%99%82");
        QTest::newRow("empty") << QString() << QString();
    }

    void formEncoding()
    {
        QFETCH(QString, plain);
        QFETCH(QString, encoded);
        QCOMPARE(formEncode(plain), encoded);
        // Each row is checked both ways, so decoding must undo encoding.
        QCOMPARE(formDecode(encoded), plain);
    }

    void formDecodingOfBrokenEscapes()
    {
        // A malformed or truncated escape is kept as written, not dropped.
        QCOMPARE(formDecode(QStringLiteral("%zz%4")), QStringLiteral("%zz%4"));
        // A valid escape inside a word is decoded in place.
        QCOMPARE(formDecode(QStringLiteral("t%6Fken")), QStringLiteral("token"));
        // A lone byte that is not valid UTF-8 decodes to the replacement character.
        QCOMPARE(formDecode(QStringLiteral("%FF")), QString(QChar::ReplacementCharacter));
        // Pairs are joined with & in their given order, and each part is form-encoded.
        QCOMPARE(formEncodeQuery({ { QStringLiteral("q"), QStringLiteral("a b") },
                     { QStringLiteral("page"), QStringLiteral("2") } }),
            QStringLiteral("q=a+b&page=2"));
    }

    void redactUrlQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The query after the path is removed, and the text after the URL stays.
        QTest::newRow("push url") << QStringLiteral(
            "Error transferring wss://h/veyra/ws/u1?token=SECRET&device_type=desktop - 401")
                                  << QStringLiteral("Error transferring wss://h/veyra/ws/u1 - 401");
        // The fragment goes along with the query, and the closing quote ends the URL.
        QTest::newRow("quoted") << QStringLiteral(
            "open \"https://h/media/a.png?token=abc#x\" failed")
                                << QStringLiteral("open \"https://h/media/a.png\" failed");
        QTest::newRow("no query") << QStringLiteral("https://h/a failed")
                                  << QStringLiteral("https://h/a failed");
        // A question mark in ordinary text is not taken as a query.
        QTest::newRow("plain text")
            << QStringLiteral("what? no url") << QStringLiteral("what? no url");
    }

    void redactUrlQueries()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(veyra::redactUrlQueries(text), expected);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
