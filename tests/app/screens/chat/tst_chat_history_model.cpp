#include "screens/chat/bubbles/message_bubble_delegate.h"
#include "screens/chat/open/chat_history_model.h"
#include "services/local_media_cache.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_picture_loader.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QTest>

#include <utility>

using namespace veyra;

namespace {

MessageModel messageOf(int number)
{
    MessageModel message;
    message.id = QStringLiteral("m%1").arg(number);
    message.chatId = QStringLiteral("c1");
    message.content = QStringLiteral("message %1").arg(number);
    return message;
}

// Newest first, as the server sends a page.
QList<MessageModel> pageOf(int newest, int count)
{
    QList<MessageModel> page;
    for (int number = newest; number > newest - count; --number)
        page.append(messageOf(number));
    return page;
}

// Every loaded message is found where it lies, by id and by row.
bool lookupsAgree(const ChatHistoryModel &model)
{
    const QList<MessageModel> &messages = model.messages();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString &id = messages.at(i).id;
        const int row = model.rowOfMessage(id);
        if (model.find(id) != &messages.at(i) || row != int(messages.size() - 1 - i)
            || model.messageAt(row) != &messages.at(i) || !model.contains(id))
            return false;
    }
    return true;
}

// A message of the other side at the minute, counted from a fixed morning.
MessageModel messageAt(int number, int minute)
{
    MessageModel message = messageOf(number);
    message.senderId = QStringLiteral("u2");
    message.contentType = QStringLiteral("text");
    message.createdAt
        = QDateTime(QDate(2026, 3, 14), QTime(8, 0)).addSecs(60 * minute).toString(Qt::ISODate);
    return message;
}

// The history in the list the chat screen shows it in, painted by the chat's bubbles.
struct ShownHistory
{
    explicit ShownHistory(const Clock &clock)
        : delegate(clock, BubbleMedia { pictures, noMedia, sentFiles })
        , unseen(clock, BubbleMedia { pictures, noMedia, sentFiles })
    {
        view.setFlow(PaintedListView::Flow::BottomUp);
        view.setModel(&model);
        view.setDelegate(&delegate);
        view.resize(480, 2000);
    }

    // Rows whose height in the list differs from what a delegate that never saw them measures.
    QStringList misplaced()
    {
        unseen.clearCache();
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            const int measured = unseen.geometry(index, view.viewport()->width(), &view).height;
            const int shown = view.visualRect(index).height();
            if (shown != measured)
                rows << QStringLiteral("%1: %2 for %3")
                            .arg(model.messageAt(row)->id)
                            .arg(shown)
                            .arg(measured);
        }
        return rows;
    }

    ChatHistoryModel model;
    QAbstractItemModelTester tester { &model,
        QAbstractItemModelTester::FailureReportingMode::QtTest };
    PaintedListView view;
    // Nothing to download: the bubbles are measured without pictures.
    MediaImageServices noMedia;
    MediaPictureLoader pictures { noMedia };
    LocalMediaCache sentFiles;
    MessageBubbleDelegate delegate;
    MessageBubbleDelegate unseen;
};

} // namespace

class TestChatHistoryModel : public QObject
{
    Q_OBJECT

    test::FakeClock m_clock;

private Q_SLOTS:
    void lookupsFollowEveryChange()
    {
        ChatHistoryModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.appendOlderPage(pageOf(300, 50)), 50);
        // An overlapping page adds only what is new.
        QCOMPARE(model.appendOlderPage(pageOf(260, 50)), 40);
        QVERIFY(model.insertNewest(messageOf(301)));
        QVERIFY(!model.insertNewest(messageOf(250)));
        QVERIFY(lookupsAgree(model));
        QCOMPARE(model.messages().first().id, QStringLiteral("m301"));
        QCOMPARE(model.messages().last().id, QStringLiteral("m211"));

        // One near the newest end and one near the oldest: either side closes the gap.
        QVERIFY(model.removeMessage(QStringLiteral("m299")));
        QVERIFY(model.removeMessage(QStringLiteral("m215")));
        QVERIFY(!model.removeMessage(QStringLiteral("m215")));
        QVERIFY(!model.contains(QStringLiteral("m299")));
        QCOMPARE(model.find(QStringLiteral("m215")), nullptr);
        QCOMPARE(model.rowOfMessage(QStringLiteral("m215")), -1);
        QVERIFY(lookupsAgree(model));

        MessageModel recalled = messageOf(280);
        recalled.isRecalled = true;
        QVERIFY(model.replaceMessage(recalled.id, recalled));
        QVERIFY(model.find(recalled.id)->isRecalled);
        QVERIFY(model.appendOlderPage(pageOf(210, 50)) == 50);
        QVERIFY(model.insertNewest(messageOf(302)));
        QVERIFY(lookupsAgree(model));
        // Messages that came before the newest one go in below it, what is loaded left out.
        QCOMPARE(model.insertBelowNewest(
                     { messageOf(400), messageOf(301), messageOf(399), messageOf(400) }, 1),
            2);
        QStringList newest;
        for (const MessageModel &message : model.messages().mid(0, 4))
            newest << message.id;
        QCOMPARE(newest, (QStringList { "m302", "m400", "m399", "m301" }));
        QVERIFY(lookupsAgree(model));

