/*
 * Tests, without a GUI, the functions that turn ConversationModel values into the chats list's
 * rows and marks. conversationRow gives the title, one-line preview, unread count, flags and key.
 * conversationTimeLabel gives a time label read against a fake clock. conversationRows folds
 * pinned conversations under a header. unreadMarkOf chooses between a number and a dot, and
 * chatSheetEntries gives the action sheet's titles, actions and icons. Small builders make minimal
 * conversations and text messages. A PairedDeviceType callback supplies the paired device type
 * that device-sync rows consult.
 */
#include "screens/main/chats_rules.h"
#include "screens/main/conversation_rows.h"
#include "support/fake_clock.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using namespace Qt::StringLiterals;

// Lets QTest::addColumn and QFETCH carry ConversationModel values in data rows.
Q_DECLARE_METATYPE(veyra::ConversationModel)

namespace {

// The title is the upper-cased chat id, which is why the expected titles read "G1", "U1:U2" and so
// on.
ConversationModel conversation(const QString &chatId, const QString &type = u"private"_s)
{
    ConversationModel c;
    c.chatId = chatId;
    c.type = type;
    c.title = chatId.toUpper();
    return c;
}

// createdAt is set only when given, so messages built without it keep the model's default.
MessageModel textMessage(const QString &text, const QString &createdAt = {})
{
    MessageModel message;
    message.content = text;
    message.contentType = QStringLiteral("text");
    if (!createdAt.isEmpty())
        message.createdAt = createdAt;
    return message;
}

// Reports no paired device for any id.
std::optional<QString> noPairing(const QString &)
{
    return std::nullopt;
}

// Local wall-clock times, as the labels read them.
QString local(const QDate &date, const QTime &time)
{
    // QDateTime(date, time) is local time, and the ISO text carries no offset, so the code under
    // test reads it back as local.
    return QDateTime(date, time).toString(Qt::ISODate);
}

} // namespace

class ConversationRowsTest : public QObject
{
    Q_OBJECT

    // Saturday 14 March 2026, 09:30 local time.
    test::FakeClock m_clock;

private Q_SLOTS:
    void aRowShowsWhatItsConversationHolds_data()
    {
        QTest::addColumn<ConversationModel>("conversation");
        QTest::addColumn<QString>("pairedType");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("deviceSync");
        QTest::addColumn<bool>("mobile");

        ConversationModel group = conversation(u"g1"_s, u"group"_s);
        group.lastMessage = textMessage(u"hello all"_s);
        QTest::newRow("group") << group << QString() << u"G1"_s << u"hello all"_s << qint64(0)
                               << false << false << false << false;

        // One line: the first of the text's, the ellipsis saying more follow.
        ConversationModel lines = conversation(u"g3"_s, u"group"_s);
        // Three lines give the first line followed by an ellipsis.
        lines.lastMessage = textMessage(u"周五开会\n下午三点\n三楼"_s);
        QTest::newRow("several lines") << lines << QString() << u"G3"_s << u"周五开会…"_s
                                       << qint64(0) << false << false << false << false;
        // CR LF counts as one break, so no stray carriage return reaches the preview.
        lines.lastMessage = textMessage(u"好的\r\n收到"_s);
        QTest::newRow("lines ending in CR LF") << lines << QString() << u"G3"_s << u"好的…"_s
                                               << qint64(0) << false << false << false << false;
        // A lone trailing break does not count as a further line. It becomes a space, and no
        // ellipsis follows.
        lines.lastMessage = textMessage(u"好的\n"_s);
        QTest::newRow("one line and its break") << lines << QString() << u"G3"_s << u"好的 "_s
                                                << qint64(0) << false << false << false << false;
        // An emoji counts once as the user sees it, its selector or skin tone with it.
        for (const QString &emoji : { u"❤️"_s, u"👍🏻"_s }) {
            // Forty copies must come back whole, so no emoji is cut apart from its selector or
            // tone.
            lines.lastMessage = textMessage(emoji.repeated(40));
            QTest::addRow("forty %s", qPrintable(emoji))
                << lines << QString() << u"G3"_s << emoji.repeated(40) << qint64(0) << false
                << false << false << false;
        }

        ConversationModel unread = conversation(u"u1:u2"_s);
        unread.unread = 5;
        unread.lastMessage = textMessage(u"ping"_s);
        QTest::newRow("private, 5 unread") << unread << QString() << u"U1:U2"_s << u"ping"_s
                                           << qint64(5) << false << false << false << false;

        ConversationModel many = unread;
        // The row keeps the raw count of 120. Capping the shown text is left to unreadMarkOf, as
        // the "100" case below shows.
        many.unread = 120;
        QTest::newRow("120 unread") << many << QString() << u"U1:U2"_s << u"ping"_s << qint64(120)
                                    << false << false << false << false;

        ConversationModel muted = unread;
        muted.isMuted = true;
        QTest::newRow("muted") << muted << QString() << u"U1:U2"_s << u"ping"_s << qint64(5) << true
                               << false << false << false;

        ConversationModel pinned = conversation(u"g2"_s, u"group"_s);
        pinned.isPinned = true;
        QTest::newRow("pinned, no message") << pinned << QString() << u"G2"_s << QString()
                                            << qint64(0) << false << true << false << false;

        ConversationModel untitled = conversation(u"u1:u3"_s);
        // With no title, the row shows the fallback title instead.
        untitled.title.clear();
        QTest::newRow("no title") << untitled << QString() << u"用户"_s << QString() << qint64(0)
                                  << false << false << false << false;

        ConversationModel phone = conversation(u"device_sync:u1"_s, u"device_sync"_s);
        // A device-sync row reports a mobile peer when the paired type is "mobile" or when none is
        // recorded, and not for "tablet".
        QTest::newRow("device sync, phone")
            << phone << u"mobile"_s << u"DEVICE_SYNC:U1"_s << QString() << qint64(0) << false
            << false << true << true;
        QTest::newRow("device sync, tablet")
            << phone << u"tablet"_s << u"DEVICE_SYNC:U1"_s << QString() << qint64(0) << false
            << false << true << false;
        QTest::newRow("device sync, nothing recorded")
            << phone << QString() << u"DEVICE_SYNC:U1"_s << QString() << qint64(0) << false << false
            << true << true;
    }
    void aRowShowsWhatItsConversationHolds()
    {
        QFETCH(ConversationModel, conversation);
        QFETCH(QString, pairedType);
        // Stands in for the pairing lookup, answering every id with the row's paired type, or
        // nullopt when that column is empty.
        const PairedDeviceType paired = [&](const QString &) -> std::optional<QString> {
            if (pairedType.isEmpty())
                return std::nullopt;
            return pairedType;
        };
        const ConversationRow row = conversationRow(conversation, m_clock, paired);
        QTEST(row.shownTitle(), "title");
        QTEST(row.preview, "preview");
        QTEST(row.unread, "unread");
        QTEST(row.muted, "muted");
        QTEST(row.pinned, "pinned");
        QTEST(row.deviceSync, "deviceSync");
        QTEST(row.mobilePeer, "mobile");
        // The key is "convo:" + type + ":" + chatId, the same form the chats tab tests use.
        QCOMPARE(row.key, u"convo:"_s + conversation.type + u":"_s + conversation.chatId);
    }

