#include "providers/account_state.h"
#include "providers/app_state_services.h"
#include "providers/conversation_store.h"
#include "providers/device_store.h"
#include "providers/sign_in_generation.h"
#include "services/api_service.h"
#include "services/push_event.h"
#include "utils/err.h"
#include "utils/heap_release.h"
#include "utils/preference_store.h"
#include "utils/shared_wait.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace veyra {

namespace {

const QString kLastOfflineSyncKey = QStringLiteral("last_offline_sync_ts");
// The account whose offline messages the mark counts.
const QString kLastOfflineSyncUserKey = QStringLiteral("last_offline_sync_user");
// Why the list could not be taken: only a failure of the line itself is the network's.
const QString kConversationsFailed = QStringLiteral("会话列表加载失败，请检查网络后重试");
const QString kConversationsRefused = QStringLiteral("会话列表加载失败，服务器拒绝了请求（%1）");
const QString kConversationsTooLarge = QStringLiteral("会话列表加载失败，服务器的回应过大");
const QString kConversationsNotUnderstood
    = QStringLiteral("会话列表加载失败，服务器的回应无法识别");
// Larger videos are fetched when opened; only their thumbnail is worth the disk up front.
constexpr qint64 kVideoPrefetchLimit = 20 * 1024 * 1024;

bool hasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

QString loadFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        if (error.kind() == ApiException::Kind::Transport)
            return kConversationsFailed;
        if (error.kind() == ApiException::Kind::TooLarge)
            return kConversationsTooLarge;
        return kConversationsNotUnderstood;
    } catch (...) {
        return kConversationsNotUnderstood;
    }
}

} // namespace

// A load that callers wait for together. Its waiters are resumed when it ends, also when the
// store went away meanwhile (they find it gone and stop).
struct ConversationStore::Flight : SharedWait
{
    quint64 generation = 0;
    // Conversation reloads only: the reload that starts when this one ends, covering everyone
    // who asked while this one was under way.
    std::shared_ptr<Flight> next;
};

// Every message, recall and read mark asks for the list; a burst of them must not queue one
// reload each. At most one reload runs and one waits: whoever asks while one runs joins the
// waiting one, which starts when the running one ends and so answers for all of them. A reload
// of an earlier sign-in is never joined.
QCoro::Task<> ConversationStore::refreshConversations()
{
    std::shared_ptr<Flight> reload;
    if (m_conversationReload) {
        if (!m_conversationReload->next) {
            m_conversationReload->next = std::make_shared<Flight>();
            m_conversationReload->next->generation = m_generation.current();
        }
        reload = m_conversationReload->next;
    } else {
        reload = std::make_shared<Flight>();
        reload->generation = m_generation.current();
        m_conversationReload = reload;
        startDetached(flyConversationReload(reload), QStringLiteral("AppState._loadConversations"));
    }
    // Kept in a named variable: g++ 12 mishandles braced temporaries inside co_await.
    SharedWait::Awaiter awaiter { std::move(reload) };
    co_await awaiter;
}

QCoro::Task<> ConversationStore::flyConversationReload(std::shared_ptr<Flight> reload)
{
    QPointer self(this);
    co_await reloadConversations(reload->generation);
    std::shared_ptr<Flight> next = std::exchange(reload->next, {});
    const bool current = self && m_conversationReload == reload;
    if (current) {
        m_conversationReload = next;
        if (next)
            startDetached(
                flyConversationReload(next), QStringLiteral("AppState._loadConversations"));
    } else if (next) {
        // Asked for under a sign-in that has ended, or of a store that is gone: nothing to load.
        next->finish();
    }
    reload->finish();
}

QCoro::Task<> ConversationStore::reloadConversations(quint64 generation)
{
    QPointer self(this);
    try {
        const ApiResponse response = co_await m_api.getConversations();
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        if (!response.isSuccess() || !response.data) {
            m_value.error = response.isSuccess() ? kConversationsNotUnderstood
                                                 : kConversationsRefused.arg(response.statusCode);
            notify();
            co_return;
        }
        if (!response.data->is_array())
            throw DecodeError(QStringLiteral("conversations"), QStringLiteral("a list"));
        // One malformed row is left out and reported; the others are shown.
        QList<ConversationModel> loaded;
        for (const Json &row : *response.data) {
            try {
                loaded << ConversationModel::fromJson(row);
            } catch (const DecodeError &error) {
                reportError(QStringLiteral("AppState._loadConversations"), error);
            }
        }
        setLoaded(loaded);
        notify();
        updateBadge();
        releaseFreedHeapAfterLoad(loaded.size());
    } catch (...) {
        // A store that is gone, or a sign-in that ended, has nobody left to tell.
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        reportError(QStringLiteral("AppState._loadConversations"), std::current_exception());
        m_value.error = loadFailureText(std::current_exception());
        notify();
    }
}

