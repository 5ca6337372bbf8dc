#pragma once

#include "screens/admin/console_row.h"
#include "utils/json.h"
#include "widgets/kit_icons.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

namespace veyra {

// The console's rows as its lists show them, from the server's loosely typed answers. Pure, so
// they are tested alone.

// The row of one chat object of the chats list.
ConsoleRow adminChatRow(const Json &chat, int index);

// The row of one message of a chat's messages, and the icon of its content type.
ConsoleRow adminMessageRow(const Json &message, int index);
KitIcon adminMessageIcon(const QString &contentType);

// The media list's buttons: where a picture is used, and its archiving.
inline constexpr QLatin1String kAdminTraceAction("trace");
inline constexpr QLatin1String kAdminArchiveAction("archive");
// The category chips' values in their order, and the label a category value shows in a subtitle.
const QStringList &adminMediaCategoryValues();
const QStringList &adminMediaCategoryLabels();
QString adminMediaCategoryLabel(const QString &value);
// The row of one media item; an item being archived shows its button busy.
ConsoleRow adminMediaRow(const Json &item, int index, bool isVideo, bool archiving);

// The rows of a media trace answer: the header, then each trace's header and its context rows.
QList<ConsoleRow> adminTraceRows(const Json &result);
// "引用次数" of an answer: "occurrences" when given, else the number of traces.
QString adminTraceOccurrences(const Json &result);
// "Floatly · " or "消息 · " and the chat's name.
QString adminTraceLabel(const Json &trace);
// A context row's text: its content, else its media's file name, else its type in brackets.
QString adminTraceContextText(const Json &row);

} // namespace veyra
