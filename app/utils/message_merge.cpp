#include "utils/message_merge.h"

#include <QSet>

#include <algorithm>

namespace veyra {

bool insertMessageUnique(QList<MessageModel> &list, const MessageModel &message)
{
    const bool present = std::any_of(list.cbegin(), list.cend(),
        [&](const MessageModel &listed) { return listed.id == message.id; });
    if (present)
        return false;
    list.prepend(message);
    return true;
}

qsizetype appendOlderPage(QList<MessageModel> &list, const QList<MessageModel> &page)
{
    // Views, not copies: the texts live in the list's and the page's messages, and appending to
    // the list moves message objects but never the characters their ids share.
    QSet<QStringView> ids;
    ids.reserve(list.size() + page.size());
    for (const MessageModel &listed : std::as_const(list))
        ids.insert(listed.id);
    qsizetype appended = 0;
    for (const MessageModel &message : page) {
        const qsizetype before = ids.size();
        ids.insert(message.id);
        if (ids.size() == before)
            continue;
        list.append(message);
        ++appended;
    }
    return appended;
}

qsizetype markOwnMessagesRead(QList<MessageModel> &list, const std::optional<QString> &userId)
{
    if (!userId)
        return 0;
    qsizetype marked = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const MessageModel &message = list.at(i);
        if (message.isRead || message.senderId != userId)
            continue;
        list[i].isRead = true;
        ++marked;
    }
    return marked;
}

} // namespace veyra