    void timeLabels_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("label");
        // Every row is relative to the fake clock's date. Same-day and future times show HH:mm,
        // the day before shows its own label, and days up to six back show the weekday. Older
        // dates this year show M/d, and dates in earlier years show yyyy/M/d.
        const QDate today = m_clock.now().date();
        QTest::newRow("today") << local(today, QTime(8, 5)) << u"08:05"_s;
        QTest::newRow("later today") << local(today, QTime(23, 59)) << u"23:59"_s;
        QTest::newRow("future day") << local(today.addDays(3), QTime(7, 0)) << u"07:00"_s;
        QTest::newRow("yesterday") << local(today.addDays(-1), QTime(23, 0)) << u"昨天"_s;
        QTest::newRow("three days ago (Wednesday)")
            << local(today.addDays(-3), QTime(12, 0)) << u"星期三"_s;
        QTest::newRow("six days ago (Sunday)")
            << local(today.addDays(-6), QTime(12, 0)) << u"星期日"_s;
        QTest::newRow("ten days ago") << local(today.addDays(-10), QTime(12, 0)) << u"3/4"_s;
        QTest::newRow("new year's day") << local(QDate(2026, 1, 1), QTime(0, 0)) << u"1/1"_s;
        QTest::newRow("last year") << local(QDate(2025, 1, 5), QTime(12, 0)) << u"2025/1/5"_s;
        // UTC input is converted to local time before formatting, so the expected text is computed
        // the same way.
        QTest::newRow("utc text") << u"2026-03-14T01:05:00Z"_s
                                  << QDateTime(QDate(2026, 3, 14), QTime(1, 5), Qt::UTC)
                                         .toLocalTime()
                                         .toString(u"HH:mm"_s);
        // A null string stands for a missing time, and any text that does not parse as a time
        // gives an empty label.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("not a time") << u"yesterday-ish"_s << QString();
    }
    void timeLabels()
    {
        QFETCH(QString, time);
        // A null QString becomes nullopt, so the "empty" row tests an absent time rather than an
        // empty one.
        QTEST(conversationTimeLabel(time.isNull() ? std::nullopt : std::optional(time), m_clock),
            "label");
    }

    void theTimeComesFromTheLastTimeElseTheLastMessage()
    {
        const QString today = local(m_clock.now().date(), QTime(8, 5));
        const QString yesterday = local(m_clock.now().date().addDays(-1), QTime(8, 5));
        ConversationModel c = conversation(u"p1"_s);
        // With neither lastTime nor a message time, the row shows no time.
        QCOMPARE(conversationRow(c, m_clock, noPairing).time, QString());
        c.lastMessage = textMessage(u"hi"_s, yesterday);
        QCOMPARE(conversationRow(c, m_clock, noPairing).time, u"昨天"_s);
        c.lastTime = today;
        // Once set, lastTime takes precedence over the last message's createdAt.
        QCOMPARE(conversationRow(c, m_clock, noPairing).time, u"08:05"_s);
    }

    void pinnedConversationsFoldUnderTheirHeader()
    {
        ConversationModel first = conversation(u"a"_s);
        first.isPinned = true;
        ConversationModel second = conversation(u"b"_s, u"group"_s);
        second.isPinned = true;
        const ConversationModel other = conversation(u"c"_s);
        // The pinned conversations a and b are split by the unpinned c, to show that folding
        // gathers them under one header in their list order.
        const QList<ConversationModel> list { first, other, second };

        const auto keys = [&](bool expanded) {
            QStringList keys;
            const QList<ConversationRow> rows
                = conversationRows(list, expanded, m_clock, noPairing);
            for (const ConversationRow &row : rows)
                keys << (row.kind == ConversationRow::Kind::PinnedHeader
                        ? row.headerText() + (row.expanded ? u" ▲"_s : u" ▼"_s)
                        : row.key);
            return keys;
        };
        QCOMPARE(keys(false), (QStringList { u"2个置顶聊天 ▼"_s, u"convo:private:c"_s }));
        QCOMPARE(keys(true),
            (QStringList { u"2个置顶聊天 ▲"_s, u"convo:private:a"_s, u"convo:group:b"_s,
                u"convo:private:c"_s }));
        // Only pinned conversations, folded: the header alone.
        QCOMPARE(conversationRows({ first, second }, false, m_clock, noPairing).size(), 1);
        QVERIFY(conversationRows({ other }, false, m_clock, noPairing).first().kind
            == ConversationRow::Kind::Conversation);
        // No conversations give no rows, not even a header.
        QVERIFY(conversationRows({}, false, m_clock, noPairing).isEmpty());
    }

    void unreadMarks_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<QString>("text");
        // Counts of zero or below show nothing, even when muted. Counts from 1 to 99 show the
        // number, and 100 or more show "99+". A muted chat with unread messages shows a dot with
        // no text, whatever the count.
        QTest::newRow("none") << qint64(0) << false << false << false << QString();
        QTest::newRow("none, muted") << qint64(0) << true << false << false << QString();
        QTest::newRow("negative") << qint64(-2) << false << false << false << QString();
        QTest::newRow("one") << qint64(1) << false << true << false << u"1"_s;
        QTest::newRow("99") << qint64(99) << false << true << false << u"99"_s;
        QTest::newRow("100") << qint64(100) << false << true << false << u"99+"_s;
        QTest::newRow("muted shows a dot") << qint64(5) << true << true << true << QString();
        QTest::newRow("muted over 99") << qint64(500) << true << true << true << QString();
    }
    void unreadMarks()
    {
        QFETCH(qint64, unread);
        QFETCH(bool, muted);
        QFETCH(bool, shown);
        QFETCH(bool, dot);
        QFETCH(QString, text);
        // UnreadMark is built from shown, dot and text in that order and compared whole.
        QCOMPARE(unreadMarkOf(unread, muted), (UnreadMark { shown, dot, text }));
    }

    void sheetEntries_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("pinAccent");
        QTest::addColumn<bool>("bellOff");
        QTest::newRow("plain") << false << false
                               << QStringList { u"标为已读"_s, u"置顶该聊天"_s, u"消息免打扰"_s,
                                      u"不显示该聊天"_s }
                               << false << false;
        QTest::newRow("pinned") << true << false
                                << QStringList { u"标为已读"_s, u"取消置顶该聊天"_s,
                                       u"消息免打扰"_s, u"不显示该聊天"_s }
                                << true << false;
        QTest::newRow("muted") << false << true
                               << QStringList { u"标为已读"_s, u"置顶该聊天"_s, u"取消消息免打扰"_s,
                                      u"不显示该聊天"_s }
                               << false << true;
    }
    void sheetEntries()
    {
        QFETCH(bool, pinned);
        QFETCH(bool, muted);
        QFETCH(QStringList, titles);
        QFETCH(bool, pinAccent);
        QFETCH(bool, bellOff);
        const QList<ChatSheetEntry> entries = chatSheetEntries(pinned, muted);
        QStringList shown;
        QList<ChatSheetAction> actions;
        for (const ChatSheetEntry &entry : entries) {
            shown << entry.title;
            actions << entry.action;
        }
        QCOMPARE(shown, titles);
        // The actions keep this order in every state. Only the titles and icons change.
        QCOMPARE(actions,
            (QList<ChatSheetAction> { ChatSheetAction::MarkRead, ChatSheetAction::Pin,
                ChatSheetAction::Mute, ChatSheetAction::Hide }));
        // The pin entry takes the accent icon role only when the chat is pinned.
        QCOMPARE(entries.at(1).role == IconRole::Accent, pinAccent);
        // The mute entry uses the bell-off icon when the chat is muted, and the plain bell
        // otherwise.
        QCOMPARE(entries.at(2).icon, bellOff ? KitIcon::BellOff : KitIcon::Bell);
    }
};

VEYRA_TEST_GUILESS_MAIN(ConversationRowsTest)
#include "tst_conversation_rows.moc"
