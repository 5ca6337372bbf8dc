/*
 * Checks that WsFrameReader turns a server's WebSocket bytes into text, binary, ping, close and
 * failure events, and that it gives the same events whether the bytes come in one append or one
 * byte per append. Frames are built by wsFrame and its two shorthands, read by eventsOf and turned
 * into comparable lines by describedEvents. Every reader uses the 64-byte message limit except in
 * the memory test. That test feeds over a million bytes of pings in uneven pieces and measures how
 * much the reader holds between events.
 */
#include "services/ws_frame_reader.h"
#include "support/suite.h"

#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <optional>

using namespace veyra;

namespace {

// Small enough that the over-limit rows can announce 65 bytes and never send them.
constexpr quint64 kReaderLimit = 64;

// One frame as a server writes it: `first` is the byte of the final bit, the reserved bits and the
// opcode; `length` is the payload length announced, the payload's own when not given.
QByteArray wsFrame(int first, const QByteArray &payload, std::optional<quint64> length = {})
{
    // A given length may differ from the payload, so a row can announce a frame whose payload
    // never arrives.
    const quint64 size = length.value_or(quint64(payload.size()));
    QByteArray bytes(1, char(first));
    // The announced size picks the header form: under 126 fits in the second byte, up to 0xFFFF
    // follows marker 126 as two big-endian bytes, and anything larger follows marker 127 as eight.
    // For 300 the header is first, 126, 0x01, 0x2C. The mask bit is never set, as in a server's
    // frames.
    if (size < 126) {
        bytes.append(char(size));
    } else if (size <= 0xFFFF) {
        bytes.append(char(126));
        // Growing to 4 bytes makes room for the two length bytes after the marker, written from
        // offset 2.
        bytes.resize(4);
        qToBigEndian(quint16(size), bytes.data() + 2);
    } else {
        bytes.append(char(127));
        // Likewise ten bytes: the header byte, the marker and eight length bytes from offset 2.
        bytes.resize(10);
        qToBigEndian(size, bytes.data() + 2);
    }
    return bytes + payload;
}

QByteArray wsText(const QByteArray &payload)
{
    // 0x81 has the final bit and the text opcode, so the frame is one whole message.
    return wsFrame(0x81, payload);
}

QByteArray wsClose(int code, const QByteArray &reason = {})
{
    // Left uninitialized because qToBigEndian overwrites both bytes with the code.
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian(quint16(code), payload.data());
    return wsFrame(0x88, payload + reason);
}

// Everything the bytes complete, taken one event at a time.
QList<WsFrameEvent> eventsOf(WsFrameReader &reader, QByteArrayView bytes)
{
    // All bytes go in first, then next() is drained until it returns nothing, so one append can
    // yield several events, or none while a frame is incomplete.
    reader.append(bytes);
    QList<WsFrameEvent> events;
    while (std::optional<WsFrameEvent> event = reader.next())
        events << *event;
    return events;
}

// One line per event so whole lists compare: binary as hex, a ping's payload as Latin-1, a close
// as its code and reason, a failure as its code only.
QStringList describedEvents(const QList<WsFrameEvent> &events)
{
    QStringList lines;
    for (const WsFrameEvent &event : events) {
        switch (event.kind) {
        case WsFrameEvent::Kind::Text:
            lines << QStringLiteral("text ") + event.text;
            break;
        case WsFrameEvent::Kind::Binary:
            lines << QStringLiteral("binary ") + QString::fromLatin1(event.data.toHex());
            break;
        case WsFrameEvent::Kind::Ping:
            lines << QStringLiteral("ping ") + QString::fromLatin1(event.data);
            break;
        case WsFrameEvent::Kind::Close:
            // value_or(0) is why a close without a code reads "close 0 ".
            lines << QStringLiteral("close %1 ").arg(event.code.value_or(0)) + event.text;
            break;
        case WsFrameEvent::Kind::Failure:
            lines << QStringLiteral("failure %1").arg(event.code.value_or(0));
            break;
        }
    }
    return lines;
}

} // namespace

class TestWsFrameReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a byte stream with the lines describedEvents must give. 1002, 1007 and 1009
    // are the WebSocket close codes for a protocol error, invalid payload data and a message too
    // big.
    void frames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("events");
        const QByteArray han = "\xE6\x96\x87"; // 文
        const QByteArray smile = "\xF0\x9F\x98\x80"; // 😀

        QTest::newRow("one frame") << wsText("hi") << QStringList { "text hi" };
        // The character's first byte ends the first frame and its other two open the second, so
        // UTF-8 checking must carry a partial character across fragments.
        QTest::newRow("a character split between two frames") << wsFrame(0x01, "a" + han.left(1))
                + wsFrame(0x80, han.mid(1) + "b") << QStringList { QStringLiteral("text a文b") };
        // The ping between fragments is reported as soon as it is complete, before the message it
        // interrupts.
        QTest::newRow("an emoji split over three frames, a ping between")
            << wsFrame(0x01, smile.left(1)) + wsFrame(0x89, "p") + wsFrame(0x00, smile.mid(1, 2))
                + wsFrame(0x80, smile.mid(3))
            << QStringList { "ping p", QStringLiteral("text 😀") };
        QTest::newRow("a byte order mark stays")
            << wsText("\xEF\xBB\xBFx") << QStringList { QStringLiteral("text \uFEFFx") };
        QTest::newRow("binary in two frames")
            << wsFrame(0x02, "\x01") + wsFrame(0x80, "\x02") << QStringList { "binary 0102" };
        QTest::newRow("an empty text") << wsText({}) << QStringList { "text " };
        QTest::newRow("pongs are taken silently")
            << wsFrame(0x8A, "x") + wsText("a") << QStringList { "text a" };
        QTest::newRow("a length in two bytes")
            << wsFrame(0x81, QByteArray(60, 'a')) << QStringList { "text " + QString(60, 'a') };

        // Text that is not UTF-8, whole or in frames.
        QTest::newRow("a message ending inside a character")
            << wsFrame(0x01, "a") + wsFrame(0x80, han.left(2)) << QStringList { "failure 1007" };
        QTest::newRow("an overlong form") << wsText("\xC0\xAF") << QStringList { "failure 1007" };
        QTest::newRow("a surrogate") << wsText("\xED\xA0\x80") << QStringList { "failure 1007" };
        QTest::newRow("past the last code point")
            << wsText("\xF4\x90\x80\x80") << QStringList { "failure 1007" };

        // What the standard forbids a server.
        QTest::newRow("a masked frame")
            << QByteArray("\x81\x82\x01\x02\x03\x04hi", 8) << QStringList { "failure 1002" };
        QTest::newRow("a reserved bit") << wsFrame(0xC1, "hi") << QStringList { "failure 1002" };
        QTest::newRow("an unknown opcode") << wsFrame(0x83, "hi") << QStringList { "failure 1002" };
        QTest::newRow("a continuation with nothing to continue")
            << wsFrame(0x80, "hi") << QStringList { "failure 1002" };
        QTest::newRow("a new message inside a fragmented one")
            << wsFrame(0x01, "a") + wsText("b") << QStringList { "failure 1002" };
        QTest::newRow("a fragmented ping") << wsFrame(0x09, "p") << QStringList { "failure 1002" };
        // Control frames may carry at most 125 bytes. 126 is also over kReaderLimit, yet the row
        // expects the protocol failure, not the size failure.
        QTest::newRow("a ping of 126 bytes")
            << wsFrame(0x89, QByteArray(126, 'p')) << QStringList { "failure 1002" };
        // Only the header is sent; a 64-bit length with its top bit set fails before any payload.
        QTest::newRow("a length with its top bit set")
            << wsFrame(0x82, {}, quint64(1) << 63) << QStringList { "failure 1002" };

        // Over the limit: failed as soon as the length is known, before any payload.
        QTest::newRow("a frame over the limit")
            << wsFrame(0x81, {}, kReaderLimit + 1) << QStringList { "failure 1009" };
        // 40 bytes already taken plus 25 announced makes 65, one over 64, so the failure comes at
        // the second header.
        QTest::newRow("a message over the limit in frames") << wsFrame(0x01, QByteArray(40, 'a'))
                + wsFrame(0x80, {}, kReaderLimit - 39) << QStringList { "failure 1009" };
        // 40 plus 24 is exactly 64, which is still accepted.
        QTest::newRow("a message at the limit in frames")
            << wsFrame(0x01, QByteArray(40, 'a'))
                + wsFrame(0x80, QByteArray(kReaderLimit - 40, 'b'))
            << QStringList { "text " + QString(40, 'a') + QString(kReaderLimit - 40, 'b') };

        // The close, and nothing after it.
        QTest::newRow("a close with a code and a reason")
            << wsClose(4402, "revoked") + wsText("late") << QStringList { "close 4402 revoked" };
        QTest::newRow("a close without a code") << wsFrame(0x88, {}) << QStringList { "close 0 " };
        QTest::newRow("a close of one byte")
            << wsFrame(0x88, "\x03") << QStringList { "failure 1002" };
        QTest::newRow("a close with a reason that is not UTF-8")
            << wsClose(1000, "\xC0\xAF") << QStringList { "failure 1007" };
        QTest::newRow("nothing after a failure")
            << wsFrame(0x83, {}) + wsText("late") << QStringList { "failure 1002" };
    }
    // Read at once, and a byte at a time as a slow line brings them: the same events.
    void frames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, events);
        // Only the whole read is checked for held bytes; the byte-wise reader is compared on its
        // events alone.
        WsFrameReader whole(kReaderLimit);
        QCOMPARE(describedEvents(eventsOf(whole, bytes)), events);
        QCOMPARE(whole.heldBytes(), 0);
        WsFrameReader bytewise(kReaderLimit);
        QList<WsFrameEvent> read;
        // A full drain after every single byte puts a split point inside every header, payload and
        // character.
        for (const char byte : bytes)
            read += eventsOf(bytewise, QByteArrayView(&byte, 1));
        QCOMPARE(describedEvents(read), events);
    }

    void closeCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("sendable");
        // Codes the reader must report as closes; those in the second list must fail with 1002.
        for (const int code : { 1000, 1001, 1003, 1007, 1011, 1012, 1014, 3000, 4401, 4402, 4999 })
            QTest::addRow("%d", code) << code << true;
        for (const int code : { 0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 65535 })
            QTest::addRow("%d", code) << code << false;
    }
    void closeCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, sendable);
        WsFrameReader reader(kReaderLimit);
        // wsClose(code) sends no reason, hence the trailing space in "close %1 ".
        QCOMPARE(describedEvents(eventsOf(reader, wsClose(code))),
            QStringList { sendable ? QStringLiteral("close %1 ").arg(code)
                                   : QStringLiteral("failure 1002") });
    }

    // Bytes that complete many events are taken one event at a time: between them the reader
    // holds no more than the start of the frame it is inside, and a message's payload goes into
    // the message as it comes rather than waiting whole beside it.
    void holdsOnlyTheFrameItIsInside()
    {
        QByteArray bytes;
        // Ping payloads cycle through lengths 0 to 125, all with two-byte headers, so the longest
        // ping frame is 127 bytes.
        for (int i = 0; i < 20000; ++i)
            bytes += wsFrame(0x89, QByteArray(i % 126, 'p'));
        const QByteArray message(1000, 'm');
        bytes += wsFrame(0x82, message);
        // A 2 KiB limit leaves room for the 1000-byte message.
        WsFrameReader reader(2 * 1024);
        int pings = 0;
        QList<WsFrameEvent> messages;
        qsizetype mostHeld = 0;
        constexpr qsizetype kPiece = 4093; // cuts frames anywhere
        for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
            // The last piece is cut short to what remains.
            reader.append(QByteArrayView(bytes).sliced(at, std::min(kPiece, bytes.size() - at)));
            while (std::optional<WsFrameEvent> event = reader.next()) {
                if (event->kind == WsFrameEvent::Kind::Ping)
                    ++pings;
                else
                    messages << *event;
            }
            // bytes.size() - message.size() is where the binary payload starts and at + kPiece is
            // the end of what has been appended, so the clamp gives how many message bytes the
            // reader has so far, from 0 to 1000. Those belong to the message being built and are
            // subtracted, leaving only the bytes of an unfinished frame.
            const qsizetype messageSoFar = std::clamp<qsizetype>(
                at + kPiece - (bytes.size() - message.size()), 0, message.size());
            mostHeld = std::max(mostHeld, reader.heldBytes() - messageSoFar);
        }
        QCOMPARE(pings, 20000);
        QCOMPARE(describedEvents(messages),
            QStringList { "binary " + QString::fromLatin1(message.toHex()) });
        // Two header bytes plus the largest 125-byte ping payload bound what may wait for an
        // incomplete frame.
        QVERIFY2(mostHeld <= 2 + 125, qPrintable(QString::number(mostHeld)));
        // Once the last piece is read the message has been taken, so nothing is left.
        QCOMPARE(reader.heldBytes(), 0);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestWsFrameReader)
#include "tst_ws_frame_reader.moc"
