#include "screens/chat/open/chat_history_window.h"

#include "screens/chat/open/chat_api.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/history_rules.h"
#include "screens/page/server_step.h"
#include "services/api_service.h"
#include "utils/err.h"
#include "utils/heap_release.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace veyra {

ChatHistoryWindow::ChatHistoryWindow(std::shared_ptr<ChatApi> api, QString chatId,
    std::function<bool()> shown, std::function<bool()> keepingAll,
    std::function<bool()> readerAtNewest, std::function<int()> readerRow,
    std::function<std::optional<QString>()> ownUserId, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_chatId(std::move(chatId))
    , m_shown(std::move(shown))
    , m_keepingAll(std::move(keepingAll))
    , m_readerAtNewest(std::move(readerAtNewest))
    , m_readerRow(std::move(readerRow))
    , m_ownUserId(std::move(ownUserId))
    , m_rows(new ChatHistoryModel(this))
{ }

const QList<MessageModel> &ChatHistoryWindow::messages() const
{
    return m_rows->messages();
}

bool ChatHistoryWindow::isShown() const
{
    return m_shown();
}

void ChatHistoryWindow::showChat(const QString &chatId)
{
    m_chatId = chatId;
    m_lists.next();
    m_pages.next();
    m_pageLoads = 0;
    m_olderWanted = false;
    // The old chat's missed messages are no longer this list's; the new chat's first page shows
    // its newest.
    m_aboveGap.clear();
    m_unheard.clear();
    m_rows->clear();
    m_beforeCursor.reset();
    m_hasMore = true;
    m_loading = true;
    m_firstPageFailed = false;
}

void ChatHistoryWindow::loadFirstPage()
{
    startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
}

QCoro::Task<> ChatHistoryWindow::_loadHistory()
{
    const QPointer<ChatHistoryWindow> self(this);
    const quint64 pages = m_pages.current();
    const quint64 gaps = m_gaps.current();
    const bool hearing = hearsAll();
    const bool firstLoad = !m_beforeCursor;
    const QString chatId = m_chatId;
    const std::optional<QString> before = m_beforeCursor;
    const std::shared_ptr<ChatApi> api = m_api;
    ++m_pageLoads;
    if (firstLoad)
        m_awaySinceNewestPage = false;
    // A page that could not be fetched changes nothing; the loader asks again later.
    QCoro::Task<std::optional<ApiResponse>> request
        = answerIfReached(api->getHistory(chatId, kPageSize, before));
    std::optional<ApiResponse> response = co_await std::move(request);
    if (!self || !isShown() || pages != m_pages.current())
        co_return;
    --m_pageLoads;

    bool applied = false;
    if (response && response->isSuccess() && response->body) {
        try {
            QList<MessageModel> page = ApiService::historyPageOf(*response->body);
            std::reverse(page.begin(), page.end());
            applyPage(page, firstLoad, hearing && gaps == m_gaps.current());
            applied = true;
            if (firstLoad) {
                closeGap(gaps);
                // A reconnect while the page was on its way found no list to join yet.
                catchUpIfBehind();
            }
        } catch (const ApiException &) {
            // A page that is not JSON counts as one that never came.
            response.reset();
        } catch (const DecodeError &error) {
            reportError(QStringLiteral("ChatScreen._loadHistory"), error);
        }
    }
    if (!applied && firstLoad && m_loading) {
        m_firstPageFailed = true;
        Q_EMIT changed();
    }
    if (firstLoad && response)
        Q_EMIT firstPageAnswered();
    if (m_pageLoads == 0) {
        // The loader row stands for a page that failed while the list shows; it offers to try
        // again.
        Q_EMIT olderPageSettled(!applied && !m_loading);
        if (applied && m_olderWanted && m_hasMore && !m_loading) {
            m_olderWanted = false;
            startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
        }
    }
}

bool ChatHistoryWindow::retryFirstPage()
{
    if (!m_firstPageFailed)
        return false;
    m_firstPageFailed = false;
    Q_EMIT changed();
    loadFirstPage();
    return true;
}

void ChatHistoryWindow::loadOlder()
{
    if (m_loading || !m_hasMore) {
        Q_EMIT olderPageSettled(false);
        return;
    }
    // One page at a time: a second request for the same cursor would only bring duplicates.
    if (m_pageLoads > 0) {
        m_olderWanted = true;
        return;
    }
    startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
}

void ChatHistoryWindow::applyPage(
    const QList<MessageModel> &newestFirst, bool firstLoad, bool current)
{
    // Those listed already keep the copy they had.
    QStringList fresh;
    for (const MessageModel &message : newestFirst) {
        if (!m_rows->contains(message.id))
            fresh.append(message.id);
    }
    m_rows->appendOlderPage(newestFirst);
    heard(fresh, current);
    const QList<MessageModel> &loaded = m_rows->messages();
    if (!loaded.isEmpty() && loaded.last().createdAt)
        m_beforeCursor = loaded.last().createdAt;
    m_hasMore = newestFirst.size() >= kPageSize;
    m_loading = false;
    m_firstPageFailed = false;
    Q_EMIT serverMessagesListed();
    Q_EMIT changed();
    if (firstLoad && !loaded.isEmpty())
        showNewest();
    if (firstLoad)
        Q_EMIT firstPageShown();
}

QCoro::Task<> ChatHistoryWindow::_syncNewMessages()
{
    // Before the first page there is nothing to join: that page brings the newest itself.
    if (!isShown() || m_loading)
        co_return;
    const QPointer<ChatHistoryWindow> self(this);
    const Asking asked = asking();
    m_awaySinceNewestPage = false;
    try {
        // Pages back from the newest until one reaches what the list holds: whatever came while
        // the channel was down or the device locked, however many pages of it. After such a gap
        // no recall or read of what is shown was heard either: the pages go on down every
        // message the list shows, so the reader keeps the rows they read, where they read them,
        // as the server has them now. At the newest end that is the window; scrolled back, the
        // pages the reader asked for, as far as a bound of pages, and past it the pages where the
        // reader is.
        CatchUpReach reach;
        reach.pageSize = kPageSize;
        reach.gapPages = kCatchUpPages;
        reach.shown = m_behind ? m_rows->messages().size() : 0;
        reach.shownPages = kCatchUpShownPages;
        reach.readerAt = readerIndex();
        reach.readerPages = kReaderPages;
        CatchUpReading reading(m_rows->messages(), m_aboveGap, reach);
        std::optional<QString> before;
        do {
            QCoro::Task<ApiResponse> request
                = asked.api->getHistory(asked.chatId, kPageSize, before);
            const ApiResponse response = co_await std::move(request);
            // Only a list started again meanwhile ends it, not the window cut at its oldest end;
            // a catch-up asked for meanwhile reads again from the newest end.
            if (!self || !isShown() || asked.list != m_lists.current() || m_catchUpAgain)
                co_return;
            // A catch-up cut short would leave a gap behind the newest messages.
            if (!response.isSuccess() || !response.body)
                co_return;
            QList<MessageModel> page = ApiService::historyPageOf(*response.body);
            std::reverse(page.begin(), page.end());
            before = reading.take(page);
        } while (before);
        const CatchUpMerge merge = mergeCatchUp(m_rows->messages(), reading, m_ownUserId());
        const bool current = heardSince(asked);
        for (const MessageModel &copy : merge.updated)
            replaceShown(copy);
        if (!merge.updated.isEmpty())
            Q_EMIT changed();
        if (merge.restart) {
            dropList();
            applyPage(*merge.restart, false, current);
            showNewest();
        } else {
            const bool atNewest = m_readerAtNewest();
            if (m_rows->insertMissed(merge.missed, merge.above) > 0) {
                Q_EMIT changed();
                Q_EMIT serverMessagesListed();
            }
            // What the pages could not reach (the server no longer holds the oldest shown) may
            // show a message the server has since recalled: it goes, and comes back as the
            // server has it when scrolled to.
            if (merge.oldestReached)
                letGoOlderThan(m_rows->indexOf(*merge.oldestReached) + 1);
            // To a reader at the newest end what was missed arrives now, as pushes would have: the
            // window lets go of the oldest as it does for them. Scrolled back, what they read
            // stays.
            if (atNewest)
                keepNewestWindow();
            // Those the pages did not reach stay unheard: only the server can tell what became
            // of them.
            QStringList read;
            for (const MessageModel &message : reading.read())
                read.append(message.id);
            heard(read, current);
        }
        if (!reading.read().isEmpty())
            releaseFreedHeapAfterCatchUp();
        closeGap(asked.gaps);
        Q_EMIT olderPagesRetryable();
    } catch (const std::exception &error) {
        reportError(QStringLiteral("ChatScreen._syncNewMessages"), error);
    }
}

QCoro::Task<> ChatHistoryWindow::catchUp()
{
    const QPointer<ChatHistoryWindow> self(this);
    ++m_catchUps;
    do {
        m_catchUpAgain = false;
        co_await _syncNewMessages();
        if (!self)
            co_return;
    } while (m_catchUpAgain);
    --m_catchUps;
}

void ChatHistoryWindow::startCatchUp()
{
    // Beside a catch-up that runs, another would read every page again.
    if (m_catchUps > 0) {
        m_catchUpAgain = true;
        return;
    }
    startDetached(catchUp(), QStringLiteral("ChatScreen._syncNewMessages"));
}

std::optional<qsizetype> ChatHistoryWindow::readerIndex() const
{
    if (m_readerAtNewest())
        return std::nullopt;
    const MessageModel *head = m_rows->messageAt(m_readerRow());
    if (!head)
        return std::nullopt;
    return m_rows->indexOf(head->id);
}

void ChatHistoryWindow::dropList()
{
    // A page or a catch-up still on its way belongs to the list being dropped.
    m_lists.next();
    m_pages.next();
    m_pageLoads = 0;
    m_olderWanted = false;
    Q_EMIT olderPageSettled(false);
    m_rows->clear();
    m_aboveGap.clear();
    m_unheard.clear();
    m_beforeCursor.reset();
    m_hasMore = true;
}

QCoro::Task<> ChatHistoryWindow::reloadFromNewest()
{
    dropList();
    Q_EMIT changed();
    co_await _loadHistory();
}

void ChatHistoryWindow::showNewest()
{
    keepNewestWindow();
    Q_EMIT newestShown();
}

void ChatHistoryWindow::keepNewestWindow()
{
    // At the newest end the older rows are out of sight; a chat left open for hours would
    // otherwise hold every message that arrived in it.
    if (!m_loading && m_rows->messages().size() > kKeptAtNewestEnd + kPageSize)
        letGoOlderThan(kKeptAtNewestEnd);
}

void ChatHistoryWindow::letGoOlderThan(qsizetype kept)
{
    const QList<MessageModel> &loaded = m_rows->messages();
    if (m_keepingAll() || kept <= 0 || kept >= loaded.size())
        return;
    const std::optional<QString> cursor = loaded.at(kept - 1).createdAt;
    if (!cursor)
        return;
    // An older page on its way was asked for behind the messages let go; it would leave a gap.
    m_pages.next();
    m_pageLoads = 0;
    m_olderWanted = false;
    Q_EMIT olderPageSettled(false);
    for (qsizetype i = kept; !m_unheard.isEmpty() && i < loaded.size(); ++i)
        m_unheard.remove(loaded.at(i).id);
    m_rows->dropOldestBeyond(kept);
    m_beforeCursor = cursor;
    m_hasMore = true;
    Q_EMIT changed();
}

bool ChatHistoryWindow::insertNewest(const MessageModel &message)
{
    if (!m_rows->insertNewest(message))
        return false;
    if (m_behind)
        m_aboveGap.insert(message.id);
    heard({ message.id }, hearsAll());
    return true;
}

bool ChatHistoryWindow::showNewMessage(const MessageModel &message)
{
    if (!insertNewest(message))
        return false;
    Q_EMIT changed();
    showNewest();
    return true;
}

void ChatHistoryWindow::recall(const QString &messageId)
{
    if (const MessageModel *recalled = m_rows->find(messageId)) {
        replaceShown(recallMarkOf(*recalled));
        Q_EMIT changed();
    }
}

void ChatHistoryWindow::replaceShown(const MessageModel &copy)
{
    const MessageModel *shown = m_rows->find(copy.id);
    if (!shown)
        return;
    QList<QString> letGo;
    if (copy.isRecalled && !shown->isRecalled) {
        for (const auto &url : { shown->mediaUrl, shown->mediaThumbnailUrl }) {
            if (url)
                letGo.append(*url);
        }
    }
    m_rows->replaceMessage(copy.id, copy);
    for (const QString &url : std::as_const(letGo))
        Q_EMIT mediaRecalled(url);
}

void ChatHistoryWindow::markOwnRead(const std::optional<QString> &userId)
{
    m_rows->markOwnMessagesRead(userId);
    Q_EMIT changed();
}

void ChatHistoryWindow::remove(const QString &messageId)
{
    m_unheard.remove(messageId);
    if (m_rows->removeMessage(messageId))
        Q_EMIT changed();
}

void ChatHistoryWindow::clear()
{
    m_rows->clear();
    m_unheard.clear();
    // Nothing older is left to fetch on the server either.
    m_hasMore = false;
    Q_EMIT changed();
}

bool ChatHistoryWindow::setDeviceLocked(bool locked)
{
    if (std::exchange(m_deviceLocked, locked) == locked)
        return false;
    if (locked)
        beginGap();
    else
        startCatchUp();
    return true;
}

void ChatHistoryWindow::channelDropped()
{
    m_channelDown = true;
    beginGap();
}

void ChatHistoryWindow::channelBack()
{
    m_channelDown = false;
    beginGap();
    startCatchUp();
}

void ChatHistoryWindow::returnedToForeground()
{
    // Only what came while the program was away is missing. A chat opened by the very click
    // that brings the window forward has just asked for its newest page.
    if (m_awaySinceNewestPage)
        startCatchUp();
}

void ChatHistoryWindow::catchUpIfBehind()
{
    if (m_behind && m_catchUps == 0 && !m_deviceLocked && !m_channelDown && !m_loading)
        startCatchUp();
}

void ChatHistoryWindow::beginGap()
{
    m_behind = true;
    m_gaps.next();
    for (const MessageModel &message : m_rows->messages())
        m_unheard.insert(message.id);
}

void ChatHistoryWindow::heard(const QStringList &ids, bool current)
{
    for (const QString &id : ids) {
        if (current)
            m_unheard.remove(id);
        else if (m_rows->contains(id))
            m_unheard.insert(id);
    }
}

QCoro::Task<ServerCheck> ChatHistoryWindow::checkWithServer(QSet<QString> ids)
{
    ids.intersect(m_unheard);
    if (ids.isEmpty())
        co_return ServerCheck { .known = true, .refusal = std::nullopt };
    const QPointer<ChatHistoryWindow> self(this);
    const Asking asked = asking();
    ServerCheckReading reading(m_rows->messages(), ids, kPageSize, kCheckPages);
    while (reading.readsOn()) {
        QCoro::Task<ApiResponse> request
            = asked.api->getHistory(asked.chatId, kPageSize, reading.cursor());
        ApiResponse response = co_await std::move(request);
        // The rows asked about are gone with the list they were in.
        if (!self || asked.list != m_lists.current())
            co_return ServerCheck {};
        if (!response.isSuccess() || !response.body)
            co_return ServerCheck { .refusal = std::move(response) };
        QList<MessageModel> page = ApiService::historyPageOf(*response.body);
        std::reverse(page.begin(), page.end());
        reading.take(page);
    }
    // Whatever happened to the list's hearing meanwhile, the pages are the server's word as it
    // stands now; only rows read while it heard everything may be counted on later too.
    const bool current = heardSince(asked);
    QStringList read;
    for (const MessageModel &copy : reading.read()) {
        const MessageModel *shown = m_rows->find(copy.id);
        if (!shown)
            continue;
        if (copy.isRecalled && !shown->isRecalled)
            replaceShown(recallMarkOf(*shown));
        read.append(copy.id);
    }
    heard(read, current);
    for (const QString &id : reading.gone()) {
        m_unheard.remove(id);
        m_rows->removeMessage(id);
    }
    Q_EMIT changed();
    co_return ServerCheck { .known = reading.settled(), .refusal = std::nullopt };
}

void ChatHistoryWindow::closeGap(quint64 gaps)
{
    if (!m_behind || gaps != m_gaps.current() || m_deviceLocked || m_channelDown)
        return;
    m_behind = false;
    m_aboveGap.clear();
    Q_EMIT caughtUp();
}

} // namespace veyra
