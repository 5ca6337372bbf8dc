/*
 * Derives what the message center shows of a bot message and decides whether a reply answers it.
 * The constructor reads the category, number, machine code and summary once. isAnsweredIn then
 * checks the number or the code against an OperatorAnswer, which repliesIn builds from a chat's
 * messages that are not a bot's. The free functions format the time label and the quick-reply
 * text.
 */
#include "screens/message_center/center_item.h"

#include "utils/iso_time.h"
#include "utils/text_cut.h"

#include <QRegularExpression>

namespace veyra {

namespace {

QString firstGroup(const QRegularExpression &pattern, const std::optional<QString> &content)
{
    // Missing content is matched as an empty text, which gives an empty group.
    const QRegularExpressionMatch match = pattern.match(content.value_or(QString()));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

CenterItem::CenterItem(MessageModel message, QString chatId, QString chatTitle)
    : message(std::move(message))
    , chatId(std::move(chatId))
    , chatTitle(std::move(chatTitle))
    , m_category(classifyVeyMessage(this->message.content))
{
    // Without the Unicode option \d and \s stay ASCII, as the bots write them.
    static const QRegularExpression number(QStringLiteral("#\\s*(\\d+)"));
    // Both patterns are static, so each is compiled once for all items.
    static const QRegularExpression code(QStringLiteral("机器码\\s*([A-Za-z0-9\\-]{4,})"));
    m_applyNo = firstGroup(number, this->message.content);
    m_machineCode = firstGroup(code, this->message.content);
    // The card shows the line in two lines at most: only that much of the text is read.
    const QString shown = fewLines(this->message.content.value_or(QString()), kSummaryLines);
    // indexOf gives -1 when there is no newline, and left(-1) keeps the whole text, so a one-line
    // text is its own summary.
    const QString line = shown.left(shown.indexOf(QLatin1Char('\n'))).trimmed();
    m_summary = line.isEmpty() ? QStringLiteral("(空消息)") : line;
}

bool CenterItem::isAnsweredIn(const OperatorAnswer &answers) const
{
    // A consultation is matched by its machine code; anything else is matched by its number.
    return m_category == VeyMessageCategory::consult ? answers.answersConsultation(m_machineCode)
                                                     : answers.answersApplication(m_applyNo);
}

OperatorAnswer repliesIn(const QList<MessageModel> &history)
{
    OperatorAnswer answers;
    for (const MessageModel &reply : history) {
        // Only texts not sent by a bot count as answers.
        if (!reply.isBot)
            answers.read(reply.contentType, reply.content.value_or(QString()));
    }
    return answers;
}

QString centerTimeLabel(const std::optional<QString> &createdAt)
{
    if (!createdAt || createdAt->isEmpty())
        return QString();
    const std::optional<QDateTime> time = parseIsoLocal(createdAt);
    // A text that does not parse is shown as it stands rather than dropped.
    if (!time)
        return *createdAt;
    // Month and day are not zero-padded; hour and minute are.
    return QStringLiteral("%1/%2 %3")
        .arg(time->date().month())
        .arg(time->date().day())
        .arg(time->toString(QStringLiteral("HH:mm")));
}

QString buildQuickReplyText(const QString &phrase, const QString &machineCode)
{
    return machineCode.isEmpty() ? phrase : QStringLiteral("回 ") + machineCode + u' ' + phrase;
}

} // namespace veyra
