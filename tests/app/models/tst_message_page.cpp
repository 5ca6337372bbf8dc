/*
 * Checks that decodeMessagePage reading raw bytes gives the same result as first parsing with
 * json::parse and then decoding the document. Each outcome is flattened to a list of strings: one
 * field dump per record, "DecodeError <key>", or "not JSON". The two paths can therefore be
 * compared with a single QCOMPARE, including when one path throws and the other does not. The
 * cases cover a varied page, merged cards trimmed to json::kCardItemsKept items, error rows, the
 * nesting limit, pages larger than json::kKeptParserBytes, and buffers with and without spare
 * capacity.
 */
#include "models/message_page.h"
#include "support/decode_error.h"
#include "support/suite.h"
#include "utils/card_items.h"
#include "utils/simd_json.h"

#include <QTest>

using namespace veyra;

namespace {

// Every field of a record, the JSON ones in their written form, so two records compare whole.
QString fieldsOf(const MessageModel &m)
{
    // Present strings are quoted, so an engaged empty value ('') stays distinct from an absent one
    // (none).
    const auto text = [](const std::optional<QString> &value) {
        return value ? QStringLiteral("'%1'").arg(*value) : QStringLiteral("none");
    };
    const auto number = [](const std::optional<qint64> &value) {
        return value ? QString::number(*value) : QStringLiteral("none");
    };
    // JSON subtrees are compared by their dumped text, which also keeps their key order.
    const auto document = [](const std::optional<Json> &value) {
        return value ? QString::fromUtf8(json::dump(*value)) : QStringLiteral("none");
    };
    // Fields are joined with ';' in a fixed order and mentions with '|'. The bool flags print as 0
    // or 1.
    return QStringList { m.id, m.chatId, text(m.senderId), text(m.senderNickname),
        text(m.senderDeviceId), text(m.senderDeviceType), text(m.avatarUrl), text(m.content),
        m.contentType, text(m.mediaUrl), text(m.mediaThumbnailUrl), number(m.videoDurationSeconds),
        number(m.audioDurationSeconds), QString::number(m.isBot), QString::number(m.isRecalled),
        text(m.recalledAt), text(m.forwardedFromMsgId), text(m.replyToMsgId), document(m.replyTo),
        document(m.cardPayload), m.mentionedUserIds.join(QLatin1Char('|')),
        QString::number(m.isRead), text(m.createdAt) }
        .join(QLatin1Char(';'));
}

// What a decoder made of a page: every record, the key of the DecodeError, or "not JSON".
template<typename Decode> QStringList outcome(Decode &&decode)
{
    // DecodeError is caught and turned into text, so a throw on one path and a record list on the
    // other compare unequal instead of aborting the test.
    try {
        const std::optional<QList<MessageModel>> page = decode();
        // std::nullopt from the decoder means the bytes were not valid JSON.
        if (!page)
            return { QStringLiteral("not JSON") };
        QStringList records;
        for (const MessageModel &message : *page)
            records.append(fieldsOf(message));
        return records;
    } catch (const DecodeError &error) {
        return { QStringLiteral("DecodeError ") + error.key() };
    }
}

QStringList throughDocument(const QByteArray &bytes)
{
    return outcome([&]() -> std::optional<QList<MessageModel>> {
        // A parse failure here maps to "not JSON", the same label the byte path uses for its own
        // nullopt.
        const std::optional<Json> document = json::parse(bytes);
        if (!document)
            return std::nullopt;
        return decodeMessagePage(*document);
    });
}

QStringList straight(const QByteArray &bytes)
{
    return outcome([&] { return decodeMessagePage(bytes); });
}

QByteArray nested(int depth)
{
    // The outer array and object count as two levels, so depth-2 inner brackets give a total
    // nesting of depth. For example, nested(4) is [{"reply_to":[[]]}]. depth must be at least 2.
    return "[{\"reply_to\":" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}]";
}

} // namespace

class TestMessagePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every content type, absent and null fields, unicode written plainly and escaped, repeated
    // keys, unknown keys and values of a type that is only skipped.
    void variedPageGivesTheSameRecords()
    {
        // Fourteen elements, including {} and null. The null element is expected to decode to a
        // record rather than fail.
        const QByteArray page = R"([
            {"id":"m1","chat_id":"c1","sender_id":"u1","sender_nickname":"  王小明 ",
             "sender_device_id":"d1","sender_device_type":"desktop","avatar_url":"/a.jpg",
             "content":"好的 🙂 \u00e9\ud83d\ude00 tab\there","content_type":"text",
             "is_bot":false,"is_recalled":false,"is_read":true,
             "created_at":"2026-03-14T08:00:00.123456+08:00",
             "reply_to_msg_id":"m0","reply_to":{"id":"m0","content":"几点？","id":"dup"},
             "mentioned_user_ids":["u2","",7,null,"u3"],"extra":{"deep":[1,2,{"x":null}]}},
            {"id":"m2","chat_id":"c1","content_type":"image","content":null,
             "media_url":"/i.jpg","media_thumbnail_url":"/i_t.jpg","sender_nickname":"   "},
            {"id":"m3","content_type":"video","media_url":"/v.mp4","video_duration_seconds":0,
             "audio_duration_seconds":null,"sender_nickname":42},
            {"id":"m4","content_type":"audio","audio_duration_seconds":-3,
             "video_duration_seconds":9223372036854775807},
            {"id":"m5","content_type":"file","content":"季度报告-终版(修订3).pdf"},
            {"id":"m6","content_type":"card","card_payload":{"kind":"notify","title":"审批",
             "n":1.5,"big":18446744073709551615,"list":[true,false,null]}},
            {"id":"m7","content_type":"merged","content":"{\u0022title\u0022:\u0022聊天记录\u0022}",
             "forwarded_from_msg_id":"m1","card_payload":"not an object","reply_to":[1]},
            {"id":"m8","content_type":"location","is_recalled":true,
             "recalled_at":"2026-03-14T09:00:00Z","mentioned_user_ids":{"a":"u1"}},
            {"id":"m9","sender_id":null,"content":"系统通知","content_type":"system"},
            {"id":"m10","content":null,"content":"later value ignored","is_read":null,
             "is_read":true},
            {"id":"m11","is_bot":true,"sender_id":"bot:7","content":"🔍 searching\nline 2"},
            {},
            null,
            {"id":"m12","chat_id":"","content":"","content_type":"text"}
        ])";
        // The document path is the reference. A size of 14 confirms it neither threw nor failed to
        // parse.
        const QStringList expected = throughDocument(page);
        QCOMPARE(expected.size(), 14);
        QCOMPARE(straight(page), expected);
    }

    // A long merged card keeps the first of its items and the number it was sent with, whichever
    // way the page is read.
    void longCardReadsTheSameBothWays()
    {
        // Sends five more items than are kept. The last item is "{}" so the repeated list needs no
        // trailing comma.
        const int sent = int(json::kCardItemsKept) + 5;
        const QByteArray items = QByteArray(R"({"content":"x"},)").repeated(sent - 1) + "{}";
        const QByteArray page = R"([{"id":"m1","content_type":"merged","card_payload":{"items":[)"
            + items + R"(],"title":"t","items_total":1}}])";
        const QStringList viaDocument = throughDocument(page);
        QCOMPARE(straight(page), viaDocument);
        const std::optional<QList<MessageModel>> decoded = decodeMessagePage(page);
        QVERIFY(decoded && decoded->size() == 1 && decoded->constFirst().cardPayload);
        const Json &card = *decoded->constFirst().cardPayload;
        // Only json::kCardItemsKept items remain in the payload. The count still reports all that
        // were sent, not the payload's items_total of 1.
        QCOMPARE(card["items"].size(), json::kCardItemsKept);
        QCOMPARE(json::cardItemCount(card), std::size_t(sent));
    }

    // An empty expected value means the row only checks that both paths agree.
    void outcomesMatchTheDocumentPath_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty page") << QByteArray("[]") << QString();
        // A top-level value that is not an array is reported under the key "data".
        QTest::newRow("object page") << QByteArray(R"({"id":"m1"})") << "DecodeError data";
        QTest::newRow("text page") << QByteArray(R"("m1")") << "DecodeError data";
        QTest::newRow("element not an object")
            << QByteArray(R"([{"id":"m1"},"m2"])") << "DecodeError MessageModel";
        QTest::newRow("numeric id") << QByteArray(R"([{"id":42}])") << "DecodeError id";
        QTest::newRow("text flag") << QByteArray(R"([{"is_bot":"true"}])") << "DecodeError is_bot";
        QTest::newRow("whole fraction literal")
            << QByteArray(R"([{"audio_duration_seconds":12.0}])")
            << "DecodeError audio_duration_seconds";
        QTest::newRow("exponent") << QByteArray(R"([{"video_duration_seconds":1e3}])")
                                  << "DecodeError video_duration_seconds";
        QTest::newRow("beyond 64 bits signed")
            << QByteArray(R"([{"video_duration_seconds":9223372036854775808}])")
            << "DecodeError video_duration_seconds";
        // The SIMD parser refuses this document; the general one reads it as a fraction.
        QTest::newRow("beyond 64 bits")
            << QByteArray(R"([{"video_duration_seconds":123456789012345678901234}])")
            << "DecodeError video_duration_seconds";
        // created_at comes first in the text, but chat_id is reported, so fields are checked in
        // the decoder's own order, not document order.
        QTest::newRow("first wrong key in reading order")
            << QByteArray(R"([{"created_at":1,"chat_id":2}])") << "DecodeError chat_id";
        // For a repeated key the first value is used, so the bad 1 fails even though a valid "m1"
        // follows.
        QTest::newRow("repeated key, first wrong")
            << QByteArray(R"([{"id":1,"id":"m1"}])") << "DecodeError id";
        QTest::newRow("not JSON") << QByteArray(R"([{"id":"m1"})") << "not JSON";
        QTest::newRow("empty answer") << QByteArray() << "not JSON";
        // A string holding an invalid UTF-8 byte makes the whole page "not JSON".
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"id\":\"m\xff\"}]") << "not JSON";
        QTest::newRow("deepest allowed") << nested(json::kMaxNestingDepth) << QString();
        QTest::newRow("one level too deep") << nested(json::kMaxNestingDepth + 1) << "not JSON";
        // Pages longer than what the kept parser reads take a parser of their own, with the same
        // limits.
        const QByteArray beyondKept(qsizetype(json::kKeptParserBytes), ' ');
        const QByteArray longText(qsizetype(json::kKeptParserBytes), 'x');
        QTest::newRow("a long page")
            << "[{\"id\":\"m1\",\"content\":\"" + longText + "\"},{\"id\":\"m2\"}]" << QString();
        // The same depth limit applies when the page is long enough to need its own parser.
        QTest::newRow("deepest allowed, long")
            << nested(json::kMaxNestingDepth) + beyondKept << QString();
        QTest::newRow("one level too deep, long")
            << nested(json::kMaxNestingDepth + 1) + beyondKept << "not JSON";
    }

    void outcomesMatchTheDocumentPath()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, expected);
        const QStringList viaDocument = throughDocument(page);
        if (!expected.isEmpty())
            QCOMPARE(viaDocument, QStringList { expected });
        QCOMPARE(straight(page), viaDocument);
    }

    // Read in place when the buffer has room past its end, copied when it has none.
    void bufferWithoutSpareRoomReads()
    {
        static const char text[] = R"([{"id":"m1","content":"x"}])";
        // fromRawData wraps the static text without copying and leaves out the terminator, so the
        // buffer has no capacity past its last byte.
        const QByteArray tight = QByteArray::fromRawData(text, qsizetype(sizeof text - 1));
        QByteArray roomy(text);
        // Reserving extra capacity gives the byte path room past the end of the data.
        roomy.reserve(roomy.size() + 256);
        QCOMPARE(straight(tight), throughDocument(tight));
        QCOMPARE(straight(roomy), throughDocument(roomy));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestMessagePage)
#include "tst_message_page.moc"