        model.clear();
        QVERIFY(!model.contains(QStringLiteral("m300")));
        QCOMPARE(model.appendOlderPage(pageOf(20, 20)), 20);
        QVERIFY(lookupsAgree(model));
    }

    // What a catch-up read back goes between what the list shows where the server has it:
    // messages shown while the list was behind keep their places among the missed ones.
    void missedMessagesTakeTheServersOrder_data()
    {
        QTest::addColumn<QList<int>>("shown"); // newest first
        QTest::addColumn<QList<int>>("read"); // newest first, down to what the list held
        QTest::addColumn<int>("above");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("none of them shown") << QList<int> { 9, 2, 1 } << QList<int> { 5, 4, 3 } << 1
                                            << QList<int> { 9, 5, 4, 3, 2, 1 };
        QTest::newRow("the newest shown") << QList<int> { 5, 2, 1 } << QList<int> { 5, 4, 3 } << 0
                                          << QList<int> { 5, 4, 3, 2, 1 };
        QTest::newRow("shown between them")
            << QList<int> { 9, 7, 5, 2, 1 } << QList<int> { 8, 7, 6, 5, 4, 3 } << 1
            << QList<int> { 9, 8, 7, 6, 5, 4, 3, 2, 1 };
    }
    void missedMessagesTakeTheServersOrder()
    {
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, read);
        QFETCH(int, above);
        QFETCH(QList<int>, expected);
        const auto messagesOf = [](const QList<int> &numbers) {
            QList<MessageModel> messages;
            for (int number : numbers)
                messages.append(messageOf(number));
            return messages;
        };
        ChatHistoryModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.appendOlderPage(messagesOf(shown));
        QCOMPARE(model.insertMissed(messagesOf(read), above), expected.size() - shown.size());
        QStringList ids;
        for (const MessageModel &message : model.messages())
            ids << message.id;
        QStringList expectedIds;
        for (int number : expected)
            expectedIds << QStringLiteral("m%1").arg(number);
        QCOMPARE(ids, expectedIds);
        QVERIFY(lookupsAgree(model));
    }

    // A row opens with a time divider when its older neighbour is far off in time or missing, so
    // a row whose neighbour changes takes another height: the list measures it again, wherever
    // the change came from.
    void rowsFollowTheirOlderNeighbour_data()
    {
        QTest::addColumn<QString>("change");
        // An older page under the oldest row, a minute before it: its divider goes.
        QTest::newRow("an older page") << "older page";
        // Messages put in below the newest, close before it: its divider goes.
        QTest::newRow("missed messages below the newest") << "missed";
        // The message between two far apart leaves: the newer one gets a divider.
        QTest::newRow("a message removed") << "remove";
        // The oldest rows let go: the new oldest one has no neighbour and gets a divider.
        QTest::newRow("the oldest let go") << "drop";
    }
    void rowsFollowTheirOlderNeighbour()
    {
        QFETCH(QString, change);
        ShownHistory shown(m_clock);
        // Newest first: m4 alone after a long pause, m3 close after m2, m1 long before.
        shown.model.appendOlderPage(
            { messageAt(4, 60), messageAt(3, 32), messageAt(2, 30), messageAt(1, 0) });
        QVERIFY2(
            shown.misplaced().isEmpty(), qPrintable(shown.misplaced().join(QStringLiteral("; "))));

        if (change == QStringLiteral("older page")) {
            QCOMPARE(shown.model.appendOlderPage({ messageAt(0, -1) }), 1);
        } else if (change == QStringLiteral("missed")) {
            QCOMPARE(shown.model.insertMissed({ messageAt(5, 59) }, 1), 1);
        } else if (change == QStringLiteral("remove")) {
            QVERIFY(shown.model.removeMessage(QStringLiteral("m2")));
        } else {
            QCOMPARE(shown.model.dropOldestBeyond(2), 2);
        }
        QVERIFY2(
            shown.misplaced().isEmpty(), qPrintable(shown.misplaced().join(QStringLiteral("; "))));
    }

    void dropsTheOldestBeyondTheWindow()
    {
        ChatHistoryModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.appendOlderPage(pageOf(300, 100));
        QVERIFY(model.insertNewest(messageOf(301)));
        QCOMPARE(model.dropOldestBeyond(150), 0);
        QCOMPARE(model.dropOldestBeyond(30), 71);
        QCOMPARE(model.rowCount(), 30);
        QCOMPARE(model.messages().first().id, QStringLiteral("m301"));
        QCOMPARE(model.messages().last().id, QStringLiteral("m272"));
        QVERIFY(!model.contains(QStringLiteral("m271")));
        QVERIFY(lookupsAgree(model));
        // What was let go can come back as an older page, and the window keeps moving.
        QCOMPARE(model.appendOlderPage(pageOf(271, 10)), 10);
        QVERIFY(model.insertNewest(messageOf(302)));
        QVERIFY(model.removeMessage(QStringLiteral("m290")));
        QVERIFY(lookupsAgree(model));
        QCOMPARE(model.dropOldestBeyond(0), 40);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.insertNewest(messageOf(303)));
        QVERIFY(lookupsAgree(model));
    }

    // Each older page used to copy the whole history into storage of the exact new size; the
    // storage now grows by steps, so a long chat loaded page by page moves a few times only.
    void olderPagesDoNotMoveTheHistoryEachTime()
    {
        ChatHistoryModel model;
        constexpr int kPages = 200;
        int moves = 0;
        const MessageModel *storage = nullptr;
        for (int page = 0; page < kPages; ++page) {
            model.appendOlderPage(pageOf(100000 - page * 50, 50));
            if (std::exchange(storage, model.messages().constData()) != storage)
                ++moves;
        }
        QCOMPARE(model.messages().size(), kPages * 50);
        QVERIFY2(moves <= 24, qPrintable(QStringLiteral("%1 moves").arg(moves)));
    }
};

VEYRA_TEST_MAIN(TestChatHistoryModel)
#include "tst_chat_history_model.moc"
