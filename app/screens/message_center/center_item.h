#pragma once

#include "models/message_model.h"
#include "models/operator_answer.h"
#include "models/vey_message_category.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// One text a bot posted into one of the account's bot conversations, as the message center lists
// it. What is shown of it is read from the message's text once, when the item is made: a text may
// be as long as its sender likes, and the screen asks for these on every redraw.
class CenterItem
{
public:
    CenterItem(MessageModel message, QString chatId, QString chatTitle);

    MessageModel message;
    QString chatId;
    QString chatTitle;

    VeyMessageCategory category() const { return m_category; }
    // The digits after the first "#", leading zeros kept; empty without one.
    const QString &applyNo() const { return m_applyNo; }
    // The code after the first "机器码" marker, at least four letters, digits or dashes; empty
    // without one.
    const QString &machineCode() const { return m_machineCode; }
    // The first line, trimmed, as far as a card's summary shows it; "(空消息)" when that is empty.
    static constexpr int kSummaryLines = 2;
    const QString &summary() const { return m_summary; }
    // Whether one of the texts the answers were read from answers this item: for a consultation
    // one holding "回" and its machine code anywhere, for anything else "通过" or "驳回" and then
    // its number. Code and number must stand whole: a reply to item 123 answers neither 1 nor 12.
    bool isAnsweredIn(const OperatorAnswer &answers) const;

private:
    VeyMessageCategory m_category;
    QString m_applyNo;
    QString m_machineCode;
    QString m_summary;
};

// What the messages of a chat, not a bot's, answer.
OperatorAnswer repliesIn(const QList<MessageModel> &history);

// What one fetch of the bot conversations found.
struct CenterData
{
    QList<CenterItem> items; // newest first
    QHash<QString, OperatorAnswer> replies; // chat id -> what its answer's messages answer
};

// The time label of an item: month/day hour:minute in local time, "3/7 09:05"; a text that is no
// ISO-8601 time as it is; "" for none.
QString centerTimeLabel(const std::optional<QString> &createdAt);

// The text a quick reply sends: "回 " + the machine code + " " + the phrase, or the phrase alone
// when there is no machine code.
QString buildQuickReplyText(const QString &phrase, const QString &machineCode);

} // namespace veyra
