#pragma once

#include "models/conversation_model.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// A round letter avatar on a faint tint of the accent, for the rows of the chat's sheets, in the
// theme in force at `place` whenever it is drawn. The letter is the first character of `name`,
// upper-cased; "?" for an empty name.
QIcon letterAvatarIcon(const QString &name, const QWidget *place);

// The conversations a message can be forwarded to from `currentChatId`: every other one, in the
// list's order, whatever its type.
QList<ConversationModel> forwardTargets(
    const QList<ConversationModel> &conversations, const QString &currentChatId);

// Asks for the chat to forward to, over the page that holds `context`. Answers the chosen chat id,
// or none when the sheet was closed without a choice.
QCoro::Task<std::optional<QString>> pickForwardTarget(
    QWidget *context, QList<ConversationModel> conversations, QString currentChatId);

} // namespace veyra
