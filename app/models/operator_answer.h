#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace veyra {

// How a text in a bot conversation answers a message-center item. The client reads replies with
// it, and the server refuses from anyone but an operator every text that the client would read as
// an answer, so both sides follow the one rule.
class OperatorAnswer
{
public:
    // "通过" or "驳回", blanks, then the application number standing whole, anywhere in a text.
    static OperatorAnswer toApplication(const QString &applyNo);
    // "回" anywhere in a text, and the machine code standing whole anywhere in it, so a
    // consultation answered by hand ("ABCD-12 已回复您") counts too.
    static OperatorAnswer toConsultation(const QString &machineCode);
    // Whether the text answers some item, whatever its number or code.
    static bool isAnyIn(const QString &text);

    // Always false for an item without a number or code.
    bool isIn(const QString &text) const;

private:
    OperatorAnswer(std::optional<QRegularExpression> pattern, bool needsReplyMark);

    std::optional<QRegularExpression> m_pattern;
    bool m_needsReplyMark = false;
};

} // namespace veyra
