#include "screens/message_center/center_item.h"
#include "support/suite.h"
#include "utils/text_cut.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace veyra;

namespace {

MessageModel text(const QString &content, bool bot = false)
{
    MessageModel message;
    message.id = QStringLiteral("m-") + content.left(8);
    message.content = content;
    message.isBot = bot;
    return message;
}

CenterItem itemOf(const QString &content)
{
    return CenterItem { text(content, true), QStringLiteral("c1"), QStringLiteral("bot") };
}

} // namespace

class MessageCenterItemsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheItemFromItsText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("applyNo");
        QTest::addColumn<QString>("machineCode");
        QTest::addColumn<QString>("summary");
        const QString grant = toString(VeyMessageCategory::grant);
        const QString consult = toString(VeyMessageCategory::consult);
        const QString receipt = toString(VeyMessageCategory::receipt);
        QTest::newRow("blank, grant mark, #0045")
            << QStringLiteral(" 📥 申请 #0045\n第二行") << grant << "0045"
            << ""
            << "📥 申请 #0045";
        QTest::newRow("blanks after #") << QStringLiteral("📥 #  77 号") << grant << "77"
                                        << ""
                                        << "📥 #  77 号";
        QTest::newRow("first number counts") << QStringLiteral("📥 #12 then #13") << grant << "12"
                                             << ""
                                             << "📥 #12 then #13";
        QTest::newRow("full-width digits are no number") << QStringLiteral("📥 #１２") << grant << ""
                                                         << ""
                                                         << "📥 #１２";
        QTest::newRow("code too short") << QStringLiteral("💬 机器码 ABC") << consult << ""
                                        << ""
                                        << "💬 机器码 ABC";
        QTest::newRow("full-width colon") << QStringLiteral("💬 机器码：ABCD") << consult << ""
                                          << ""
                                          << "💬 机器码：ABCD";
        QTest::newRow("code right after the marker")
            << QStringLiteral("💬 问题\n机器码AB-12-cd 其他") << consult << ""
            << "AB-12-cd"
            << "💬 问题";
        QTest::newRow("receipt") << QStringLiteral("✅ 完成 #9") << receipt << "9"
                                 << ""
                                 << "✅ 完成 #9";
        QTest::newRow("empty first line") << QStringLiteral("  \n✅ 下一行") << receipt << ""
                                          << ""
                                          << "(空消息)";
        // The card shows the summary in two lines: no more of a long first line is kept, its cut
        // marked, and what lies beyond it is still read for the number and the code.
        const QString longLine = QStringLiteral("💬") + QString(100000, u'长');
        QTest::newRow("first line longer than a card shows")
            << longLine + QStringLiteral("\n#12 机器码 ABCD") << consult << "12"
            << "ABCD" << longLine.left(2 * kOneLineLimit) + QStringLiteral("…");
    }
    void readsTheItemFromItsText()
    {
        QFETCH(QString, content);
        const CenterItem item = itemOf(content);
        QTEST(toString(item.category()), "category");
        QTEST(item.applyNo(), "applyNo");
        QTEST(item.machineCode(), "machineCode");
        QTEST(item.summary(), "summary");
    }

    void repliesAnswerWholeNumbersAndCodes_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("fromBot");
        QTest::addColumn<bool>("answered");
        QTest::newRow("approval") << "📥 #123"
                                  << "通过 123" << false << true;
        QTest::newRow("rejection with reason") << "📥 #123"
                                               << "驳回 123 资料不全" << false << true;
        QTest::newRow("123 does not answer 12") << "📥 #12"
                                                << "通过 123" << false << false;
        QTest::newRow("123 does not answer 1") << "📥 #1"
                                               << "通过 123" << false << false;
        QTest::newRow("1234 does not answer 123") << "📥 #123"
                                                  << "通过 1234" << false << false;
        QTest::newRow("leading zeros stay") << "📥 #0045"
                                            << "通过 45" << false << false;
        QTest::newRow("a bot's text answers nothing") << "📥 #123"
                                                      << "通过 123" << true << false;
        QTest::newRow("no number, no answer") << "📥 申请"
                                              << "通过 " << false << false;
        QTest::newRow("receipt by number") << "✅ 任务 #7"
                                           << "通过 7" << false << true;
        QTest::newRow("consult by code") << "💬 机器码 AB-12-cd"
                                         << "回 AB-12-cd 好的" << false << true;
        QTest::newRow("consult: code without 回") << "💬 机器码 AB-12-cd"
                                                  << "AB-12-cd 好的" << false << false;
        QTest::newRow("consult: longer code") << "💬 机器码 AB-12"
                                              << "回 AB-12-cd 好的" << false << false;
        QTest::newRow("consult answered by hand") << "💬 机器码 ABCD-12"
                                                  << "ABCD-12 已回复您" << false << true;
        QTest::newRow("consult: 回 glued to the code") << "💬 机器码 AB-12"
                                                       << "回AB-12" << false << true;
        QTest::newRow("consult: ABC-1 does not answer ABC-12") << "💬 机器码 ABC-12"
                                                               << "回 ABC-1 好的" << false << false;
        QTest::newRow("consult: a longer code in front") << "💬 机器码 B-12"
                                                         << "回 AB-12 好的" << false << false;
        QTest::newRow("consult: a number never answers") << "💬 机器码 AB-12 #5"
                                                         << "通过 5" << false << false;
        QTest::newRow("consult without code") << "💬 问题"
                                              << "回 好的" << false << false;
        // Numbers and codes as long as a sender likes stand whole as any other.
        const QString digits = QString(100000, u'7');
        QTest::newRow("100,000-digit number")
            << "📥 #" + digits << "通过 " + digits << false << true;
        QTest::newRow("100,000-digit number, one digit more")
            << "📥 #" + digits << "驳回 " + digits + u'7' << false << false;
        const QString code = QString(100000, u'A');
        QTest::newRow("100,000-letter code") << "💬 机器码 " + code << "回 " + code << false << true;
        QTest::newRow("100,000-letter code inside a longer one")
            << "💬 机器码 " + code << "回 -" + code << false << false;
    }
    void repliesAnswerWholeNumbersAndCodes()
    {
        QFETCH(QString, item);
        QFETCH(QString, reply);
        QFETCH(bool, fromBot);
        // No pattern the texts build is refused, which Qt would only warn of.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QTEST(itemOf(item).isAnsweredIn(
                  repliesIn({ text(QStringLiteral("🔍"), true), text(reply, fromBot) })),
            "answered");
    }

    // Only a text is read as an answer: a file's name, a card's title or a merged record's
    // summary holding one answers nothing. A forwarded text is still a text.
    void onlyTextsAnswer_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<bool>("answered");
        QTest::newRow("text") << "text" << false << true;
        QTest::newRow("forwarded text") << "text" << true << true;
        QTest::newRow("file") << "file" << false << false;
        QTest::newRow("picture") << "image" << false << false;
        QTest::newRow("video") << "video" << false << false;
        QTest::newRow("voice") << "audio" << false << false;
        QTest::newRow("card") << "card" << false << false;
        QTest::newRow("merged record") << "merged" << false << false;
        QTest::newRow("forwarded file") << "file" << true << false;
    }
    void onlyTextsAnswer()
    {
        QFETCH(QString, contentType);
        QFETCH(bool, forwarded);
        for (const auto &[item, answer] :
            { std::pair(QStringLiteral("📥 #2001"), QStringLiteral("通过 2001")),
                std::pair(QStringLiteral("💬 机器码 AB-12"), QStringLiteral("回 AB-12 好的")) }) {
            MessageModel reply = text(answer);
            reply.contentType = contentType;
            if (forwarded)
                reply.forwardedFromMsgId = QStringLiteral("m0");
            QTEST(itemOf(item).isAnsweredIn(repliesIn({ reply })), "answered");
        }
    }

    void quickReplyText_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("machineCode");
        QTest::addColumn<QString>("sent");
        QTest::newRow("with a code") << "好的"
                                     << "AB-12"
                                     << "回 AB-12 好的";
        QTest::newRow("without") << "好的"
                                 << ""
                                 << "好的";
    }
    void quickReplyText()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, machineCode);
        QTEST(buildQuickReplyText(phrase, machineCode), "sent");
    }

    void timeLabels()
    {
        QCOMPARE(centerTimeLabel(std::nullopt), QString());
        QCOMPARE(centerTimeLabel(QString()), QString());
        QCOMPARE(centerTimeLabel(QStringLiteral("昨天")), QStringLiteral("昨天"));
        const QDateTime local(QDate(2025, 3, 7), QTime(9, 5));
        QCOMPARE(centerTimeLabel(local.toUTC().toString(Qt::ISODate)), QStringLiteral("3/7 09:05"));
    }
};

VEYRA_TEST_GUILESS_MAIN(MessageCenterItemsTest)
#include "tst_message_center_items.moc"
