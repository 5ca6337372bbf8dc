#include "providers/app_state.h"
#include "providers/device_labels.h"
#include "providers/notify_policy.h"
#include "utils/clock.h"
#include "utils/err.h"

#include <QPointer>

#include <algorithm>

namespace veyra {

namespace {

const QString kDeviceSyncPrefix = QStringLiteral("device_sync:");
constexpr std::chrono::seconds kTypingShownFor { 5 };

const Json &emptyFrame()
{
    static const Json empty = Json::object();
    return empty;
}

// A text with something besides blanks, trimmed.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

ConversationModel deviceSyncRow(const QString &chatId, const QString &title)
{
    ConversationModel row;
    row.chatId = chatId;
    row.type = QStringLiteral("device_sync");
    row.title = title;
    row.isPinned = true;
    return row;
}

} // namespace

// Starts what an event calls for and returns at once. A frame whose keys hold values of the wrong
// kind is dropped where the handler meets them, and reported.
void AppState::_onWsEvent(const WsEvent &event)
{
    const Json &frame = event.data() && event.data()->is_object() ? *event.data() : emptyFrame();
    try {
        dispatchWsEvent(event.type(), frame);
    } catch (...) {
        reportError(QStringLiteral("AppState._onWsEvent"), std::current_exception());
    }
}

void AppState::dispatchWsEvent(WsEventType type, const Json &frame)
{
    switch (type) {
    case WsEventType::connected:
    case WsEventType::pong:
        reportKeepAliveStatus(QStringLiteral("connected"));
        break;
    case WsEventType::reconnecting:
        reportKeepAliveStatus(QStringLiteral("connecting"));
        break;
    case WsEventType::disconnected:
        reportKeepAliveStatus(QStringLiteral("disconnected"));
        break;
    case WsEventType::authFailed:
        reportKeepAliveStatus(QStringLiteral("disconnected"));
        if (!m_revokedMessage || m_revokedMessage->isEmpty()) {
            m_revokedMessage = json::optString(frame, "message")
                                   .value_or(QStringLiteral("登录已失效，请重新登录"));
            Q_EMIT changed();
        }
        break;
    case WsEventType::newMessage:
        startDetached(_handleNewMessageEvent(frame), QStringLiteral("AppState._onWsEvent"));
        reportKeepAliveStatus(QStringLiteral("connected"));
        break;
    case WsEventType::recalled:
        startDetached(_loadConversations(), QStringLiteral("AppState._loadConversations"));
        break;
    case WsEventType::typing:
        _handleTypingEvent(frame);
        break;
    case WsEventType::onlineStatus:
        _handleOnlineStatusEvent(frame);
        break;
    case WsEventType::readReceipt:
        _handleReadReceipt(frame);
        break;
    case WsEventType::error:
        break;
    case WsEventType::reconnected:
        startDetached(_syncOfflineMessages(), QStringLiteral("AppState._syncOfflineMessages"));
        reportKeepAliveStatus(QStringLiteral("connected"));
        break;
    case WsEventType::pairedDeviceOnline:
        _handlePairedDeviceOnline(frame);
        break;
    case WsEventType::pairedDeviceOffline:
        _handlePairedDeviceOffline(frame);
        break;
    case WsEventType::deviceLocked:
        _handleDeviceLocked(frame);
        break;
    case WsEventType::deviceUnlocked:
        _handleDeviceUnlocked();
        break;
    case WsEventType::deviceUnlockRejected:
        _handleDeviceUnlockRejected(frame);
        break;
    case WsEventType::deviceRevoked:
        _handleDeviceRevoked(frame);
        break;
    case WsEventType::unlockRequest:
        _handleUnlockRequest(frame);
        break;
    case WsEventType::deviceMuted:
    case WsEventType::devicesChanged:
        startDetached(loadSelfDeviceDetached(), QStringLiteral("AppState.loadSelfDevice"));
        break;
    case WsEventType::friendRequest:
        startDetached(_handleFriendRequest(frame), QStringLiteral("AppState._onWsEvent"));
        break;
    case WsEventType::friendAccepted:
        _handleFriendAccepted(frame);
        break;
    case WsEventType::friendDeleted:
        _handleFriendListChanged();
        break;
    case WsEventType::chatRemoved:
        _handleChatRemoved(frame);
        break;
    case WsEventType::groupInfoUpdated:
        _handleGroupInfoUpdated(frame);
        break;
    }
}

// ---- Messages ----

QCoro::Task<> AppState::_handleNewMessageEvent(Json frame)
{
    QPointer self(this);
    try {
        co_await _loadConversations();
    } catch (...) {
        reportError(
            QStringLiteral("AppState._onWsEvent.refreshConversations"), std::current_exception());
    }
    if (!self)
        co_return;
    if (const std::optional<Json> message = json::optObject(frame, "message"))
        _prefetchMessageMedia(*message);
    _showMessageNotification(frame);
}

void AppState::_showMessageNotification(const Json &frame)
{
    const std::optional<Json> message = json::optObject(frame, "message");
    if (!message)
        return;
    const std::optional<QString> senderId = json::optString(*message, "sender_id");
    const std::optional<QString> ownId
        = m_currentUser ? std::optional(m_currentUser->id) : std::nullopt;
    if (senderId == ownId)
        return;

    const QString contentType
        = json::optString(*message, "content_type").value_or(QStringLiteral("text"));
    QString body;
    if (contentType == QLatin1String("image"))
        body = QStringLiteral("[图片]");
    else if (contentType == QLatin1String("video"))
        body = QStringLiteral("[视频]");
    else
        body = json::optString(*message, "content").value_or(QString());

    const bool silenced = m_selfDevice && (m_selfDevice->isMuted || m_selfDevice->isLocked);
    const std::optional<QString> chatId = json::optString(*message, "chat_id");
    const std::optional<QString> chatType = _chatTypeOf(chatId);
    const bool groupSwitch = m_currentUser ? m_currentUser->notifyGroup : true;
    const bool privateSwitch = m_currentUser ? m_currentUser->notifyPrivate : true;
    if (!silenced && !_isChatMuted(chatId)
        && NotifyPolicy::shouldNotify(chatType, groupSwitch, privateSwitch)) {
        ++m_notificationsShown;
        std::optional<QString> payload;
        if (m_services.consultPayloadOfCard) {
            const auto card = message->find("card_payload");
            if (card != message->end())
                payload = m_services.consultPayloadOfCard(*card);
        }
        showToast(MessageToast { .body = body,
            .title = json::optString(*message, "sender_nickname").value_or(QString()),
            .chatId = chatId,
            .payload = payload,
            .force = false });
    }
    _updateBadge();
}

void AppState::showToast(MessageToast toast)
{
    startDetached(m_services.showMessageNotification(std::move(toast)),
        QStringLiteral("AppState._showMessageNotification"));
    startDetached([](std::function<QCoro::Task<bool>()> play) -> QCoro::Task<> { co_await play(); }(
                                                                  m_services.playNotificationSound),
        QStringLiteral("AppState._showMessageNotification.sound"));
}

std::optional<QString> AppState::_chatTypeOf(const std::optional<QString> &chatId) const
{
    if (!chatId)
        return std::nullopt;
    for (const ConversationModel &conversation : m_conversations) {
        if (conversation.chatId == *chatId)
            return conversation.type;
    }
    return std::nullopt;
}

bool AppState::_isChatMuted(const std::optional<QString> &chatId) const
{
    if (!chatId)
        return false;
    for (const ConversationModel &conversation : m_conversations) {
        if (conversation.chatId == *chatId)
            return conversation.isMuted;
    }
    return false;
}

// ---- Typing, presence and receipts ----

QHash<QString, QString> AppState::getTypingUsers(const QString &chatId) const
{
    return m_typingUsers.value(chatId);
}

void AppState::_handleTypingEvent(const Json &frame)
{
    const std::optional<QString> chatId = json::optString(frame, "chat_id");
    const std::optional<QString> userId = json::optString(frame, "user_id");
    if (!chatId || !userId)
        return;
    m_typingUsers[*chatId].insert(*userId, json::optString(frame, "nickname").value_or(QString()));
    Q_EMIT changed();
    // Every event restarts the user's five seconds, so a user who keeps typing stays shown. The
    // spent timer is replaced by the next event or dropped at sign-out, never inside its callback.
    QPointer self(this);
    m_typingTimers.insert(qMakePair(*chatId, *userId),
        m_services.clock->singleShot(kTypingShownFor, [self, chatId = *chatId, userId = *userId] {
            if (!self)
                return;
            const auto chat = self->m_typingUsers.find(chatId);
            if (chat == self->m_typingUsers.end() || !chat->remove(userId))
                return;
            if (chat->isEmpty())
                self->m_typingUsers.erase(chat);
            Q_EMIT self->changed();
        }));
}

void AppState::_handleOnlineStatusEvent(const Json &frame)
{
    const std::optional<QString> userId = json::optString(frame, "user_id");
    const std::optional<bool> online = json::optBool(frame, "online");
    if (!userId || !online)
        return;
    m_onlineStatus.insert(*userId, *online);
    Q_EMIT changed();
}

void AppState::_handleReadReceipt(const Json &frame)
{
    if (json::optString(frame, "chat_id") && json::optString(frame, "user_id"))
        Q_EMIT changed();
}

// ---- Paired phone ----

void AppState::_handlePairedDeviceOnline(const Json &frame)
{
    const std::optional<QString> userId = json::optString(frame, "user_id");
    if (!userId)
        return;
    const QString chatId = kDeviceSyncPrefix + *userId;
    const auto types = frame.find("device_types");
    const std::optional<QString> peerType
        = types == frame.end() ? std::nullopt : peerDeviceType(*types);
    const auto sameChat = [&chatId](const ConversationModel &row) { return row.chatId == chatId; };
    const auto pairing = std::find_if(m_pairedDeviceTypes.begin(), m_pairedDeviceTypes.end(),
        [&chatId](const auto &entry) { return entry.first == chatId; });

    if (!peerType) {
        if (pairing != m_pairedDeviceTypes.end())
            m_pairedDeviceTypes.erase(pairing);
        m_conversations.removeIf(sameChat);
        Q_EMIT changed();
        return;
    }
    if (pairing != m_pairedDeviceTypes.end())
        pairing->second = *peerType;
    else
        m_pairedDeviceTypes.append({ chatId, *peerType });

    ConversationModel row = deviceSyncRow(chatId, deviceSyncTitle(peerType));
    const auto existing = std::find_if(m_conversations.begin(), m_conversations.end(), sameChat);
    if (existing != m_conversations.end()) {
        row.lastMessage = existing->lastMessage;
        row.lastTime = existing->lastTime;
        row.unread = existing->unread;
        m_conversations.erase(existing);
    }
    m_conversations.prepend(row);
    Q_EMIT changed();
}

void AppState::_handlePairedDeviceOffline(const Json &frame)
{
    const std::optional<QString> userId = json::optString(frame, "user_id");
    if (!userId)
        return;
    const QString chatId = kDeviceSyncPrefix + *userId;
    m_pairedDeviceTypes.removeIf([&chatId](const auto &entry) { return entry.first == chatId; });
    m_conversations.removeIf([&chatId](const ConversationModel &row) {
        return row.chatId == chatId && !row.lastMessage;
    });
    Q_EMIT changed();
}

// ---- This device ----

void AppState::_handleDeviceLocked(const Json &frame)
{
    const std::optional<QString> reason = json::optString(frame, "reason");
    if (!m_selfDevice) {
        DeviceModel placeholder;
        placeholder.deviceType = QStringLiteral("desktop");
        placeholder.isLocked = true;
        m_selfDevice = placeholder;
    } else {
        m_selfDevice = m_selfDevice->copyWith(true, reason);
    }
    Q_EMIT changed();
}

void AppState::_handleDeviceUnlocked()
{
    if (m_selfDevice)
        m_selfDevice = m_selfDevice->copyWith(false, QString());
    startDetached(loadSelfDeviceDetached(), QStringLiteral("AppState.loadSelfDevice"));
    startDetached(_loadConversations(), QStringLiteral("AppState._loadConversations"));
}

void AppState::_handleDeviceUnlockRejected(const Json &frame)
{
    m_unlockRejectReason
        = json::optString(frame, "reason").value_or(QStringLiteral("运营者拒绝了解锁申请"));
    Q_EMIT changed();
}

void AppState::_handleDeviceRevoked(const Json &frame)
{
    m_revokedMessage = json::optString(frame, "message")
                           .value_or(QStringLiteral("你的账号在另一台设备上退出登录"));
    Q_EMIT changed();
}

void AppState::_handleUnlockRequest(const Json &frame)
{
    const std::optional<Json> requestJson = json::lenientObject(frame, "request");
    if (!requestJson)
        return;
    const UnlockRequestModel request = UnlockRequestModel::fromJson(*requestJson);
    const bool known = std::any_of(m_unlockRequests.begin(), m_unlockRequests.end(),
        [&request](const UnlockRequestModel &known) { return known.id == request.id; });
    if (!known)
        m_unlockRequests.prepend(request);
    m_pendingUnlockPrompt = request;
    Q_EMIT changed();

    // A locked desktop shows no text anybody wrote.
    const bool locked = m_selfDevice && m_selfDevice->isLocked;
    const std::optional<QString> note = request.note;
    const QString body = !locked && note && !note->isEmpty()
        ? *note
        : QStringLiteral("电脑端请求继续使用，请批准或拒绝");
    showToast(MessageToast {
        .body = body, .title = request.deviceName + QStringLiteral(" 申请解锁"), .force = true });
}

// ---- Friends ----

QCoro::Task<> AppState::_handleFriendRequest(Json frame)
{
    QPointer self(this);
    const QString requestId = json::optString(frame, "request_id").value_or(QString());
    const QString from = json::optString(frame, "from").value_or(QString());
    const QString to = json::optString(frame, "to").value_or(QString());
    const QString key = !requestId.isEmpty() ? requestId : from + QLatin1Char('|') + to;
    const bool isNew = !m_seenFriendRequestKeys.contains(key);
    m_seenFriendRequestKeys.insert(key);
    if (isNew)
        m_lastFriendRequestKey = key;
    _handleFriendListChanged();
    if (!isNew) {
        startDetached(refreshPendingFriends(), QStringLiteral("AppState.refreshPendingFriends"));
        co_return;
    }
    std::optional<QString> nickname = _eventNickname(frame);
    if (!nickname)
        nickname = _pendingFriendNickname(requestId, from);
    bool reloaded = false;
    if (!nickname) {
        co_await refreshPendingFriends();
        if (!self)
            co_return;
        reloaded = true;
        nickname = _pendingFriendNickname(requestId, from);
    }
    showToast(MessageToast {
        .body = nickname.value_or(QStringLiteral("有人")) + QStringLiteral(" 请求加你为好友"),
        .title = QStringLiteral("好友申请"),
        .force = true });
    if (!reloaded)
        startDetached(refreshPendingFriends(), QStringLiteral("AppState.refreshPendingFriends"));
}

void AppState::_handleFriendAccepted(const Json &frame)
{
    QString key = json::optString(frame, "request_id").value_or(QString());
    if (key.isEmpty())
        key = json::optString(frame, "from").value_or(QString());
    if (!key.isEmpty() && m_seenFriendAcceptKeys.contains(key)) {
        _handleFriendListChanged();
        return;
    }
    if (!key.isEmpty())
        m_seenFriendAcceptKeys.insert(key);
    const std::optional<QString> nickname = _eventNickname(frame);
    showToast(MessageToast { .body = nickname ? *nickname + QStringLiteral(" 已通过你的好友申请")
                                              : QStringLiteral("对方已通过你的好友申请"),
        .title = QStringLiteral("好友已通过"),
        .force = true });
    _handleFriendListChanged();
    startDetached(refreshPendingFriends(), QStringLiteral("AppState.refreshPendingFriends"));
}

void AppState::_handleFriendListChanged()
{
    ++m_friendsVersion;
    Q_EMIT changed();
}

std::optional<QString> AppState::_eventNickname(const Json &frame)
{
    for (const char *key : { "from_nickname", "nickname", "sender_nickname" }) {
        if (std::optional<QString> nickname = nonBlank(json::lenientString(frame, key)))
            return nickname;
    }
    if (const std::optional<Json> requester = json::lenientObject(frame, "requester"))
        return nonBlank(json::lenientString(*requester, "nickname"));
    return std::nullopt;
}

std::optional<QString> AppState::_pendingFriendNickname(
    const QString &requestId, const QString &requesterId) const
{
    for (const Json &element : m_pendingFriendRequests) {
        if (!element.is_object())
            continue;
        const std::optional<QString> id = json::lenientString(element, "id");
        if (!requestId.isEmpty() && id && *id != requestId)
            continue;
        const std::optional<Json> requester = json::lenientObject(element, "requester");
        if (!requester)
            continue;
        const std::optional<QString> requesterIdOf = json::lenientString(*requester, "id");
        if (!requesterId.isEmpty() && requesterIdOf && *requesterIdOf != requesterId)
            continue;
        if (std::optional<QString> nickname = nonBlank(json::lenientString(*requester, "nickname")))
            return nickname;
    }
    return std::nullopt;
}

// ---- Chats ----

void AppState::_handleChatRemoved(const Json &frame)
{
    const std::optional<QString> chatId = json::optString(frame, "chat_id");
    if (!chatId || chatId->isEmpty())
        return;
    const qsizetype removed = m_conversations.removeIf(
        [&chatId](const ConversationModel &row) { return row.chatId == *chatId; });
    if (removed == 0)
        return;
    _updateBadge();
    Q_EMIT changed();
}

void AppState::_handleGroupInfoUpdated(const Json &frame)
{
    const std::optional<QString> chatId = json::optString(frame, "chat_id");
    const std::optional<QString> name = json::optString(frame, "name");
    if (!chatId || chatId->isEmpty() || !name || name->isEmpty())
        return;
    for (ConversationModel &conversation : m_conversations) {
        if (conversation.chatId != *chatId)
            continue;
        if (conversation.title != *name) {
            conversation = conversation.copyWith(*name);
            Q_EMIT changed();
        }
        return;
    }
}

} // namespace veyra
