/*
 * Turns the server's JSON items into ConsoleRow descriptions for the console lists: chats,
 * messages, media and media traces, plus the labels of media categories. Most fields are read
 * through adminText with a fallback, so a missing field shows placeholder text instead of a blank.
 * Row keys come from the item's index, or from a message's id, so that rows can be told apart in
 * the model.
 */
#include "screens/admin/admin_rules.h"

#include "screens/admin/admin_values.h"

namespace veyra {

// Same order as adminMediaCategoryValues: a label and its value share their index.
const QStringList &adminMediaCategoryLabels()
{
    static const QStringList labels { QStringLiteral("全部"), QStringLiteral("私聊"),
        QStringLiteral("群聊"), QStringLiteral("Floatly") };
    return labels;
}

ConsoleRow adminChatRow(const Json &chat, int index)
{
    // Any type other than "group", a missing one included (read as "private"), is shown as a
    // private chat.
    const bool group = adminText(chat, "type", QStringLiteral("private")) == QLatin1String("group");
    // The count is read directly so that adminValueText can format whatever JSON type it has; a
    // missing or null count, or a chat that is not an object, gives "0".
    const auto count = chat.is_object() ? chat.find("member_count") : chat.end();
    const QString members = chat.is_object() && count != chat.end() && !count->is_null()
        ? adminValueText(*count)
        : QStringLiteral("0");
    const QString time = adminText(chat, "last_message_time");
    QString kind = (group ? QStringLiteral("群聊") : QStringLiteral("私聊"))
        + QStringLiteral(" · 成员 ") + members + QStringLiteral(" 人");
    if (!time.isEmpty())
        kind += QStringLiteral(" · ") + time;

    ConsoleRow row;
    // Keys follow the index, such as "chat3" for the fourth item.
    row.key = QStringLiteral("chat%1").arg(index);
    row.leading = ConsoleRow::Leading::Badge;
    row.icon = group ? KitIcon::People : KitIcon::Person;
    row.leadingTone = group ? ConsoleTone::GroupBadge : ConsoleTone::PrivateBadge;
    row.title = adminText(chat, "name", QStringLiteral("未命名聊天"));
    row.lines = {
        ConsoleLine { { ConsoleSpan { kind, ConsoleTone::Secondary } } },
        ConsoleLine {
            { ConsoleSpan { adminText(chat, "last_message_preview", QStringLiteral("暂无消息")),
                ConsoleTone::Muted } } },
    };
    row.chevron = true;
    return row;
}

KitIcon adminMessageIcon(const QString &contentType)
{
    if (contentType == QLatin1String("image"))
        return KitIcon::Picture;
    if (contentType == QLatin1String("video"))
        return KitIcon::VideoCamera;
    // Voice and audio share the microphone; "text" and any unknown type get the chat bubble.
    if (contentType == QLatin1String("voice") || contentType == QLatin1String("audio"))
        return KitIcon::Microphone;
    if (contentType == QLatin1String("file"))
        return KitIcon::File;
    return KitIcon::ChatBubble;
}

ConsoleRow adminMessageRow(const Json &message, int index)
{
    const QString type = adminText(message, "content_type", QStringLiteral("text"));
    const QString content = adminText(message, "content");
    const QString mediaUrl = adminText(message, "media_url");
    QString title = content;
    // Without content, the title is "[type]", followed by the media name when there is an address;
    // for example "[image] " plus the name for an image message.
    if (title.isEmpty()) {
        title = mediaUrl.isEmpty() ? QStringLiteral("[%1]").arg(type)
                                   : QStringLiteral("[%1] ").arg(type) + adminMediaName(mediaUrl);
    }
    QString subtitle = adminText(message, "sender_name", QStringLiteral("系统"))
        + QStringLiteral(" · ") + adminText(message, "created_at");
    // A size that adminFileSize renders as "-" is left out of the subtitle.
    const QString size = adminFileSize(adminMap(message).value("file_size", Json()));
    if (size != QLatin1String("-"))
        subtitle += QStringLiteral(" · ") + size;

    ConsoleRow row;
    const QString id = adminText(message, "id");
    // Without an id, the key is the index after a control character.
    row.key = id.isEmpty() ? QStringLiteral("\u0001%1").arg(index) : id;
    row.leading = ConsoleRow::Leading::Icon;
    row.icon = adminMessageIcon(type);
    row.leadingTone = ConsoleTone::Accent;
    row.title = title;
    row.titleLines = 4;
    row.lines = { ConsoleLine { { ConsoleSpan { subtitle, ConsoleTone::Secondary } } } };
    return row;
}

const QStringList &adminMediaCategoryValues()
{
    static const QStringList values { QStringLiteral("all"), QStringLiteral("private"),
        QStringLiteral("group"), QStringLiteral("moments") };
    return values;
}

QString adminMediaCategoryLabel(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("-");
    // "all" is a filter, never an item's category, so it is shown as the server wrote it.
    const qsizetype known = adminMediaCategoryValues().indexOf(value);
    // known > 0 leaves out both index 0 ("all") and -1 (not found): "group" is at 2 and gives its
    // label, while "all" or an unknown value is shown as written.
    return known > 0 ? adminMediaCategoryLabels().at(known) : value;
}

ConsoleRow adminMediaRow(const Json &item, int index, bool isVideo, bool archiving)
{
    const QString url = adminText(item, "media_url");
    QString subtitle = adminMediaCategoryLabel(adminText(item, "category")) + QStringLiteral(" · ")
        + adminText(item, "sender_name", QStringLiteral("系统")) + QStringLiteral(" · ")
        + adminText(item, "created_at");
    const QString size = adminFileSize(adminMap(item).value("file_size", Json()));
    if (size != QLatin1String("-"))
        subtitle += QStringLiteral(" · ") + size;

    ConsoleRow row;
    row.key = QStringLiteral("media%1").arg(index);
    row.leading = ConsoleRow::Leading::Icon;
    row.icon = isVideo ? KitIcon::VideoCamera : KitIcon::Picture;
    row.leadingTone = ConsoleTone::Accent;
    row.title = url.isEmpty() ? QStringLiteral("-") : adminMediaName(url);
    row.lines = { ConsoleLine { { ConsoleSpan { subtitle, ConsoleTone::Secondary } }, 2 } };
    // Only a picture with an address gets the trace action. The archive action is always there,
    // labelled as busy while archiving and enabled only when not archiving and the address is
    // non-empty.
    if (!isVideo && !url.isEmpty())
        row.actions.append(ConsoleAction {
            kAdminTraceAction, KitIcon::GlobeSearch, QStringLiteral("溯源"), ConsoleTone::Accent });
    row.actions.append(ConsoleAction { kAdminArchiveAction, KitIcon::Archive,
        archiving ? QStringLiteral("处理中") : QStringLiteral("归档"), ConsoleTone::Warning,
        !archiving && !url.isEmpty() });
    return row;
}

QString adminTraceOccurrences(const Json &result)
{
    // A non-null "occurrences" field wins; otherwise the count is the number of traces.
    const auto found = result.is_object() ? result.find("occurrences") : result.end();
    if (result.is_object() && found != result.end() && !found->is_null())
        return adminValueText(*found);
    return QString::number(adminMapList(adminMap(result).value("traces", Json())).size());
}

QString adminTraceLabel(const Json &trace)
{
    // A trace of type "moment" gets a different prefix from a message; a missing chat name falls
    // back to the placeholder.
    const bool moment = adminText(trace, "type") == QLatin1String("moment");
    return (moment ? QStringLiteral("Floatly · ") : QStringLiteral("消息 · "))
        + adminText(trace, "chat_name", QStringLiteral("未知"));
}

// Fallback order: the content, then the media name, then the content type in brackets, with a
// default type when none is given.
QString adminTraceContextText(const Json &row)
{
    const QString content = adminText(row, "content");
    if (!content.isEmpty())
        return content;
    const QString name = adminMediaName(adminText(row, "media_url"));
    if (!name.isEmpty())
        return name;
    return QLatin1Char('[') + adminText(row, "content_type", QStringLiteral("内容"))
        + QLatin1Char(']');
}

QList<ConsoleRow> adminTraceRows(const Json &result)
{
    QList<ConsoleRow> rows;
    // The header row comes first, tinted, with the address and the count of occurrences.
    ConsoleRow header;
    header.key = QStringLiteral("header");
    header.title = QStringLiteral("媒体：") + adminText(result, "media_url", QStringLiteral("-"));
    header.titleTone = ConsoleTone::Secondary;
    header.titleLines = 3;
    header.lines = { ConsoleLine {
        { ConsoleSpan { QStringLiteral("引用次数：") + adminTraceOccurrences(result) } } } };
    header.tinted = true;
    rows.append(header);

    const QList<Json> traces = adminMapList(adminMap(result).value("traces", Json()));
    for (qsizetype t = 0; t < traces.size(); ++t) {
        const Json &trace = traces[t];
        ConsoleRow head;
        head.key = QStringLiteral("trace%1").arg(t);
        head.leading = ConsoleRow::Leading::Icon;
        head.icon = adminText(trace, "type") == QLatin1String("moment") ? KitIcon::Insights
                                                                        : KitIcon::ChatBubble;
        head.title = adminTraceLabel(trace);
        // Traces are numbered from 1 in their mark: "#1", "#2", and so on.
        head.mark = QLatin1Char('#') + QString::number(t + 1);
        head.markTone = ConsoleTone::Muted;
        rows.append(head);

        const QList<Json> context = adminMapList(trace.value("context", Json()));
        for (qsizetype c = 0; c < context.size(); ++c) {
            const Json &line = context[c];
            const auto target = line.find("is_target");
            // Only a JSON true marks the target; a string or a number does not.
            const bool isTarget
                = target != line.end() && target->is_boolean() && target->get<bool>();
            ConsoleRow row;
            // Keys pair the trace and line indexes, such as "trace0.2" for the third line of the
            // first trace, so they stay distinct across traces.
            row.key = QStringLiteral("trace%1.%2").arg(t).arg(c);
            row.title = adminText(line, "sender_name", QStringLiteral("系统"));
            row.titleTone = ConsoleTone::Secondary;
            if (isTarget)
                row.tag = QStringLiteral("目标");
            row.lines.append(ConsoleLine {
                { ConsoleSpan { adminTraceContextText(line), ConsoleTone::Text } }, 4 });
            const QString time = adminText(line, "created_at");
            if (!time.isEmpty())
                row.lines.append(ConsoleLine { { ConsoleSpan { time, ConsoleTone::Muted } } });
            // The target line is both tinted and outlined so it stands out among its context.
            row.tinted = isTarget;
            row.outlined = isTarget;
            rows.append(row);
        }
    }
    return rows;
}

} // namespace veyra
