#include "screens/chat/open/history_rules.h"

#include <algorithm>

namespace veyra {

MessageModel recallMarkOf(const MessageModel &message)
{
    MessageModel mark;
    mark.id = message.id;
    mark.chatId = message.chatId;
    mark.senderId = message.senderId;
    mark.senderNickname = message.senderNickname;
    mark.content = message.content;
    mark.contentType = message.contentType;
    mark.isBot = message.isBot;
    mark.createdAt = message.createdAt;
    mark.isRecalled = true;
    return mark;
}

CatchUpReading::CatchUpReading(
    const QList<MessageModel> &listed, const QSet<QString> &shownWhileBehind)
{
    // A message pushed since may already stand in the newest page, above the gap: it proves
    // nothing about what lies below.
    for (const MessageModel &message : listed) {
        if (!shownWhileBehind.contains(message.id))
            m_held.insert(message.id);
    }
    m_meetsHeld = m_held.isEmpty();
}

std::optional<QString> CatchUpReading::take(const QList<MessageModel> &page, int pageSize)
{
    bool fresh = false;
    for (const MessageModel &message : page) {
        m_meetsHeld = m_meetsHeld || m_held.contains(message.id);
        if (m_readAt.contains(message.id))
            continue;
        m_readAt.insert(message.id, m_read.size());
        m_read.append(message);
        fresh = true;
    }
    // A short page is the chat's first.
    m_meetsHeld = m_meetsHeld || page.size() < pageSize;
    if (m_meetsHeld || !fresh)
        return std::nullopt;
    return m_read.constLast().createdAt;
}

const MessageModel *CatchUpReading::find(const QString &id) const
{
    const auto at = m_readAt.constFind(id);
    return at == m_readAt.cend() ? nullptr : &m_read.at(*at);
}

namespace {

// The listed messages the server has in another state, as they are to be shown. Of read states
// only those of the user's own messages show.
QList<MessageModel> serverStates(const QList<MessageModel> &listed, const CatchUpReading &reading,
    const std::optional<QString> &ownUserId)
{
    const auto isOwn
        = [&](const MessageModel &message) { return ownUserId && message.senderId == ownUserId; };
    QList<MessageModel> updated;
    // Where the newest own message stands that the other side read while the list did not hear.
    std::optional<qsizetype> readUnheard;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const MessageModel &shown = listed.at(i);
        const MessageModel *server = reading.find(shown.id);
        // A recall mark stays as it is: there is nothing left of the message to tell.
        if (!server || shown.isRecalled)
            continue;
        if (server->isRecalled) {
            updated.append(recallMarkOf(shown));
            continue;
        }
        if (!isOwn(shown) || server->isRead == shown.isRead)
            continue;
        MessageModel copy = shown;
        copy.isRead = server->isRead;
        updated.append(copy);
        if (copy.isRead && !readUnheard)
            readUnheard = i;
    }
    if (!readUnheard)
        return updated;
    // The other side's read mark covers the chat up to where it was made: the own messages older
    // than the pages reach were read with it.
    for (qsizetype i = *readUnheard + 1; i < listed.size(); ++i) {
        const MessageModel &shown = listed.at(i);
        if (!isOwn(shown) || shown.isRead || shown.isRecalled || reading.find(shown.id))
            continue;
        MessageModel copy = shown;
        copy.isRead = true;
        updated.append(copy);
    }
    return updated;
}

} // namespace

CatchUpMerge mergeCatchUp(const QList<MessageModel> &listed, const CatchUpReading &reading,
    const std::optional<QString> &ownUserId)
{
    CatchUpMerge merge;
    merge.updated = serverStates(listed, reading, ownUserId);
    // Those above every message the pages or the list before held: the missed go below them.
    merge.above = std::find_if(listed.cbegin(), listed.cend(), [&](const MessageModel &message) {
        return reading.held(message.id) || reading.find(message.id);
    }) - listed.cbegin();
    if (reading.meetsHeld()) {
        for (const MessageModel &message : reading.read()) {
            if (reading.held(message.id))
                break;
            merge.missed.append(message);
        }
        return merge;
    }
    // Too much was missed to join the list (or the server keeps answering the same): it starts
    // again from what came. What was shown since the pages were read (pushed or sent) came after
    // all of them and stays above.
    QList<MessageModel> restart;
    for (const MessageModel &message : listed) {
        if (reading.held(message.id))
            break;
        if (!reading.find(message.id))
            restart.append(message);
    }
    restart.append(reading.read());
    merge.restart = std::move(restart);
    return merge;
}

} // namespace veyra