QCoro::Task<> ConversationStore::refreshPendingFriends()
{
    QPointer self(this);
    const quint64 generation = m_generation.current();
    try {
        const ApiResponse response = co_await m_api.pendingFriends();
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        if (response.isSuccess() && response.data && response.data->is_array()) {
            m_value.pendingFriendRequests
                = QList<Json>(response.data->begin(), response.data->end());
            notify();
        }
    } catch (...) {
        if (self && m_generation.isCurrent(generation))
            reportError(QStringLiteral("AppState.refreshPendingFriends"), std::current_exception());
    }
}

void ConversationStore::prefetchMessageMedia(
    const MessageModel &message, std::optional<qint64> mediaSize)
{
    const bool isImage = message.contentType == QLatin1String("image");
    const bool isVideo = message.contentType == QLatin1String("video");
    if (!isImage && !isVideo)
        return;
    QStringList urls;
    if (hasText(message.mediaThumbnailUrl))
        urls << *message.mediaThumbnailUrl;
    const bool withinLimit = !isVideo || !mediaSize || *mediaSize <= kVideoPrefetchLimit;
    if (hasText(message.mediaUrl) && withinLimit)
        urls << *message.mediaUrl;
    if (!urls.isEmpty())
        m_services.prefetchMedia(urls);
}

// One sync at a time: a start while one runs waits for that one instead of fetching the same
// messages again, so a connect announces what arrived at most once. A run of an earlier sign-in
// is never joined: its messages are another account's.
QCoro::Task<> ConversationStore::syncOfflineMessages()
{
    if (m_offlineSyncWaitsForUnlock && m_devices.isLocked())
        co_return;
    std::shared_ptr<Flight> flight = m_offlineSync;
    if (!flight || flight->generation != m_generation.current()) {
        flight = std::make_shared<Flight>();
        flight->generation = m_generation.current();
        m_offlineSync = flight;
        startDetached(flyOfflineSync(flight), QStringLiteral("AppState._syncOfflineMessages"));
    }
    // Kept in a named variable: g++ 12 mishandles braced temporaries inside co_await.
    SharedWait::Awaiter awaiter { std::move(flight) };
    co_await awaiter;
}

QCoro::Task<> ConversationStore::flyOfflineSync(std::shared_ptr<Flight> flight)
{
    QPointer self(this);
    try {
        co_await runOfflineSync(flight->generation);
    } catch (...) {
        reportError(QStringLiteral("AppState._syncOfflineMessages"), std::current_exception());
    }
    if (self && m_offlineSync == flight)
        m_offlineSync.reset();
    flight->finish();
}

std::optional<QString> ConversationStore::offlineSyncMark() const
{
    // A mark another account wrote says nothing about this account's offline messages.
    const std::optional<QString> owner = m_prefs.getString(kLastOfflineSyncUserKey);
    const std::optional<UserModel> &user = m_account.currentUser();
    if (!user || owner != user->id)
        return std::nullopt;
    return m_prefs.getString(kLastOfflineSyncKey);
}

