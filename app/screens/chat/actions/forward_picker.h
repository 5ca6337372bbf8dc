#pragma once

#include "models/conversation_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// The conversations a message can be forwarded to from `currentChatId`: every other one, in the
// list's order, whatever its type.
QList<ConversationModel> forwardTargets(
    const QList<ConversationModel> &conversations, const QString &currentChatId);

// Asks for the chat to forward to, over the page that holds `context`. Answers the chosen chat id,
// or none when the sheet was closed without a choice.
QCoro::Task<std::optional<QString>> pickForwardTarget(
    QWidget *context, QList<ConversationModel> conversations, QString currentChatId);

} // namespace veyra
