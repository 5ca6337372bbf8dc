/*
 * Checks three list helpers for chat messages: inserting a message at the front only if its id is
 * new, appending a page of older messages at the back, and marking a user's own messages read.
 * Local builders make messages that differ only in id, sender and read flag, all in one chat.
 * idsOf flattens a list to its ids so that order can be compared in one step. Each helper is
 * judged by its return value, a flag or a count, and by the ids, order and fields left in the list
 * afterward.
 */
#include "support/suite.h"
#include "utils/message_merge.h"

#include <QTest>

using namespace veyra;

namespace {

// Every message gets chat c1 and no content, so a test sets only what it checks. The sender
// defaults to none, which the read-marking test uses for a notice that has no sender.
MessageModel message(const QString &id, std::optional<QString> sender = {}, bool read = false)
{
    MessageModel m;
    m.id = id;
    m.chatId = QStringLiteral("c1");
    m.senderId = std::move(sender);
    m.isRead = read;
    return m;
}

// Keeps the given id order, so a list written newest first stays newest first.
QList<MessageModel> messages(const QStringList &ids)
{
    QList<MessageModel> list;
    for (const QString &id : ids)
        list.append(message(id));
    return list;
}

QStringList idsOf(const QList<MessageModel> &list)
{
    QStringList ids;
    for (const MessageModel &m : list)
        ids << m.id;
    return ids;
}

} // namespace

class TestMessageMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertPutsANewIdFirst()
    {
        QList<MessageModel> list = messages({ "m2", "m1" });
        // Returns true only when the id was absent, and the new message goes to index 0, ahead of
        // m2.
        QVERIFY(insertMessageUnique(list, message(QStringLiteral("m3"))));
        QCOMPARE(idsOf(list), QStringList({ "m3", "m2", "m1" }));
    }

    void insertKeepsThePresentCopy()
    {
        QList<MessageModel> list = messages({ "m2", "m1" });
        MessageModel changed = message(QStringLiteral("m1"));
        changed.content = QStringLiteral("edited");
        // An id already held returns false, and the list keeps its stored copy, so the edited
        // content is not merged in.
        QVERIFY(!insertMessageUnique(list, changed));
        QCOMPARE(idsOf(list), QStringList({ "m2", "m1" }));
        QVERIFY(!list.at(1).content);
        // Ids compare as exact texts.
        QVERIFY(insertMessageUnique(list, message(QStringLiteral("M1"))));
    }

    // Each row gives the list ids, the page ids, the resulting ids and the count appended. New ids
    // go to the end in page order, and an id already seen in the list or earlier in the page is
    // skipped.
    void appendOlderPage_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("appended");
        QTest::newRow("all new, page order kept")
            << QStringList { "m5", "m4" } << QStringList { "m3", "m1", "m2" }
            << QStringList { "m5", "m4", "m3", "m1", "m2" } << 3;
        // m4 is already in the list, so only m3 is appended and the count is 1.
        QTest::newRow("overlap with the list")
            << QStringList { "m5", "m4" } << QStringList { "m4", "m3" }
            << QStringList { "m5", "m4", "m3" } << 1;
        QTest::newRow("duplicate inside the page")
            << QStringList { "m5" } << QStringList { "m3", "m2", "m3" }
            << QStringList { "m5", "m3", "m2" } << 2;
        // When nothing is new, page order does not matter: the count is 0 and the list is
        // unchanged.
        QTest::newRow("all present") << QStringList { "m2", "m1" } << QStringList { "m1", "m2" }
                                     << QStringList { "m2", "m1" } << 0;
        QTest::newRow("empty list")
            << QStringList {} << QStringList { "m1" } << QStringList { "m1" } << 1;
        QTest::newRow("empty page")
            << QStringList { "m1" } << QStringList {} << QStringList { "m1" } << 0;
    }

    void appendOlderPage()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, page);
        QFETCH(QStringList, expected);
        QFETCH(int, appended);
        QList<MessageModel> messagesList = messages(list);
        // The count is compared as qsizetype because QCOMPARE needs the same type as the call's
        // result.
        QCOMPARE(veyra::appendOlderPage(messagesList, messages(page)), qsizetype(appended));
        QCOMPARE(idsOf(messagesList), expected);
    }

    void duplicateInPageKeepsTheFirstCopy()
    {
        QList<MessageModel> list;
        MessageModel first = message(QStringLiteral("m1"));
        first.content = QStringLiteral("first");
        MessageModel second = message(QStringLiteral("m1"));
        second.content = QStringLiteral("second");
        // Of two page copies of one id, the first is kept and the second is dropped.
        QCOMPARE(veyra::appendOlderPage(list, { first, second }), qsizetype(1));
        QCOMPARE(*list.at(0).content, QStringLiteral("first"));
    }

    void markOwnMessagesRead()
    {
        // Two unread messages from me, one from peer, one with no sender and one from me already
        // read. m5 also gets content, to show that the call leaves other fields alone.
        QList<MessageModel> list { message("m5", QStringLiteral("me")),
            message("m4", QStringLiteral("peer")), message("m3", std::nullopt),
            message("m2", QStringLiteral("me"), true), message("m1", QStringLiteral("me")) };
        list[0].content = QStringLiteral("hi");

        // With no own id the call marks nothing and returns 0.
        QCOMPARE(veyra::markOwnMessagesRead(list, std::nullopt), qsizetype(0));
        QVERIFY(!list.at(0).isRead);

        // Only newly marked messages are counted: m5 and m1 become read, while m2 was already read
        // and is not counted.
        QCOMPARE(veyra::markOwnMessagesRead(list, QStringLiteral("me")), qsizetype(2));
        QCOMPARE(idsOf(list), QStringList({ "m5", "m4", "m3", "m2", "m1" }));
        QVERIFY(list.at(0).isRead && list.at(3).isRead && list.at(4).isRead);
        QVERIFY(!list.at(1).isRead);
        QVERIFY(!list.at(2).isRead); // a system notice has no sender and stays as it was
        QCOMPARE(*list.at(0).content, QStringLiteral("hi"));

        // A repeat call finds nothing unread from me, so it returns 0.
        QCOMPARE(veyra::markOwnMessagesRead(list, QStringLiteral("me")), qsizetype(0));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestMessageMerge)
#include "tst_message_merge.moc"
