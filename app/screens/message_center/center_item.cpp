#include "screens/message_center/center_item.h"

#include "models/operator_answer.h"
#include "utils/iso_time.h"
#include "utils/text_cut.h"

#include <QRegularExpression>

namespace veyra {

namespace {

QString firstGroup(const QRegularExpression &pattern, const std::optional<QString> &content)
{
    const QRegularExpressionMatch match = pattern.match(content.value_or(QString()));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

VeyMessageCategory CenterItem::category() const
{
    return classifyVeyMessage(message.content);
}

QString CenterItem::applyNo() const
{
    // Without the Unicode option \d and \s stay ASCII, as the bots write them.
    static const QRegularExpression pattern(QStringLiteral("#\\s*(\\d+)"));
    return firstGroup(pattern, message.content);
}

QString CenterItem::machineCode() const
{
    static const QRegularExpression pattern(QStringLiteral("机器码\\s*([A-Za-z0-9\\-]{4,})"));
    return firstGroup(pattern, message.content);
}

QString CenterItem::summary() const
{
    // The card shows the line in two lines at most: only that much of the text is read.
    const QString shown = fewLines(message.content.value_or(QString()), kSummaryLines);
    const QString line = shown.left(shown.indexOf(QLatin1Char('\n'))).trimmed();
    return line.isEmpty() ? QStringLiteral("(空消息)") : line;
}

bool CenterItem::isAnsweredBy(const QList<MessageModel> &history) const
{
    const OperatorAnswer answer = category() == VeyMessageCategory::consult
        ? OperatorAnswer::toConsultation(machineCode())
        : OperatorAnswer::toApplication(applyNo());
    for (const MessageModel &reply : history) {
        if (!reply.isBot && answer.isIn(reply.contentType, reply.content.value_or(QString())))
            return true;
    }
    return false;
}

QString centerTimeLabel(const std::optional<QString> &createdAt)
{
    if (!createdAt || createdAt->isEmpty())
        return QString();
    const std::optional<QDateTime> time = parseIsoLocal(createdAt);
    if (!time)
        return *createdAt;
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
