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
    // "回", any blanks, then the machine code standing whole, anywhere in a text.
    static OperatorAnswer toConsultation(const QString &machineCode);
    // Whether the text answers some item, whatever its number or code.
    static bool isAnyIn(const QString &text);

    // Always false for an item without a number or code.
    bool isIn(const QString &text) const;

private:
    explicit OperatorAnswer(std::optional<QRegularExpression> pattern);

    std::optional<QRegularExpression> m_pattern;
};

} // namespace veyra
