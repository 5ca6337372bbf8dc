/*
 * Turns each push-channel event into store changes. The keep-alive service learns the channel's
 * state, and the conversation store gets conversations, typing, presence and paired-phone rows.
 * Lock, unlock and revocation go to the device store, while new messages, unlock requests and
 * friend events may show a toast. _onWsEvent dispatches on the event's alternative and never
 * waits; work that needs the network runs as detached tasks labelled with a name. Coroutines
 * capture the sign-in generation first and stop after an await once the store is gone or another
 * sign-in is current.
 */
#include "models/content_preview.h"
#include "providers/app_state.h"
#include "providers/device_labels.h"
#include "providers/notify_policy.h"
#include "utils/err.h"

#include <QPointer>

#include <algorithm>

namespace veyra {

// Starts what an event calls for and returns at once.
void AppState::_onWsEvent(const PushEvent &event)
{
    // Starts a task without awaiting it, labelled with `where`, so every case of the visitor
    // returns at once.
    const auto detached = [](QCoro::Task<> task, const char *where) {
        startDetached(std::move(task), QString::fromLatin1(where));
    };
    std::visit(
        PushVisitor {
            [this](const push::Connected &) { reportKeepAliveStatus(QStringLiteral("connected")); },
            [this](const push::Pong &) { reportKeepAliveStatus(QStringLiteral("connected")); },
            [this](const push::Reconnecting &) {
                reportKeepAliveStatus(QStringLiteral("connecting"));
            },
            [this](const push::Disconnected &) {
                reportKeepAliveStatus(QStringLiteral("disconnected"));
            },
            [this](const push::AuthFailed &authFailed) { _handleAuthFailed(authFailed); },
            [&](const push::NewMessage &message) {
                detached(_handleNewMessageEvent(message), "AppState._onWsEvent");
                // A new message, like a pong, also shows the channel as connected.
                reportKeepAliveStatus(QStringLiteral("connected"));
            },
            [&](const push::Recalled &) {
                // A recall changes what a conversation shows as its last message, so the whole
                // list is fetched again.
                detached(m_conversations->refreshConversations(), "AppState._loadConversations");
            },
            [this](const push::Typing &typing) { _handleTypingEvent(typing); },
            [this](const push::OnlineStatus &status) { _handleOnlineStatusEvent(status); },
            [this](const push::ReadReceipt &receipt) { _handleReadReceipt(receipt); },
            [](const push::ServerError &) {},
            [&](const push::Reconnected &) {
                // After a reconnect, messages that arrived while the channel was down are fetched.
                detached(m_conversations->syncOfflineMessages(), "AppState._syncOfflineMessages");
                reportKeepAliveStatus(QStringLiteral("connected"));
            },
            [this](const push::PairedDeviceOnline &online) { _handlePairedDeviceOnline(online); },
            [this](
                const push::PairedDeviceOffline &offline) { _handlePairedDeviceOffline(offline); },
            [this](const push::DeviceLocked &locked) { _handleDeviceLocked(locked); },
            [this](const push::DeviceUnlocked &) { _handleDeviceUnlocked(); },
            [this](const push::DeviceUnlockRejected &rejected) {
                _handleDeviceUnlockRejected(rejected);
            },
            [this](const push::DeviceRevoked &revoked) { _handleDeviceRevoked(revoked); },
            [this](const push::UnlockRequest &request) { _handleUnlockRequest(request); },
            [&](const push::DeviceMuted &) {
                // Muting and a change to the device list both reload this device's own record.
                detached(m_devices->reloadSelfDevice(), "AppState.loadSelfDevice");
            },
            [&](const push::DevicesChanged &) {
                detached(m_devices->reloadSelfDevice(), "AppState.loadSelfDevice");
            },
            [&](const push::FriendRequest &request) {
                detached(_handleFriendRequest(request), "AppState._onWsEvent");
            },
            [this](const push::FriendAccepted &accepted) { _handleFriendAccepted(accepted); },
            [this](const push::FriendDeleted &) { _handleFriendListChanged(); },
            [this](const push::ChatRemoved &removed) { _handleChatRemoved(removed); },
            [this](const push::GroupInfoUpdated &update) { _handleGroupInfoUpdated(update); },
            // The `reconnecting` that follows tells the keep-alive service; the refusal itself is
            // read from the channel by whoever shows it.
            [](const push::Refused &) {},
        },
        event);
}

void AppState::_handleAuthFailed(const push::AuthFailed &event)
{
    reportKeepAliveStatus(QStringLiteral("disconnected"));
    // An already shown revocation message is kept; only when none is shown, or it is empty, does
    // the server's message or the fixed fallback take its place.
    if (const std::optional<QString> &shown = m_devices->revokedMessage();
        !shown || shown->isEmpty()) {
        m_devices->setRevokedMessage(
            event.message.value_or(QStringLiteral("登录已失效，请重新登录")));
    }
}

// ---- Messages ----

QCoro::Task<> AppState::_handleNewMessageEvent(push::NewMessage event)
{
    QPointer self(this);
    const quint64 generation = m_signInGeneration.current();
    // The list is refreshed first so the chat's type, mute flag and unread counts come from the
    // new list; a refresh failure is reported and the notification still goes ahead.
    try {
        co_await m_conversations->refreshConversations();
    } catch (...) {
        reportError(
            QStringLiteral("AppState._onWsEvent.refreshConversations"), std::current_exception());
    }
    // Checked after the await: a sign-out or newer sign-in meanwhile drops the notification and
    // the prefetch.
    if (!isCurrent(self, generation))
        co_return;
    if (!event.message)
        co_return;
    m_conversations->prefetchMessageMedia(*event.message, event.mediaSize);
    _showMessageNotification(*event.message);
}

void AppState::_showMessageNotification(const MessageModel &message)
{
    const std::optional<UserModel> &user = m_account->currentUser();
    const std::optional<QString> ownId = user ? std::optional(user->id) : std::nullopt;
    // Own messages, including those sent from another device, never notify; with no signed-in user
    // ownId is none, and no sender id equals none.
    if (message.senderId == ownId)
        return;
    // When firstAnnouncement answers false the message gets no toast, only a badge update; an
    // empty message id is passed as none.
    if (!m_conversations->firstAnnouncement(
            message.id.isEmpty() ? std::nullopt : std::optional(message.id))) {
        m_conversations->updateBadge();
        return;
    }

    const QString body
        = contentPreview(message.contentType, message.content, PreviewPlace::Notification);

    // A muted or locked device shows no toast, though the badge still updates.
    const bool silenced = m_devices->isMuted() || m_devices->isLocked();
    // A message without a chat id is in no listed chat.
    const std::optional<QString> chatId
        = message.chatId.isEmpty() ? std::nullopt : std::optional(message.chatId);
    const std::optional<QString> chatType = m_conversations->chatTypeOf(chatId);
    // With no signed-in user both switches count as on.
    const bool groupSwitch = user ? user->notifyGroup : true;
    const bool privateSwitch = user ? user->notifyPrivate : true;
    // Every gate must pass, and m_chatAlerts.admit is evaluated last, so it is consulted only when
    // the device is not silenced, the chat is not muted and the policy allows this chat type.
    if (!silenced && !m_conversations->isChatMuted(chatId)
        && NotifyPolicy::shouldNotify(chatType, groupSwitch, privateSwitch)
        && m_chatAlerts.admit(chatId)) {
        ++m_notificationsShown;
        std::optional<QString> payload;
        // A card becomes the toast's launch payload only when a card reader was supplied and the
        // message carries a card.
        if (m_services.consultPayloadOfCard && message.cardPayload)
            payload = m_services.consultPayloadOfCard(*message.cardPayload);
        showToast(MessageToast { .body = body,
            .title = message.senderNickname.value_or(QString()),
            .chatId = chatId,
            .payload = payload,
            .force = false });
    }
    // The badge is updated whether or not a toast showed.
    m_conversations->updateBadge();
}

void AppState::showToast(MessageToast toast)
{
    startDetached(m_services.showMessageNotification(std::move(toast)),
        QStringLiteral("AppState._showMessageNotification"));
    // The sound runs as its own task, so the toast never waits for it. The immediately invoked
    // coroutine takes the function by value, keeping it alive across its await, and discards the
    // played-or-not answer.
    startDetached([](std::function<QCoro::Task<bool>()> play) -> QCoro::Task<> { co_await play(); }(
                                                                  m_services.playNotificationSound),
        QStringLiteral("AppState._showMessageNotification.sound"));
}

// ---- Typing, presence and receipts ----

void AppState::_handleTypingEvent(const push::Typing &event)
{
    m_conversations->setTyping(event.chatId, event.userId, event.nickname);
}

void AppState::_handleOnlineStatusEvent(const push::OnlineStatus &event)
{
    m_conversations->setOnline(event.userId, event.online);
}

void AppState::_handleReadReceipt(const push::ReadReceipt &event)
{
    // A receipt with a user id only re-notifies the conversation store's listeners; nothing is
    // stored.
    if (event.userId)
        m_conversations->notify();
}

// ---- Paired phone ----

void AppState::_handlePairedDeviceOnline(const push::PairedDeviceOnline &event)
{
    m_conversations->pairedDeviceOnline(event.userId, peerDeviceType(event.deviceTypes));
}

void AppState::_handlePairedDeviceOffline(const push::PairedDeviceOffline &event)
{
    m_conversations->pairedDeviceOffline(event.userId);
}

// ---- This device ----

void AppState::_handleDeviceLocked(const push::DeviceLocked &event)
{
    m_devices->markLocked(event.reason);
}

// The server refused a locked device nearly everything and pushed it only device events: what
// the store holds of the account is loaded again, and what it failed to load then.
void AppState::_handleDeviceUnlocked()
{
    m_devices->markUnlocked();
    startDetached(m_devices->reloadSelfDevice(), QStringLiteral("AppState.loadSelfDevice"));
    startDetached(
        m_conversations->refreshConversations(), QStringLiteral("AppState._loadConversations"));
    // Called directly rather than started as a detached task like the reloads around it.
    m_conversations->resumeOfflineSyncAfterUnlock();
    startDetached(
        m_conversations->refreshPendingFriends(), QStringLiteral("AppState.refreshPendingFriends"));
    // Bots are loaded again only when the last load failed.
    if (m_account->botsError())
        startDetached(m_account->loadBots(), QStringLiteral("AppState.loadBots"));
}

void AppState::_handleDeviceUnlockRejected(const push::DeviceUnlockRejected &event)
{
    m_devices->setUnlockRejectReason(event.reason.value_or(QStringLiteral("运营者拒绝了解锁申请")));
}

void AppState::_handleDeviceRevoked(const push::DeviceRevoked &event)
{
    m_devices->setRevokedMessage(
        event.message.value_or(QStringLiteral("你的账号在另一台设备上退出登录")));
}

void AppState::_handleUnlockRequest(const push::UnlockRequest &event)
{
    const UnlockRequestModel &request = event.request;
    m_devices->promptUnlockRequest(request);

    // A locked desktop shows no text anybody wrote.
    const bool locked = m_devices->isLocked();
    const std::optional<QString> note = request.note;
    const QString body = !locked && note && !note->isEmpty()
        ? *note
        : QStringLiteral("电脑端请求继续使用，请批准或拒绝");
    showToast(MessageToast {
        .body = body, .title = request.deviceName + QStringLiteral(" 申请解锁"), .force = true });
}

// ---- Friends ----

QCoro::Task<> AppState::_handleFriendRequest(push::FriendRequest event)
{
    QPointer self(this);
    const quint64 generation = m_signInGeneration.current();
    const QString &requestId = event.requestId;
    const QString &from = event.from;
    // Dedup key: the request id, or when that is empty `from|to`, e.g. from "u1" to "u2" gives
    // "u1|u2".
    const QString key = !requestId.isEmpty() ? requestId : from + QLatin1Char('|') + event.to;
    // This account turned the request down, here or on another of its devices: the request
    // leaves the lists, nobody is told.
    if (event.rejected) {
        // Marked as seen, so a later push with the same key counts as a repeat and shows no toast.
        m_conversations->recordTurnedDownFriendRequest(key);
        _handleFriendListChanged();
        startDetached(m_conversations->refreshPendingFriends(),
            QStringLiteral("AppState.refreshPendingFriends"));
        co_return;
    }
    const bool isNew = m_conversations->recordFriendRequest(key);
    _handleFriendListChanged();
    // A repeated request refreshes the pending list but shows nothing.
    if (!isNew) {
        startDetached(m_conversations->refreshPendingFriends(),
            QStringLiteral("AppState.refreshPendingFriends"));
        co_return;
    }
    std::optional<QString> nickname = event.nickname;
    // The nickname comes from the event, then from the pending list already held, then from that
    // list fetched again.
    if (!nickname)
        nickname = m_conversations->pendingFriendNickname(requestId, from);
    bool reloaded = false;
    if (!nickname) {
        // Awaited, unlike the other refreshes, because the toast needs its result; the check after
        // it drops the toast for a session that ended.
        co_await m_conversations->refreshPendingFriends();
        if (!isCurrent(self, generation))
            co_return;
        reloaded = true;
        nickname = m_conversations->pendingFriendNickname(requestId, from);
    }
    showToast(MessageToast {
        .body = nickname.value_or(QStringLiteral("有人")) + QStringLiteral(" 请求加你为好友"),
        .title = QStringLiteral("好友申请"),
        .force = true });
    // Each path refreshes the pending list once: awaited above or started here.
    if (!reloaded)
        startDetached(m_conversations->refreshPendingFriends(),
            QStringLiteral("AppState.refreshPendingFriends"));
}

void AppState::_handleFriendAccepted(const push::FriendAccepted &event)
{
    // This account accepted, here or on another of its devices: the lists change, nobody is told.
    const std::optional<UserModel> &user = m_account->currentUser();
    if (user && event.from == user->id) {
        _handleFriendListChanged();
        startDetached(m_conversations->refreshPendingFriends(),
            QStringLiteral("AppState.refreshPendingFriends"));
        return;
    }
    // Dedup key: the request id, else the accepting user's id.
    const QString &key = event.requestId.isEmpty() ? event.from : event.requestId;
    // A repeat only updates the friend list; an empty key is never recorded, so such an accept
    // always shows a toast.
    if (!m_conversations->recordFriendAccept(key)) {
        _handleFriendListChanged();
        return;
    }
    const std::optional<QString> &nickname = event.nickname;
    showToast(MessageToast { .body = nickname ? *nickname + QStringLiteral(" 已通过你的好友申请")
                                              : QStringLiteral("对方已通过你的好友申请"),
        .title = QStringLiteral("好友已通过"),
        .force = true });
    _handleFriendListChanged();
    startDetached(
        m_conversations->refreshPendingFriends(), QStringLiteral("AppState.refreshPendingFriends"));
}

void AppState::_handleFriendListChanged()
{
    m_conversations->friendListChanged();
}

// ---- Chats ----

void AppState::_handleChatRemoved(const push::ChatRemoved &event)
{
    // An empty chat id removes nothing.
    if (!event.chatId.isEmpty())
        m_conversations->removeChat(event.chatId);
}

void AppState::_handleGroupInfoUpdated(const push::GroupInfoUpdated &event)
{
    // A rename needs a chat id and a non-empty name; any other update is dropped.
    if (event.chatId.isEmpty() || !event.name || event.name->isEmpty())
        return;
    m_conversations->renameChat(event.chatId, *event.name);
}

} // namespace veyra
