#pragma once

#include <QHash>
#include <QString>

namespace veyra {

// The line under a chat's history naming who is typing, from the users typing in the chat (id to
// nickname) less the signed-in user typing on another device; empty when nobody is.
QString typingLineText(const QHash<QString, QString> &typingUsers, const QString &ownUserId);

} // namespace veyra
