#pragma once

#include "models/message_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// A chat's messages are kept newest first: index 0 is the newest, older pages go at the end.
// Messages reach that list from several sources that overlap (the send answer, the push event,
// the outbox, history pages), so every merge goes by id, compared as exact text.

// Puts `message` at index 0 unless a message with its id is already listed; true when inserted.
bool insertMessageUnique(QList<MessageModel> &list, const MessageModel &message);

// Appends an older page in its own order, skipping ids already listed or seen earlier in the
// page. Answers how many were appended.
qsizetype appendOlderPage(QList<MessageModel> &list, const QList<MessageModel> &page);

// Marks read every unread message sent by `userId`, in place. Answers how many changed; 0 when
// there is no own user id.
qsizetype markOwnMessagesRead(QList<MessageModel> &list, const std::optional<QString> &userId);

} // namespace veyra
