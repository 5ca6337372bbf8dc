#pragma once

#include "utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// The format sheet of a chat export: "json" or "txt", or none when closed without a choice.
QCoro::Task<std::optional<QString>> chooseExportFormat(QWidget *context);

// What goes into the file from the server's answer: its "content" (a text as it stands, JSON
// indented), or the whole answer when it has none.
QByteArray exportFileBytes(const std::optional<Json> &answer, const QString &format);

// The name offered in the save dialog: the answer's "file_name" without any folder part, else
// one made from the chat id; always a name the file system takes, ending in the format.
QString exportFileName(
    const std::optional<Json> &answer, const QString &chatId, const QString &format);

// Writes the file whole or not at all, off the UI thread. Answers an error text, empty on success.
QCoro::Task<QString> writeExportFile(QString path, QByteArray bytes);

} // namespace veyra
