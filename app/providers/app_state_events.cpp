#include "providers/app_state.h"
#include "providers/device_labels.h"
#include "providers/notify_policy.h"
#include "utils/err.h"
#include "utils/text_cut.h"

#include <QPointer>

#include <algorithm>

namespace veyra {

namespace {

const Json &emptyFrame()
{
    static const Json empty = Json::object();
    return empty;
}

// A text with something besides blanks, trimmed.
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
        if (const std::optional<QString> &shown = m_devices->revokedMessage();
            !shown || shown->isEmpty()) {
            m_devices->setRevokedMessage(json::optString(frame, "message")
                                             .value_or(QStringLiteral("登录已失效，请重新登录")));
        }
        break;
    case WsEventType::newMessage:
        startDetached(_handleNewMessageEvent(frame), QStringLiteral("AppState._onWsEvent"));
        reportKeepAliveStatus(QStringLiteral("connected"));
        break;
    case WsEventType::recalled:
        startDetached(
            m_conversations->refreshConversations(), QStringLiteral("AppState._loadConversations"));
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
        startDetached(m_conversations->syncOfflineMessages(),
            QStringLiteral("AppState._syncOfflineMessages"));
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
        startDetached(m_devices->reloadSelfDevice(), QStringLiteral("AppState.loadSelfDevice"));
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
    const quint64 generation = m_signInGeneration.current();
    try {
        co_await m_conversations->refreshConversations();
    } catch (...) {
        reportError(
            QStringLiteral("AppState._onWsEvent.refreshConversations"), std::current_exception());
    }
    if (!isCurrent(self, generation))
        co_return;
    if (const std::optional<Json> message = json::optObject(frame, "message"))
        m_conversations->prefetchMessageMedia(*message);
    _showMessageNotification(frame);
}

void AppState::_showMessageNotification(const Json &frame)
{
    const std::optional<Json> message = json::optObject(frame, "message");
    if (!message)
        return;
    const std::optional<QString> senderId = json::optString(*message, "sender_id");
    const std::optional<UserModel> &user = m_account->currentUser();
    const std::optional<QString> ownId = user ? std::optional(user->id) : std::nullopt;
    if (senderId == ownId)
        return;
    if (!m_conversations->firstAnnouncement(json::lenientString(*message, "id"))) {
        m_conversations->updateBadge();
        return;
    }

    const QString contentType
        = json::optString(*message, "content_type").value_or(QStringLiteral("text"));
    QString body;
    if (contentType == QLatin1String("image"))
        body = QStringLiteral("[图片]");
    else if (contentType == QLatin1String("video"))
        body = QStringLiteral("[视频]");
    else
        body = json::optString(*message, "content").value_or(QString());

    const bool silenced = m_devices->isMuted() || m_devices->isLocked();
    const std::optional<QString> chatId = json::optString(*message, "chat_id");
    const std::optional<QString> chatType = m_conversations->chatTypeOf(chatId);
    const bool groupSwitch = user ? user->notifyGroup : true;
    const bool privateSwitch = user ? user->notifyPrivate : true;
    if (!silenced && !m_conversations->isChatMuted(chatId)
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
    m_conversations->updateBadge();
}

void AppState::showToast(MessageToast toast)
{
    startDetached(m_services.showMessageNotification(std::move(toast)),
        QStringLiteral("AppState._showMessageNotification"));
    startDetached([](std::function<QCoro::Task<bool>()> play) -> QCoro::Task<> { co_await play(); }(
                                                                  m_services.playNotificationSound),
        QStringLiteral("AppState._showMessageNotification.sound"));
}

// ---- Typing, presence and receipts ----

void AppState::_handleTypingEvent(const Json &frame)
{
    const std::optional<QString> chatId = json::optString(frame, "chat_id");
    const std::optional<QString> userId = json::optString(frame, "user_id");
    if (!chatId || !userId)
        return;
    m_conversations->setTyping(
        *chatId, *userId, json::optString(frame, "nickname").value_or(QString()));
}

void AppState::_handleOnlineStatusEvent(const Json &frame)
{
    const std::optional<QString> userId = json::optString(frame, "user_id");
    const std::optional<bool> online = json::optBool(frame, "online");
    if (!userId || !online)
        return;
    m_conversations->setOnline(*userId, *online);
}

void AppState::_handleReadReceipt(const Json &frame)
{
    if (json::optString(frame, "chat_id") && json::optString(frame, "user_id"))
        m_conversations->notify();
}

// ---- Paired phone ----

void AppState::_handlePairedDeviceOnline(const Json &frame)
{
    const std::optional<QString> userId = json::optString(frame, "user_id");
    if (!userId)
        return;
    const auto types = frame.find("device_types");
    m_conversations->pairedDeviceOnline(
        *userId, types == frame.end() ? std::nullopt : peerDeviceType(*types));
}

void AppState::_handlePairedDeviceOffline(const Json &frame)
{
    if (const std::optional<QString> userId = json::optString(frame, "user_id"))
        m_conversations->pairedDeviceOffline(*userId);
}

// ---- This device ----

void AppState::_handleDeviceLocked(const Json &frame)
{
    m_devices->markLocked(json::optString(frame, "reason"));
}

void AppState::_handleDeviceUnlocked()
{
    m_devices->markUnlocked();
    startDetached(m_devices->reloadSelfDevice(), QStringLiteral("AppState.loadSelfDevice"));
    startDetached(
        m_conversations->refreshConversations(), QStringLiteral("AppState._loadConversations"));
    m_conversations->resumeOfflineSyncAfterUnlock();
}

void AppState::_handleDeviceUnlockRejected(const Json &frame)
{
    m_devices->setUnlockRejectReason(
        json::optString(frame, "reason").value_or(QStringLiteral("运营者拒绝了解锁申请")));
}

void AppState::_handleDeviceRevoked(const Json &frame)
{
    m_devices->setRevokedMessage(json::optString(frame, "message")
                                     .value_or(QStringLiteral("你的账号在另一台设备上退出登录")));
}

void AppState::_handleUnlockRequest(const Json &frame)
{
    const std::optional<Json> requestJson = json::lenientObject(frame, "request");
    if (!requestJson)
        return;
    const UnlockRequestModel request = UnlockRequestModel::fromJson(*requestJson);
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

QCoro::Task<> AppState::_handleFriendRequest(Json frame)
{
    QPointer self(this);
    const quint64 generation = m_signInGeneration.current();
    const QString requestId = json::optString(frame, "request_id").value_or(QString());
    const QString from = json::optString(frame, "from").value_or(QString());
    const QString to = json::optString(frame, "to").value_or(QString());
    const QString key = !requestId.isEmpty() ? requestId : from + QLatin1Char('|') + to;
    const bool isNew = m_conversations->recordFriendRequest(key);
    _handleFriendListChanged();
    if (!isNew) {
        startDetached(m_conversations->refreshPendingFriends(),
            QStringLiteral("AppState.refreshPendingFriends"));
        co_return;
    }
    std::optional<QString> nickname = _eventNickname(frame);
    if (!nickname)
        nickname = m_conversations->pendingFriendNickname(requestId, from);
    bool reloaded = false;
    if (!nickname) {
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
    if (!reloaded)
        startDetached(m_conversations->refreshPendingFriends(),
            QStringLiteral("AppState.refreshPendingFriends"));
}

void AppState::_handleFriendAccepted(const Json &frame)
{
    // This account accepted, here or on another of its devices: the lists change, nobody is told.
    const std::optional<UserModel> &user = m_account->currentUser();
    if (user && json::optString(frame, "from") == user->id) {
        _handleFriendListChanged();
        startDetached(m_conversations->refreshPendingFriends(),
            QStringLiteral("AppState.refreshPendingFriends"));
        return;
    }
    QString key = json::optString(frame, "request_id").value_or(QString());
    if (key.isEmpty())
        key = json::optString(frame, "from").value_or(QString());
    if (!m_conversations->recordFriendAccept(key)) {
        _handleFriendListChanged();
        return;
    }
    const std::optional<QString> nickname = _eventNickname(frame);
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

// ---- Chats ----

void AppState::_handleChatRemoved(const Json &frame)
{
    const std::optional<QString> chatId = json::optString(frame, "chat_id");
    if (chatId && !chatId->isEmpty())
        m_conversations->removeChat(*chatId);
}

void AppState::_handleGroupInfoUpdated(const Json &frame)
{
    const std::optional<QString> chatId = json::optString(frame, "chat_id");
    const std::optional<QString> name = json::optString(frame, "name");
    if (!chatId || chatId->isEmpty() || !name || name->isEmpty())
        return;
    m_conversations->renameChat(*chatId, *name);
}

} // namespace veyra
