#include "models/operator_answer.h"

#include <QRegularExpression>

namespace veyra {

namespace {

const QChar kReplyMark = u'回';

bool isReadAsAnswer(const QString &contentType)
{
    return contentType == QLatin1String("text");
}

// Without the Unicode option \d and \s stay ASCII, as the bots write them. The greedy digits end
// where the number does, so the number a match holds stands whole.
const QRegularExpression &applicationAnswers()
{
    static const QRegularExpression pattern(QStringLiteral("(?:通过|驳回)\\s+(\\d+)"));
    return pattern;
}

// A machine code is at least four letters, digits or dashes, as the items read it. Each match
// starts where a run of them does and takes all of it, so the codes that stand whole in a text are
// exactly its matches.
const QRegularExpression &codeRuns()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z0-9\\-]{4,}"));
    return pattern;
}

} // namespace

bool OperatorAnswer::isAnyIn(const QString &contentType, const QString &content)
{
    if (!isReadAsAnswer(contentType))
        return false;
    return applicationAnswers().match(content).hasMatch()
        || (content.contains(kReplyMark) && codeRuns().match(content).hasMatch());
}

void OperatorAnswer::read(const QString &contentType, const QString &content)
{
    if (!isReadAsAnswer(contentType))
        return;
    for (QRegularExpressionMatchIterator it = applicationAnswers().globalMatch(content);
         it.hasNext();)
        m_numbers.insert(it.next().captured(1));
    if (!content.contains(kReplyMark))
        return;
    for (QRegularExpressionMatchIterator it = codeRuns().globalMatch(content); it.hasNext();)
        m_codes.insert(it.next().captured(0));
}

bool OperatorAnswer::answersApplication(const QString &applyNo) const
{
    return !applyNo.isEmpty() && m_numbers.contains(applyNo);
}

bool OperatorAnswer::answersConsultation(const QString &machineCode) const
{
    return !machineCode.isEmpty() && m_codes.contains(machineCode);
}

} // namespace veyra
