#pragma once

#include "models/message_model.h"
#include "models/vey_message_category.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// One text a bot posted into one of the account's bot conversations, as the message center lists
// it. Everything shown of it is read from the message's text on every use.
struct CenterItem
{
    MessageModel message;
    QString chatId;
    QString chatTitle;

    VeyMessageCategory category() const;
    // The digits after the first "#", leading zeros kept; empty without one.
    QString applyNo() const;
    // The code after the first "机器码" marker, at least four letters, digits or dashes; empty
    // without one.
    QString machineCode() const;
    // The first line, trimmed, as far as a card's summary shows it; "(空消息)" when that is empty.
    static constexpr int kSummaryLines = 2;
    QString summary() const;
    // Whether one of the chat's text messages, not a bot's, answers this item: for a consultation
    // one holding "回" and its machine code anywhere, for anything else "通过" or "驳回" and then
    // its number. Code and number must stand whole: a reply to item 123 answers neither 1 nor 12.
    bool isAnsweredBy(const QList<MessageModel> &history) const;
};

// What one fetch of the bot conversations found.
struct CenterData
{
    QList<CenterItem> items; // newest first
    QHash<QString, QList<MessageModel>> histories; // chat id -> every message of its answer
};

// The time label of an item: month/day hour:minute in local time, "3/7 09:05"; a text that is no
// ISO-8601 time as it is; "" for none.
QString centerTimeLabel(const std::optional<QString> &createdAt);

// The text a quick reply sends: "回 " + the machine code + " " + the phrase, or the phrase alone
// when there is no machine code.
QString buildQuickReplyText(const QString &phrase, const QString &machineCode);

} // namespace veyra