QCoro::Task<> ConversationStore::runOfflineSync(quint64 generation)
{
    QPointer self(this);
    QList<MessageModel> incoming;
    bool caughtUp = false;
    try {
        const std::optional<QString> since = offlineSyncMark();
        const std::optional<UserModel> &user = m_account.currentUser();
        const std::optional<QString> ownId = user ? std::optional(user->id) : std::nullopt;
        const ApiResponse response = co_await m_api.getOfflineMessages(since);
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        if (!response.isSuccess() && m_devices.isLocked())
            m_offlineSyncWaitsForUnlock = true;
        if (!response.isSuccess() || !response.data)
            co_return;
        if (!response.data->is_array())
            throw DecodeError(QStringLiteral("offline messages"), QStringLiteral("a list"));

        caughtUp = !response.data->empty();
        std::optional<QString> newestMark;
        for (const Json &element : *response.data) {
            if (!element.is_object())
                continue;
            MessageModel message;
            try {
                message = MessageModel::fromJson(element);
            } catch (const DecodeError &error) {
                // One malformed message is left out; the others are still announced.
                reportError(QStringLiteral("AppState._syncOfflineMessages"), error);
                continue;
            }
            prefetchMessageMedia(message, messageMediaSize(element));
            if (message.senderId && !message.senderId->isEmpty() && message.senderId != ownId
                && firstAnnouncement(message.id))
                incoming << message;
            if (message.createdAt && (!newestMark || *message.createdAt > *newestMark))
                newestMark = message.createdAt;
        }
        if (newestMark && ownId) {
            const QList<PreferenceStore::Change> mark {
                { kLastOfflineSyncKey, json::fromQString(*newestMark) },
                { kLastOfflineSyncUserKey, json::fromQString(*ownId) },
            };
            if (!m_prefs.apply(mark))
                throw std::runtime_error(m_prefs.lastError().toStdString());
        }
        co_await refreshConversations();
        if (!self || !m_generation.isCurrent(generation))
            co_return;
    } catch (...) {
        if (self && m_generation.isCurrent(generation))
            reportError(QStringLiteral("AppState._syncOfflineMessages"), std::current_exception());
        co_return;
    }
    if (!incoming.isEmpty())
        co_await announceOfflineMessages(incoming, generation);
    if (caughtUp)
        releaseFreedHeapAfterCatchUp();
}

QCoro::Task<> ConversationStore::announceOfflineMessages(
    QList<MessageModel> incoming, quint64 generation)
{
    QPointer self(this);
    const MessageModel &last = incoming.constLast();
    const QString count = QStringLiteral("收到 %1 条新消息").arg(incoming.size());
    MessageToast toast { .body = QString(), .title = QStringLiteral("新消息"), .force = true };
    // A locked desktop shows nobody what arrived, only how much.
    if (m_devices.isLocked()) {
        toast.body = count;
    } else {
        const QString preview = last.displayText();
        toast.body
            = incoming.size() == 1 ? preview : count + QStringLiteral("，最后一条：") + preview;
        const QString sender = last.senderNickname.value_or(QString()).trimmed();
        if (!sender.isEmpty())
            toast.title = sender;
    }
    try {
        co_await m_services.showMessageNotification(std::move(toast));
    } catch (...) {
        reportError(
            QStringLiteral("AppState._syncOfflineMessages.notification"), std::current_exception());
    }
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    try {
        co_await m_services.playNotificationSound();
    } catch (...) {
        reportError(
            QStringLiteral("AppState._syncOfflineMessages.sound"), std::current_exception());
    }
}

void ConversationStore::forgetRunsOfEarlierSignIn()
{
    m_offlineSync.reset();
    m_offlineSyncWaitsForUnlock = false;
    m_conversationReload.reset();
}

void ConversationStore::resumeOfflineSyncAfterUnlock()
{
    if (std::exchange(m_offlineSyncWaitsForUnlock, false))
        startDetached(syncOfflineMessages(), QStringLiteral("AppState._syncOfflineMessages"));
}

bool ConversationStore::firstAnnouncement(const std::optional<QString> &messageId)
{
    if (!messageId || messageId->isEmpty())
        return true;
    if (m_announced.contains(*messageId))
        return false;
    m_announced.insert(*messageId);
    m_announcedOrder.push_back(*messageId);
    if (qsizetype(m_announcedOrder.size()) > kAnnouncedKept) {
        m_announced.remove(m_announcedOrder.front());
        m_announcedOrder.pop_front();
    }
    return true;
}

QCoro::Task<> ConversationStore::markRead(QString chatId)
{
    QPointer self(this);
    const quint64 generation = m_generation.current();
    co_await m_api.markRead(chatId);
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    m_markReadOnPushChannel(chatId);
    if (contains(chatId)) {
        co_await refreshConversations();
        if (!self || !m_generation.isCurrent(generation))
            co_return;
    }
    updateBadge();
}

} // namespace veyra
