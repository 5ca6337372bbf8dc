#include "models/operator_answer.h"

namespace veyra {

namespace {

// Without the Unicode option \d and \s stay ASCII, as the bots write them. A machine code is at
// least four letters, digits or dashes, as the items read it.
const QString kApplication = QStringLiteral("(通过|驳回)\\s+%1(?!\\d)");
const QString kConsultation = QStringLiteral("(?<![A-Za-z0-9\\-])%1(?![A-Za-z0-9\\-])");
const QChar kReplyMark = u'回';

bool isReadAsAnswer(const QString &contentType)
{
    return contentType == QLatin1String("text");
}

std::optional<QRegularExpression> patternFor(const QString &form, const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    return QRegularExpression(form.arg(QRegularExpression::escape(key)));
}

} // namespace

OperatorAnswer::OperatorAnswer(std::optional<QRegularExpression> pattern, bool needsReplyMark)
    : m_pattern(std::move(pattern))
    , m_needsReplyMark(needsReplyMark)
{ }

OperatorAnswer OperatorAnswer::toApplication(const QString &applyNo)
{
    return OperatorAnswer(patternFor(kApplication, applyNo), false);
}

OperatorAnswer OperatorAnswer::toConsultation(const QString &machineCode)
{
    return OperatorAnswer(patternFor(kConsultation, machineCode), true);
}

bool OperatorAnswer::isAnyIn(const QString &contentType, const QString &content)
{
    if (!isReadAsAnswer(contentType))
        return false;
    static const QRegularExpression application(kApplication.arg(QStringLiteral("\\d+")));
    static const QRegularExpression consultation(
        kConsultation.arg(QStringLiteral("[A-Za-z0-9\\-]{4,}")));
    return application.match(content).hasMatch()
        || (content.contains(kReplyMark) && consultation.match(content).hasMatch());
}

bool OperatorAnswer::isIn(const QString &contentType, const QString &content) const
{
    if (!isReadAsAnswer(contentType) || (m_needsReplyMark && !content.contains(kReplyMark)))
        return false;
    return m_pattern && m_pattern->match(content).hasMatch();
}

} // namespace veyra
