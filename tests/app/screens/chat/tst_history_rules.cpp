#include "screens/chat/open/history_rules.h"
#include "support/suite.h"

#include <QDateTime>
#include <QTest>

using namespace veyra;

namespace {

constexpr int kShortPage = 3;
constexpr int kGapPages = 3;
const QString kMe = QStringLiteral("me");

// Reading to meet the list within three pages of three, then on down its newest `shown`, at most
// `shownPages` pages; past them the `readerPages` pages around the listed message `readerAt`.
CatchUpReach reachOf(qsizetype shown, int shownPages = 10,
    std::optional<qsizetype> readerAt = std::nullopt, int readerPages = 0)
{
    CatchUpReach reach;
    reach.pageSize = kShortPage;
    reach.gapPages = kGapPages;
    reach.shown = shown;
    reach.shownPages = shownPages;
    reach.readerAt = readerAt;
    reach.readerPages = readerPages;
    return reach;
}

// Messages as the cases write them, newest first: "7" is message m7 by the other side, "o7" one
// of the user's own; a trailing "r" marks it read, "x" recalled, "n" without a time, "s" at the
// time of the message written after it. Times follow the number.
QList<MessageModel> listOf(const QString &written)
{
    QList<MessageModel> messages;
    QList<bool> sameAsNext;
    for (QString token : written.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        MessageModel message;
        message.chatId = QStringLiteral("c1");
        message.senderId = token.startsWith(QLatin1Char('o')) ? kMe : QStringLiteral("peer");
        if (token.startsWith(QLatin1Char('o')))
            token.remove(0, 1);
        bool timed = true;
        bool same = false;
        while (!token.isEmpty() && !token.back().isDigit()) {
            const QChar flag = token.back();
            token.chop(1);
            message.isRead = message.isRead || flag == QLatin1Char('r');
            message.isRecalled = message.isRecalled || flag == QLatin1Char('x');
            timed = timed && flag != QLatin1Char('n');
            same = same || flag == QLatin1Char('s');
        }
        sameAsNext.append(same);
        message.id = QStringLiteral("m") + token;
        message.content = QStringLiteral("text ") + token;
        if (timed)
            message.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0))
                                    .addSecs(60 * token.toInt())
                                    .toString(Qt::ISODate);
        messages.append(message);
    }
    for (qsizetype i = messages.size() - 2; i >= 0; --i) {
        if (sameAsNext.at(i))
            messages[i].createdAt = messages.at(i + 1).createdAt;
    }
    return messages;
}

QSet<QString> idsOf(const QString &written)
{
    QSet<QString> ids;
    for (const MessageModel &message : listOf(written))
        ids.insert(message.id);
    return ids;
}

QStringList idList(const QList<MessageModel> &messages)
{
    QStringList ids;
    for (const MessageModel &message : messages)
        ids << message.id;
    return ids;
}

// What a server holding `server` (newest first) answers for a page below the cursor: its
// `size` newest messages older than it.
QList<MessageModel> pageBelow(
    const QList<MessageModel> &server, const std::optional<QString> &cursor, int size)
{
    QList<MessageModel> page;
    for (const MessageModel &message : server) {
        if (page.size() == size)
            break;
        if (!cursor || (message.createdAt && *message.createdAt < *cursor))
            page.append(message);
    }
    return page;
}

// The messages written back as the cases write them.
QString writtenOf(const QList<MessageModel> &messages)
{
    QStringList tokens;
    for (const MessageModel &message : messages) {
        tokens << (message.senderId == kMe ? QStringLiteral("o") : QString()) + message.id.mid(1)
                + (message.isRead ? QStringLiteral("r") : QString())
                + (message.isRecalled ? QStringLiteral("x") : QString());
    }
    return tokens.join(QLatin1Char(' '));
}

} // namespace

class TestHistoryRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A catch-up reads back page by page until a page meets what the list held (or the chat's
    // first message), then puts what it missed below what was shown since; pages that never meet
    // it, or come again unchanged, start the list again from what came. After a gap it reads on
    // down the messages shown, and what was listed beyond the oldest its pages hold goes; what an
    // older page listed since stays.
    void catchUpJoinsOrStartsAgain_data()
    {
        QTest::addColumn<QString>("listed"); // when the pages are read, newest first
        QTest::addColumn<QString>("shownWhileBehind");
        QTest::addColumn<int>("shown"); // the newest listed the pages are to reach
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("read"); // pages taken before reading is over
        QTest::addColumn<QString>("missed");
        QTest::addColumn<int>("above");
        QTest::addColumn<QString>("restart"); // "-": the list is joined
        QTest::addColumn<QString>("oldestReached"); // "-": nothing listed goes
        // Listed below the rest by an older page since the catch-up began.
        QTest::addColumn<QString>("pagedMeanwhile");

        QTest::newRow("the first page meets the list")
            << "4 3 2 1"
            << "" << 0 << QStringList { "6 5 4" } << 1 << "6 5" << 0 << "-"
            << "-"
            << "";
        QTest::newRow("several pages") << "2 1"
                                       << "" << 0 << QStringList { "9 8 7", "6 5 4", "3 2 1" } << 3
                                       << "9 8 7 6 5 4 3" << 0 << "-"
                                       << "-"
                                       << "";
        QTest::newRow("an empty list takes the newest page")
            << ""
            << "" << 0 << QStringList { "3 2 1" } << 1 << "3 2 1" << 0 << "-"
            << "-"
            << "";
        QTest::newRow("a short page is the chat's first")
            << "9 2 1"
            << "9" << 0 << QStringList { "5 4" } << 1 << "5 4" << 1 << "-"
            << "-"
            << "";
        QTest::newRow("pushed meanwhile and in the pages")
            << "9 2 1"
            << "9" << 0 << QStringList { "9 8 7", "6 5 4", "3 2 1" } << 3 << "9 8 7 6 5 4 3" << 0
            << "-"
            << "-"
            << "";
        QTest::newRow("pushed after the pages were read")
            << "10 2 1"
            << "10" << 0 << QStringList { "4 3 2" } << 1 << "4 3" << 1 << "-"
            << "-"
            << "";
        QTest::newRow("a page repeated")
            << "10 2 1"
            << "10" << 0 << QStringList { "9 8 7", "9 8 7" } << 2 << "" << 1 << "10 9 8 7"
            << "-"
            << "";
        QTest::newRow("never meeting the list")
            << "2 1"
            << "" << 0 << QStringList { "15 14 13", "12 11 10", "9 8 7", "6 5 4" } << 3 << "" << 0
            << "15 14 13 12 11 10 9 8 7"
            << "-"
            << "";
        QTest::newRow("no time to go on from")
            << "2 1"
            << "" << 0 << QStringList { "9 8 7n", "6 5 4" } << 1 << "" << 0 << "9 8 7"
            << "-"
            << "";
        QTest::newRow("down every message shown")
            << "6 5 4 3 2 1"
            << "" << 6 << QStringList { "6 5 4", "3 2 1", "0" } << 2 << "" << 0 << "-"
            << "-"
            << "";
        QTest::newRow("a gap, then down what is shown")
            << "5 4 3 2 1"
            << "" << 5 << QStringList { "8 7 6", "5 4 3", "2 1 0", "0" } << 3 << "8 7 6" << 0 << "-"
            << "-"
            << "";
        QTest::newRow("listed beyond what is shown at most")
            << "7 6 5 4 3 2 1"
            << "" << 4 << QStringList { "7 6 5", "4 3 2", "1" } << 2 << "" << 0 << "-"
            << "2"
            << "";
        QTest::newRow("the oldest shown gone from the server")
            << "18 17 16 15 14 13 12 11"
            << "" << 4 << QStringList { "18 17 16", "14 13 12", "11 10 9", "8 7 6" } << 3 << "" << 0
            << "-"
            << "-"
            << "";
        QTest::newRow("no time to go on down what is shown")
            << "9 8 7 6 5 4"
            << "" << 6 << QStringList { "9 8 7n", "6 5 4" } << 1 << "" << 0 << "-"
            << "7"
            << "";
        QTest::newRow("an older page listed meanwhile stays")
            << "6 5 4"
            << "" << 3 << QStringList { "8 7 6", "5 4 3" } << 2 << "8 7" << 0 << "-"
            << "-"
            << "3 2 1";
    }
    void catchUpJoinsOrStartsAgain()
    {
        QFETCH(QString, listed);
        QFETCH(QString, shownWhileBehind);
        QFETCH(int, shown);
        QFETCH(QStringList, pages);
        QFETCH(int, read);
        QFETCH(QString, missed);
        QFETCH(int, above);
        QFETCH(QString, restart);
        QFETCH(QString, oldestReached);
        QFETCH(QString, pagedMeanwhile);

        CatchUpReading reading(listOf(listed), idsOf(shownWhileBehind), reachOf(shown));
        int taken = 0;
        for (const QString &page : std::as_const(pages)) {
            ++taken;
            if (!reading.take(listOf(page)))
                break;
        }
        QCOMPARE(taken, read);
        const CatchUpMerge merge
            = mergeCatchUp(listOf(listed + QLatin1Char(' ') + pagedMeanwhile), reading, kMe);
        if (restart == QStringLiteral("-")) {
            QVERIFY(!merge.restart);
            QCOMPARE(idList(merge.missed), idList(listOf(missed)));
            QCOMPARE(merge.above, above);
        } else {
            QVERIFY(merge.restart);
            QCOMPARE(idList(*merge.restart), idList(listOf(restart)));
        }
        QCOMPARE(merge.oldestReached.value_or(QStringLiteral("-")),
            oldestReached == QStringLiteral("-") ? oldestReached
                                                 : QStringLiteral("m") + oldestReached);
        QCOMPARE(writtenOf(merge.updated), QString());
    }

    // A reader scrolled back further than the pages read down what is shown: past them the pages
    // go to where the reader is (the one ending with the message heading their view, and the
    // one above it), not through everything in between; what those pages hold of the shown
    // messages wins, and nothing shown goes.
    void catchUpReadsAroundTheReader_data()
    {
        QTest::addColumn<int>("shownPages");
        QTest::addColumn<int>("readerAt"); // -1: at the newest end
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("cursors"); // after each page taken; "-" for none
        QTest::addColumn<QString>("updated");

        const QStringList pages { "13 12 11", "10 9 8", "6 5x 4", "3 2 1", "0" };
        QTest::newRow("past the bound, around the reader")
            << 1 << 8 << pages << QStringList { "11", "7", "4", "-" } << "5x";
        QTest::newRow("the reader within the bound")
            << 1 << 1 << pages << QStringList { "11", "-" } << "";
        QTest::newRow("at the newest end") << 1 << -1 << pages << QStringList { "11", "-" } << "";
        QTest::newRow("everything shown within the bound")
            << 10 << 8 << QStringList { "13 12 11", "10 9 8", "7 6 5x", "4 3 2", "1" }
            << QStringList { "11", "8", "5", "2", "-" } << "5x";
    }
    void catchUpReadsAroundTheReader()
    {
        QFETCH(int, shownPages);
        QFETCH(int, readerAt);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, cursors);
        QFETCH(QString, updated);
        const QList<MessageModel> listed = listOf("12 11 10 9 8 7 6 5 4 3 2 1");
        const std::optional<qsizetype> reader
            = readerAt < 0 ? std::nullopt : std::optional<qsizetype>(readerAt);
        CatchUpReading reading(listed, {}, reachOf(listed.size(), shownPages, reader, 2));
        QStringList taken;
        for (const QString &page : std::as_const(pages)) {
            const std::optional<QString> next = reading.take(listOf(page));
            const auto at = std::find_if(listed.cbegin(), listed.cend(),
                [&](const MessageModel &message) { return message.createdAt == next; });
            taken << (!next ? QStringLiteral("-") : at == listed.cend() ? *next : at->id.mid(1));
            if (!next)
                break;
        }
        QCOMPARE(taken, cursors);
        const CatchUpMerge merge = mergeCatchUp(listed, reading, kMe);
        QVERIFY(!merge.restart);
        QCOMPARE(idList(merge.missed), QStringList { QStringLiteral("m13") });
        QVERIFY(!merge.oldestReached);
        QCOMPARE(writtenOf(merge.updated), updated);
    }

    // A check of chosen messages with the server reads the page from just above the newest of
    // them, then on from where a page ended while the next lies below it, else from just above
    // that one. One whose time a page stands for and that it does not hold is no longer served.
    // One without a time, one the pages stand still above among messages of its time, or one
    // past the bound of pages stays unsettled.
    void serverCheckReadsAroundTheChosen_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("maxPages");
        // The message at whose time each page was read from, newest first; "newest" for none.
        QTest::addColumn<QStringList>("cursors");
        QTest::addColumn<QString>("recalled"); // of those chosen, as the pages hold them
        QTest::addColumn<QString>("gone");
        QTest::addColumn<bool>("settled");

        const QString twelve = QStringLiteral("12 11 10 9 8 7 6 5 4 3 2 1");
        QTest::newRow("nothing chosen") << twelve << twelve << "" << 10 << QStringList() << ""
                                        << "" << true;
        QTest::newRow("a run of them")
            << twelve << twelve << "6 5 4 3" << 10 << QStringList { "7", "4" } << ""
            << "" << true;
        QTest::newRow("far apart, a page each")
            << twelve << twelve << "11 4" << 10 << QStringList { "12", "5" } << ""
            << "" << true;
        QTest::newRow("the newest listed") << "12 11 10"
                                           << "13 12 11 10"
                                           << "12" << 10 << QStringList { "newest" } << ""
                                           << "" << true;
        QTest::newRow("recalled meanwhile") << "6 5 4 3"
                                            << "6 5x 4 3"
                                            << "5 3" << 10 << QStringList { "6" } << "5x"
                                            << "" << true;
        QTest::newRow("no longer served") << "6 5 4 3 2"
                                          << "6 4 3 2 1"
                                          << "5" << 10 << QStringList { "6" } << ""
                                          << "5" << true;
        QTest::newRow("no longer served, down to the chat's first")
            << "3 2 1"
            << "3 1"
            << "2" << 10 << QStringList { "3" } << ""
            << "2" << true;
        QTest::newRow("the server holds more between")
            << "9 2 1"
            << "9 8 7 6 5 4 3 2 1"
            << "2" << 10 << QStringList { "9", "6", "3" } << ""
            << "" << true;
        QTest::newRow("a page ends among messages of its time")
            << "7 6 5 4s 3 2 1"
            << "7 6 5 4s 3 2 1"
            << "6 3" << 10 << QStringList { "7", "5" } << ""
            << "" << true;
        QTest::newRow("more of one time than a page holds")
            << "9 8s 7s 6s 5 4"
            << "9 8s 7s 6s 5 4"
            << "5" << 10 << QStringList { "9" } << ""
            << "" << false;
        QTest::newRow("no time to page to") << "5 4n 3"
                                            << "5 4n 3"
                                            << "4" << 10 << QStringList() << ""
                                            << "" << false;
        QTest::newRow("past the bound")
            << twelve << twelve << "11 7 3" << 2 << QStringList { "12", "8" } << ""
            << "" << false;
    }
    void serverCheckReadsAroundTheChosen()
    {
        QFETCH(QString, listed);
        QFETCH(QString, server);
        QFETCH(QString, chosen);
        QFETCH(int, maxPages);
        QFETCH(QStringList, cursors);
        QFETCH(QString, recalled);
        QFETCH(QString, gone);
        QFETCH(bool, settled);
        const QList<MessageModel> held = listOf(server);
        const QSet<QString> ids = idsOf(chosen);
        ServerCheckReading reading(listOf(listed), ids, kShortPage, maxPages);
        QStringList taken;
        while (reading.readsOn() && taken.size() < 20) {
            const std::optional<QString> cursor = reading.cursor();
            const auto at = std::find_if(held.cbegin(), held.cend(),
                [&](const MessageModel &message) { return message.createdAt == cursor; });
            taken << (!cursor ? QStringLiteral("newest") : at->id.mid(1));
            reading.take(pageBelow(held, cursor, kShortPage));
        }
        QCOMPARE(taken, cursors);
        QList<MessageModel> recalledRead;
        for (const MessageModel &message : reading.read()) {
            if (ids.contains(message.id) && message.isRecalled)
                recalledRead << message;
        }
        QCOMPARE(writtenOf(recalledRead), recalled);
        QCOMPARE(reading.gone(), idList(listOf(gone)));
        QCOMPARE(reading.settled(), settled);
    }

    // What the server says of the messages listed wins once the pages are read: what it recalled
    // shows as recalled, the user's own show read where it has them read, and a read it has of
    // one of them covers the own messages older than the pages reach. A read is never withdrawn:
    // one heard while the pages were on their way is newer than they are. Others' messages show
    // no read state, and a recall mark keeps showing what it did.
    void serverStatesWin_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("updated");

        QTest::newRow("the same") << "o4r 3 o2 1"
                                  << "o4r 3 o2 1"
                                  << "";
        QTest::newRow("recalled meanwhile") << "o4 3 2 1"
                                            << "o4 3x 2 1"
                                            << "3x";
        QTest::newRow("an own one recalled and read") << "o5 o4"
                                                      << "o5r o4x"
                                                      << "o5r o4x";
        QTest::newRow("a recall mark stays") << "3x 2"
                                             << "3 2"
                                             << "";
        QTest::newRow("own ones read") << "o4 3 o2 1"
                                       << "o4r 3 o2r 1"
                                       << "o4r o2r";
        QTest::newRow("own ones read stay read") << "o4r 3 o2r"
                                                 << "o4 3 o2"
                                                 << "";
        QTest::newRow("others' ones read") << "4 3"
                                           << "4r 3r"
                                           << "";
        QTest::newRow("read beyond the pages") << "o9 8 o3 o2 1 o0r"
                                               << "o9 8 o3r"
                                               << "o3r o2r";
        QTest::newRow("read in the pages only") << "o9 o8 o3"
                                                << "o9 o8r o3"
                                                << "o8r";
    }
    void serverStatesWin()
    {
        QFETCH(QString, listed);
        QFETCH(QString, page);
        QFETCH(QString, updated);
        const QList<MessageModel> list = listOf(listed);
        CatchUpReading reading(list, {}, reachOf(0));
        QVERIFY(!reading.take(listOf(page)));
        QCOMPARE(writtenOf(mergeCatchUp(list, reading, kMe).updated), updated);
    }
};

VEYRA_TEST_MAIN(TestHistoryRules)
#include "tst_history_rules.moc"
