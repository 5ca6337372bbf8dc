#include "models/operator_answer.h"

namespace veyra {

namespace {

// Without the Unicode option \d and \s stay ASCII, as the bots write them. A machine code is at
// least four letters, digits or dashes, as the items read it.
const QString kApplication = QStringLiteral("(通过|驳回)\\s+%1(?!\\d)");
const QString kConsultation = QStringLiteral("(?<![A-Za-z0-9\\-])%1(?![A-Za-z0-9\\-])");
const QChar kReplyMark = u'回';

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

bool OperatorAnswer::isAnyIn(const QString &text)
{
    static const QRegularExpression application(kApplication.arg(QStringLiteral("\\d+")));
    static const QRegularExpression consultation(
        kConsultation.arg(QStringLiteral("[A-Za-z0-9\\-]{4,}")));
    return application.match(text).hasMatch()
        || (text.contains(kReplyMark) && consultation.match(text).hasMatch());
}

bool OperatorAnswer::isIn(const QString &text) const
{
    if (m_needsReplyMark && !text.contains(kReplyMark))
        return false;
    return m_pattern && m_pattern->match(text).hasMatch();
}

} // namespace veyra
