#pragma once

#include "models/conversation_model.h"
#include "models/message_model.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {

class AccountState;
class ApiService;
class ClockTimer;
class DeviceStore;
class PreferenceStore;
class SignInGeneration;
struct AppStateServices;

// The account's conversations as the chats tab shows them, with what the push channel adds to
// them: typing and online flags, the paired phone's device-sync chat, friend-request state, and
// the taskbar badge they sum up to. It loads the list, marks chats read, loads the pending friend
// requests and fetches what arrived while offline; screens read it, run its commands and listen
// to `conversationsChanged()`.
class ConversationStore : public QObject
{
    Q_OBJECT

public:
    // The desktop services, the account and the devices belong to the store, which outlives this
    // part. `markReadOnPushChannel` tells the push channel a chat was read.
    ConversationStore(ApiService &api, const SignInGeneration &generation,
        const AppStateServices &services, PreferenceStore &preferences, const AccountState &account,
        const DeviceStore &devices, std::function<void(const QString &)> markReadOnPushChannel,
        QObject *parent = nullptr);
    ~ConversationStore() override;

    const QList<ConversationModel> &list() const { return m_value.conversations; }
    const std::optional<QString> &error() const { return m_value.error; }
    QList<Json> pendingFriendRequests() const { return m_value.pendingFriendRequests; }
    int friendsVersion() const { return m_value.friendsVersion; }
    const std::optional<QString> &lastFriendRequestKey() const
    {
        return m_value.lastFriendRequestKey;
    }
    // Device-sync chat id ("device_sync:" + user id) to the paired device's type, in the order
    // the pairings became known.
    const QList<QPair<QString, QString>> &pairedDeviceTypes() const
    {
        return m_value.pairedDeviceTypes;
    }
    const QHash<QString, bool> &onlineStatus() const { return m_value.onlineStatus; }
    // User id to nickname of the users typing in the chat now; empty when nobody is.
    QHash<QString, QString> getTypingUsers(const QString &chatId) const;

    std::optional<QString> getPairedDeviceType(const QString &chatId) const;
    QList<ConversationModel> normalizeDeviceSyncTitles(
        const QList<ConversationModel> &conversations) const;
    bool contains(const QString &chatId) const;
    std::optional<QString> chatTypeOf(const std::optional<QString> &chatId) const;
    bool isChatMuted(const std::optional<QString> &chatId) const;
    qint64 totalUnread() const;

    // ---- Commands ----

    // One load of the list, shared with whoever asks while it runs (see the .cpp).
    QCoro::Task<> refreshConversations();
    // Marks the chat read on the server and on the push channel, reloads the list when the chat
    // is in it, then updates the badge. A transport failure of the first step reaches the caller.
    QCoro::Task<> markRead(QString chatId);
    QCoro::Task<> refreshPendingFriends();
    // Fetches and announces what arrived while the push channel was away; one run at a time.
    QCoro::Task<> syncOfflineMessages();

    // ---- Written by the sign-in steps and the push events of the store ----

    // Whatever is still in flight belongs to a sign-in that ended: nobody joins it any more.
    void forgetRunsOfEarlierSignIn();
    // Signing out: an empty list and no friend-request state.
    void clear();
    // After the device was unlocked, the sync a lock refused runs again.
    void resumeOfflineSyncAfterUnlock();
    void prefetchMessageMedia(const MessageModel &message, std::optional<qint64> mediaSize);
    // A message reaches the store twice when it arrives live and an offline sync that runs
    // later still finds it (or the other way round); only the first road announces it. True for
    // an id not announced before (and for none), which then counts as announced.
    bool firstAnnouncement(const std::optional<QString> &messageId);
    void notify() { Q_EMIT conversationsChanged(); }
    void updateBadge() const;
    void setTyping(const QString &chatId, const QString &userId, const QString &nickname);
    void setOnline(const QString &userId, bool online);
    void pairedDeviceOnline(const QString &userId, const std::optional<QString> &peerType);
    void pairedDeviceOffline(const QString &userId);
    void removeChat(const QString &chatId);
    void renameChat(const QString &chatId, const QString &name);
    void friendListChanged();
    // True for a friend request not seen before, which then is the last one.
    bool recordFriendRequest(const QString &key);
    // A request this account turned down counts as seen, so a repeat of it is no new request.
    void recordTurnedDownFriendRequest(const QString &key);
    // True for an acceptance not seen before (and for an empty key, which is not kept).
    bool recordFriendAccept(const QString &key);
    std::optional<QString> pendingFriendNickname(
        const QString &requestId, const QString &requesterId) const;

Q_SIGNALS:
    void conversationsChanged();

private:
    struct Flight;

    struct Value
    {
        QList<ConversationModel> conversations;
        std::optional<QString> error;
        int friendsVersion = 0;
        QSet<QString> seenFriendRequestKeys;
        QSet<QString> seenFriendAcceptKeys;
        std::optional<QString> lastFriendRequestKey;
        QList<Json> pendingFriendRequests;
        QList<QPair<QString, QString>> pairedDeviceTypes;
        QHash<QString, QHash<QString, QString>> typingUsers;
        // The removal each typing event scheduled, until it has run.
        std::vector<std::shared_ptr<ClockTimer>> typingRemovals;
        QHash<QString, bool> onlineStatus;
    };

    // The list as loaded, with the device-sync titles and the paired chats the load lacks.
    void setLoaded(const QList<ConversationModel> &loaded);
    QCoro::Task<> flyConversationReload(std::shared_ptr<Flight> reload);
    // One load of the list; never fails to its caller.
    QCoro::Task<> reloadConversations(quint64 generation);
    QCoro::Task<> flyOfflineSync(std::shared_ptr<Flight> flight);
    QCoro::Task<> runOfflineSync(quint64 generation);
    std::optional<QString> offlineSyncMark() const;
    QCoro::Task<> announceOfflineMessages(QList<MessageModel> incoming, quint64 generation);

    ApiService &m_api;
    const SignInGeneration &m_generation;
    const AppStateServices &m_services;
    PreferenceStore &m_prefs;
    const AccountState &m_account;
    const DeviceStore &m_devices;
    std::function<void(const QString &)> m_markReadOnPushChannel;
    Value m_value;
    std::shared_ptr<Flight> m_offlineSync;
    // The conversation reload under way, with the one waiting for it in its `next`.
    std::shared_ptr<Flight> m_conversationReload;
    // A locked device's sync is refused: after one refusal it waits for the unlock event.
    bool m_offlineSyncWaitsForUnlock = false;
    // The ids of the latest messages announced, newest last, and the same as a set.
    std::deque<QString> m_announcedOrder;
    QSet<QString> m_announced;
    static constexpr qsizetype kAnnouncedKept = 1000;
};

} // namespace veyra
