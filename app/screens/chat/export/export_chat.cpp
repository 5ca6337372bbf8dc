/*
 * Exports a chat in three steps. A bottom sheet asks for the format, "json" or "txt". The server's
 * answer is then turned into file bytes and a suggested file name. Finally the bytes are written
 * on a worker thread. The format value picked here is the one exportFileBytes and exportFileName
 * compare against; any other value falls to the single-line dump and is used as the suffix exactly
 * as given.
 */
#include "screens/chat/export/export_chat.h"

#include "l10n.h"
#include "utils/file_write.h"
#include "widgets/bottom_sheet.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

namespace veyra {

QCoro::Task<std::optional<QString>> chooseExportFormat(QWidget *context)
{
    SheetOptions options;
    options.title = L10n::tr(QStringLiteral("export_format"));
    options.rows = {
        SheetRow { .value = QStringLiteral("json"),
            .title = QStringLiteral("JSON"),
            .subtitle = L10n::tr(QStringLiteral("export_json")),
            .objectName = QStringLiteral("exportJson") },
        SheetRow { .value = QStringLiteral("txt"),
            .title = QStringLiteral("TXT"),
            .subtitle = L10n::tr(QStringLiteral("export_txt")),
            .objectName = QStringLiteral("exportTxt") },
    };
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("exportFormatSheet"));
    // The sheet answers the chosen row's value, or none when it is closed without a choice; none
    // is passed on unchanged.
    const std::optional<QVariant> chosen = co_await sheet->open(context);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

QByteArray exportFileBytes(const std::optional<Json> &answer, const QString &format)
{
    if (!answer)
        return {};
    Json content = *answer;
    // Only an object holding a "content" key is narrowed to that key. For example,
    // {"content":"hi"} writes the bytes hi, while an array such as [1,2] is written whole.
    if (answer->is_object() && answer->contains("content"))
        content = answer->at("content");
    if (content.is_string())
        return QByteArray::fromStdString(content.get<std::string>());
    // Content that is not a string is indented by two spaces with a trailing newline for json. For
    // any other format it becomes the compact single-line dump.
    if (format == QLatin1String("json"))
        return QByteArray::fromStdString(content.dump(2)) + '\n';
    return QByteArray::fromStdString(content.dump());
}

QString exportFileName(
    const std::optional<Json> &answer, const QString &chatId, const QString &format)
{
    // The name comes from outside: no folder part, and nothing a file system refuses.
    static const QRegularExpression unsafe(QStringLiteral("[^\\w.\\-]"));
    QString name;
    if (answer && answer->is_object()) {
        QString given = json::lenientString(*answer, "file_name").value_or(QString());
        // Backslashes become slashes first, so QFileInfo::fileName also strips a Windows-style
        // folder part: "a\b\c.txt" gives "c.txt", and "../x" gives "x".
        name = QFileInfo(given.replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    }
    name.replace(unsafe, QStringLiteral("_"));
    // A name left empty, or one starting with a dot (a hidden name or ".."), falls back to
    // chat-<id>, with the id cleaned by the same pattern.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("chat-") + QString(chatId).replace(unsafe, QStringLiteral("_"));
    const QString suffix = QLatin1Char('.') + format;
    // The suffix check ignores case. So "log.JSON" keeps its name for json, while "log.txt" for
    // json becomes "log.txt.json".
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}

QCoro::Task<QString> writeExportFile(QString path, QByteArray bytes)
{
    // The lambda captures its own copies of path and bytes, so the worker thread reads nothing
    // from the coroutine frame.
    auto write = [path, bytes]() -> QString {
        const std::optional<WriteFailure> failure = FileWrites::replace(path, bytes);
        return failure ? failure->error : QString();
    };
    QFuture<QString> writing = QtConcurrent::run(write);
    co_return co_await writing;
}

} // namespace veyra
