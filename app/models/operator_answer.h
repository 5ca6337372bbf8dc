#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace veyra {

// How a message in a bot conversation answers a message-center item. The client reads replies
// with it, and the server refuses from anyone but an operator every message that the client would
// read as an answer, so both sides follow the one rule. Only a text message is read: the bots act
// on nothing else, and a file's name or a card's title holding an answer answers nothing.
class OperatorAnswer
{
public:
    // "通过" or "驳回", blanks, then the application number standing whole, anywhere in a text.
    static OperatorAnswer toApplication(const QString &applyNo);
    // "回" anywhere in a text, and the machine code standing whole anywhere in it, so a
    // consultation answered by hand ("ABCD-12 已回复您") counts too.
    static OperatorAnswer toConsultation(const QString &machineCode);
    // Whether the message answers some item, whatever its number or code.
    static bool isAnyIn(const QString &contentType, const QString &content);

    // Always false for an item without a number or code.
    bool isIn(const QString &contentType, const QString &content) const;

private:
    OperatorAnswer(std::optional<QRegularExpression> pattern, bool needsReplyMark);

    std::optional<QRegularExpression> m_pattern;
    bool m_needsReplyMark = false;
};

} // namespace veyra
