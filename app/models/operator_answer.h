#pragma once

#include <QSet>
#include <QString>

namespace veyra {

// How a message in a bot conversation answers a message-center item, and which items the texts of
// a conversation answer. The client reads replies with it, and the server refuses from anyone but
// an operator every message that the client would read as an answer, so both sides follow the one
// rule. Only a text message is read: the bots act on nothing else, and a file's name or a card's
// title holding an answer answers nothing.
//
// An application is answered by "通过" or "驳回", blanks, then its number standing whole; a
// consultation by a text holding "回" anywhere and its machine code standing whole. The numbers
// and codes a text names are gathered once, so asking about an item costs a lookup whatever the
// texts and the item hold.
class OperatorAnswer
{
public:
    // Whether the message answers some item, whatever its number or code.
    static bool isAnyIn(const QString &contentType, const QString &content);

    // Keeps what the message answers beside what the messages read before it answer.
    void read(const QString &contentType, const QString &content);
    // Always false for an empty number or code.
    bool answersApplication(const QString &applyNo) const;
    bool answersConsultation(const QString &machineCode) const;

private:
    QSet<QString> m_numbers;
    QSet<QString> m_codes;
};

} // namespace veyra
