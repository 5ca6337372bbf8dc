#include "screens/message_center/center_item.h"

#include "utils/iso_time.h"

#include <QRegularExpression>

namespace veyra {

namespace {

QString firstGroup(const QRegularExpression &pattern, const std::optional<QString> &content)
{
    const QRegularExpressionMatch match = pattern.match(content.value_or(QString()));
    return match.hasMatch() ? match.captured(1) : QString();
}

// A consultation is often answered by hand ("ABCD-12 已回复您"), so "回" and the code may stand
// anywhere in the reply; the code must stand whole, so a reply to ABC-12 does not answer ABC-1.
bool consultAnsweredBy(const QString &code, const QList<MessageModel> &history)
{
    const QRegularExpression whole(QStringLiteral("(?<![A-Za-z0-9\\-])%1(?![A-Za-z0-9\\-])")
                                       .arg(QRegularExpression::escape(code)));
    for (const MessageModel &reply : history) {
        const QString content = reply.content.value_or(QString());
        if (!reply.isBot && content.contains(u'回') && whole.match(content).hasMatch())
            return true;
    }
    return false;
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
    const QString content = message.content.value_or(QString());
    const QString line = content.left(content.indexOf(QLatin1Char('\n'))).trimmed();
    return line.isEmpty() ? QStringLiteral("(空消息)") : line;
}

bool CenterItem::isAnsweredBy(const QList<MessageModel> &history) const
{
    if (category() == VeyMessageCategory::consult) {
        const QString code = machineCode();
        return !code.isEmpty() && consultAnsweredBy(code, history);
    }
    const QString number = applyNo();
    if (number.isEmpty())
        return false;
    const QRegularExpression answer(QStringLiteral("(通过|驳回)\\s+%1(?!\\d)").arg(number));
    for (const MessageModel &reply : history) {
        if (!reply.isBot && answer.match(reply.content.value_or(QString())).hasMatch())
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
