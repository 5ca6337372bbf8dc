#pragma once

#include "models/conversation_model.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veyra {

class AppState;
class Clock;
class ClockTimer;

// The account's conversations as the chats tab shows them, with what the push channel adds to
// them: typing and online flags, the paired phone's device-sync chat, friend-request state, and
// the taskbar badge they sum up to. Only the application store writes it; screens read it and
// listen to `conversationsChanged()`.
class ConversationStore : public QObject
{
    Q_OBJECT

public:
    ConversationStore(
        Clock &clock, std::function<void(qint64)> updateBadge, QObject *parent = nullptr);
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

Q_SIGNALS:
    void conversationsChanged();

private:
    friend class AppState;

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
        // One removal per typing user, keyed by chat id and user id.
        QHash<QPair<QString, QString>, std::shared_ptr<ClockTimer>> typingTimers;
        QHash<QString, bool> onlineStatus;
    };

    void notify() { Q_EMIT conversationsChanged(); }
    void updateBadge() const;
    // The list as loaded, with the device-sync titles and the paired chats the load lacks.
    void setLoaded(const QList<ConversationModel> &loaded);
    void setTyping(const QString &chatId, const QString &userId, const QString &nickname);
    void setOnline(const QString &userId, bool online);
    void pairedDeviceOnline(const QString &userId, const std::optional<QString> &peerType);
    void pairedDeviceOffline(const QString &userId);
    void removeChat(const QString &chatId);
    void renameChat(const QString &chatId, const QString &name);
    void friendListChanged();
    std::optional<QString> pendingFriendNickname(
        const QString &requestId, const QString &requesterId) const;

    Clock &m_clock;
    std::function<void(qint64)> m_updateBadge;
    Value m_value;
};

} // namespace veyra
