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
    const QList<MessageModel> &listed, const QSet<QString> &shownWhileBehind, CatchUpReach reach)
    : m_reach(reach)
{
    // A message pushed since may already stand in the newest page, above the gap: it proves
    // nothing about what lies below.
    for (const MessageModel &message : listed) {
        if (!shownWhileBehind.contains(message.id))
            m_held.insert(message.id);
    }
    m_meetsHeld = m_held.isEmpty();
    const qsizetype reached = std::min(listed.size(), reach.shown);
    if (reached > 0)
        m_lowest = listed.at(reached - 1).id;
    if (reach.readerAt && *reach.readerAt >= 0 && *reach.readerAt < reached) {
        m_readerHead = listed.at(*reach.readerAt).id;
        const qsizetype above = *reach.readerAt - reach.pageSize;
        if (above >= 0)
            m_readerCursor = listed.at(above).createdAt;
    }
}

std::optional<QString> CatchUpReading::take(const QList<MessageModel> &page)
{
    ++m_pages;
    bool fresh = false;
    for (const MessageModel &message : page) {
        if (!m_meetsHeld && m_held.contains(message.id)) {
            m_meetsHeld = true;
            m_metOnPage = m_pages;
        }
        if (m_readAt.contains(message.id))
            continue;
        m_readAt.insert(message.id, m_read.size());
        m_read.append(message);
        fresh = true;
    }
    // A short page is the chat's first.
    if (page.size() < m_reach.pageSize) {
        m_readToFirst = true;
        m_meetsHeld = true;
    }
    if (!fresh)
        return std::nullopt;
    if (m_readerPagesLeft) {
        if (--*m_readerPagesLeft <= 0 || m_readToFirst)
            return std::nullopt;
        return m_read.constLast().createdAt;
    }
    if (readsOn())
        return m_read.constLast().createdAt;
    return jumpToReader();
}

bool CatchUpReading::shownBeyondBound() const
{
    return (m_reach.shown + m_reach.pageSize - 1) / m_reach.pageSize > m_reach.shownPages;
}

bool CatchUpReading::readsOn() const
{
    if (m_readToFirst)
        return false;
    if (!m_meetsHeld)
        return m_pages < m_reach.gapPages;
    if (!m_lowest || m_readAt.contains(*m_lowest))
        return false;
    // Past the page that met the list, the shown messages fill so many pages, at most the bound;
    // a server that lost the oldest of them is not read on to the chat's first message.
    const qsizetype shownPages = (m_reach.shown + m_reach.pageSize - 1) / m_reach.pageSize;
    return m_pages - m_metOnPage < std::min<qsizetype>(shownPages, m_reach.shownPages);
}

std::optional<QString> CatchUpReading::jumpToReader()
{
    if (!m_meetsHeld || m_readToFirst || !m_readerCursor || m_reach.readerPages <= 0
        || m_readAt.contains(*m_readerHead))
        return std::nullopt;
    m_readerPagesLeft = m_reach.readerPages;
    return m_readerCursor;
}

const MessageModel *CatchUpReading::find(const QString &id) const
{
    const auto at = m_readAt.constFind(id);
    return at == m_readAt.cend() ? nullptr : &m_read.at(*at);
}

namespace {

// The listed messages the server has in another state, as they are to be shown. Of read states
// only those of the user's own messages show, and only reads: a receipt heard while the pages were
// on their way is newer than they are, and nothing read turns unread again.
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
        if (!isOwn(shown) || shown.isRead || !server->isRead)
            continue;
        MessageModel copy = shown;
        copy.isRead = true;
        updated.append(copy);
        if (!readUnheard)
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

// The oldest listed message the pages hold, when the catch-up was to vouch for what is shown and
// messages listed when it began lie beyond it that the pages did not reach. Older pages that came
// since are fresh; alone beyond it, they stay.
std::optional<QString> oldestReached(
    const QList<MessageModel> &listed, const CatchUpReading &reading)
{
    // Past the bound of pages nothing tells whether the server still holds the older ones.
    if (reading.reach().shown == 0 || reading.readToFirst() || reading.shownBeyondBound())
        return std::nullopt;
    for (qsizetype i = listed.size() - 1; i >= 0; --i) {
        if (!reading.find(listed.at(i).id))
            continue;
        const bool unreachedHeld = std::any_of(listed.cbegin() + i + 1, listed.cend(),
            [&](const MessageModel &message) { return reading.held(message.id); });
        if (!unreachedHeld)
            return std::nullopt;
        return listed.at(i).id;
    }
    return std::nullopt;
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
        merge.oldestReached = oldestReached(listed, reading);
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

ServerCheckReading::ServerCheckReading(
    const QList<MessageModel> &listed, const QSet<QString> &ids, int pageSize, int maxPages)
    : m_pageSize(pageSize)
    , m_maxPages(maxPages)
{
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const MessageModel &message = listed.at(i);
        if (!ids.contains(message.id))
            continue;
        Target target { message.id, message.createdAt, std::nullopt };
        for (qsizetype newer = i - 1; target.time && newer >= 0; --newer) {
            const std::optional<QString> &time = listed.at(newer).createdAt;
            if (time && *time > *target.time) {
                target.from = time;
                break;
            }
        }
        m_pending.append(target);
    }
    aimAtNext(std::nullopt);
}

void ServerCheckReading::take(const QList<MessageModel> &page)
{
    ++m_pages;
    if (m_cursor)
        m_cursorsRead.insert(*m_cursor);
    else
        m_newestRead = true;
    QSet<QString> held;
    for (const MessageModel &message : page) {
        held.insert(message.id);
        if (m_readIds.contains(message.id))
            continue;
        m_readIds.insert(message.id);
        m_read.append(message);
    }
    // A short page is the chat's first.
    const bool toFirst = page.size() < m_pageSize;
    const std::optional<QString> end = page.isEmpty() ? std::nullopt : page.constLast().createdAt;
    const auto standsFor = [&](const Target &target) {
        if (!target.time || (m_cursor && *target.time >= *m_cursor))
            return false;
        return toFirst || (end && *target.time > *end);
    };
    m_pending.removeIf([&](const Target &target) {
        if (held.contains(target.id))
            return true;
        if (!standsFor(target))
            return false;
        m_gone.append(target.id);
        return true;
    });
    aimAtNext(toFirst ? std::nullopt : end);
}

void ServerCheckReading::aimAtNext(const std::optional<QString> &pageEnd)
{
    m_readsOn = false;
    if (m_pages >= m_maxPages)
        return;
    for (const Target &target : std::as_const(m_pending)) {
        if (!target.time)
            continue;
        std::optional<QString> next = target.from;
        if (pageEnd && *target.time < *pageEnd && (!next || *pageEnd < *next))
            next = pageEnd;
        if (next ? m_cursorsRead.contains(*next) : m_newestRead)
            continue;
        m_cursor = next;
        m_readsOn = true;
        return;
    }
}

} // namespace veyra
