/*
 * Keeps the conversation list and the transient state around it: typing users, online flags,
 * paired-phone rows, friend-request dedup keys and the friend list version. Mutators change
 * m_value and call notify so listeners redraw; unread changes also reach the taskbar badge through
 * the services' updateBadge. Rows whose chat id starts with the device-sync prefix stand for a
 * paired phone, and their title is derived from the paired device type. setLoaded adds a pinned
 * row for each pairing the loaded list lacks, and clear resets all of it at once.
 */
#include "providers/conversation_store.h"

#include "providers/app_state_services.h"
#include "providers/device_labels.h"
#include "utils/clock.h"
#include "utils/text_cut.h"

#include <QPointer>

#include <algorithm>

namespace veyra {

namespace {

const QString kDeviceSyncPrefix = QStringLiteral("device_sync:");
// How long a typing user stays shown after the event that showed them.
constexpr std::chrono::seconds kTypingShownFor { 5 };

// Only id, type, title and pin are set; callers that replace a row carry its last message, time
// and unread count over themselves.
ConversationModel deviceSyncRow(const QString &chatId, const QString &title)
{
    ConversationModel row;
    row.chatId = chatId;
    row.type = QStringLiteral("device_sync");
    row.title = title;
    row.isPinned = true;
    return row;
}

// A text with something besides blanks, trimmed.
} // namespace

ConversationStore::ConversationStore(ApiService &api, const SignInGeneration &generation,
    const AppStateServices &services, PreferenceStore &preferences, const AccountState &account,
    const DeviceStore &devices, std::function<void(const QString &)> markReadOnPushChannel,
    QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_generation(generation)
    , m_services(services)
    , m_prefs(preferences)
    , m_account(account)
    , m_devices(devices)
    , m_markReadOnPushChannel(std::move(markReadOnPushChannel))
{ }

ConversationStore::~ConversationStore() = default;

QHash<QString, QString> ConversationStore::getTypingUsers(const QString &chatId) const
{
    return m_value.typingUsers.value(chatId);
}

std::optional<QString> ConversationStore::getPairedDeviceType(const QString &chatId) const
{
    // A recorded pairing wins; an unrecorded device-sync chat counts as "mobile", and any other
    // chat has no device type.
    for (const auto &[pairedChatId, deviceType] : m_value.pairedDeviceTypes) {
        if (pairedChatId == chatId)
            return deviceType;
    }
    if (chatId.startsWith(kDeviceSyncPrefix))
        return QStringLiteral("mobile");
    return std::nullopt;
}

QList<ConversationModel> ConversationStore::normalizeDeviceSyncTitles(
    const QList<ConversationModel> &conversations) const
{
    QList<ConversationModel> normalized;
    normalized.reserve(conversations.size());
    for (const ConversationModel &conversation : conversations) {
        if (!conversation.chatId.startsWith(kDeviceSyncPrefix)) {
            normalized << conversation;
            continue;
        }
        const QString title = deviceSyncTitle(getPairedDeviceType(conversation.chatId));
        // A row whose title already matches is kept as it is; only a differing one is copied with
        // the derived title.
        normalized << (conversation.title == title ? conversation : conversation.copyWith(title));
    }
    return normalized;
}

bool ConversationStore::contains(const QString &chatId) const
{
    return std::any_of(m_value.conversations.begin(), m_value.conversations.end(),
        [&](const ConversationModel &row) { return row.chatId == chatId; });
}

std::optional<QString> ConversationStore::chatTypeOf(const std::optional<QString> &chatId) const
{
    if (!chatId)
        return std::nullopt;
    for (const ConversationModel &conversation : m_value.conversations) {
        if (conversation.chatId == *chatId)
            return conversation.type;
    }
    return std::nullopt;
}

bool ConversationStore::isChatMuted(const std::optional<QString> &chatId) const
{
    if (!chatId)
        return false;
    for (const ConversationModel &conversation : m_value.conversations) {
        if (conversation.chatId == *chatId)
            return conversation.isMuted;
    }
    return false;
}

qint64 ConversationStore::totalUnread() const
{
    qint64 total = 0;
    for (const ConversationModel &conversation : m_value.conversations)
        total += conversation.unread;
    return total;
}

void ConversationStore::updateBadge() const
{
    m_services.updateBadge(totalUnread());
}

void ConversationStore::setLoaded(const QList<ConversationModel> &loaded)
{
    m_value.conversations = normalizeDeviceSyncTitles(loaded);
    // Each recorded pairing missing from the loaded list gets a pinned row prepended ahead of the
    // loaded rows.
    for (const auto &[chatId, deviceType] : m_value.pairedDeviceTypes) {
        if (!contains(chatId))
            m_value.conversations.prepend(deviceSyncRow(chatId, deviceSyncTitle(deviceType)));
    }
    // A successful load clears any earlier load error.
    m_value.error.reset();
}

void ConversationStore::setTyping(
    const QString &chatId, const QString &userId, const QString &nickname)
{
    m_value.typingUsers[chatId].insert(userId, nickname);
    notify();
    // Each event schedules its own removal and a later one postpones none: a user who types on
    // drops out five seconds after the event that showed them and is back with the next event.
    // Spent removals are dropped here, never inside their own callback, and all at sign-out.
    std::erase_if(m_value.typingRemovals,
        [](const std::shared_ptr<ClockTimer> &removal) { return !removal->isActive(); });
    QPointer self(this);
    m_value.typingRemovals.push_back(
        m_services.clock->singleShot(kTypingShownFor, [self, chatId, userId] {
            // The timer may fire after the store is destroyed; the guard makes it do nothing then.
            if (!self)
                return;
            auto &typing = self->m_value.typingUsers;
            const auto chat = typing.find(chatId);
            if (chat == typing.end() || !chat->remove(userId))
                return;
            // An emptied chat entry is erased, so getTypingUsers returns an empty hash for that
            // chat.
            if (chat->isEmpty())
                typing.erase(chat);
            self->notify();
        }));
}

void ConversationStore::setOnline(const QString &userId, bool online)
{
    m_value.onlineStatus.insert(userId, online);
    notify();
}

void ConversationStore::pairedDeviceOnline(
    const QString &userId, const std::optional<QString> &peerType)
{
    const QString chatId = kDeviceSyncPrefix + userId;
    QList<ConversationModel> &conversations = m_value.conversations;
    QList<QPair<QString, QString>> &paired = m_value.pairedDeviceTypes;
    const auto sameChat = [&chatId](const ConversationModel &row) { return row.chatId == chatId; };
    const auto pairing = std::find_if(paired.begin(), paired.end(),
        [&chatId](const auto &entry) { return entry.first == chatId; });

    // No peer type means the phone left: its pairing and its row are removed, even a row that has
    // messages.
    if (!peerType) {
        if (pairing != paired.end())
            paired.erase(pairing);
        conversations.removeIf(sameChat);
        notify();
        return;
    }
    if (pairing != paired.end())
        pairing->second = *peerType;
    else
        paired.append({ chatId, *peerType });

    ConversationModel row = deviceSyncRow(chatId, deviceSyncTitle(peerType));
    const auto existing = std::find_if(conversations.begin(), conversations.end(), sameChat);
    // An existing row keeps its last message, time and unread count, but is replaced with the new
    // title and moved to the top.
    if (existing != conversations.end()) {
        row.lastMessage = existing->lastMessage;
        row.lastTime = existing->lastTime;
        row.unread = existing->unread;
        conversations.erase(existing);
    }
    conversations.prepend(row);
    notify();
}

void ConversationStore::pairedDeviceOffline(const QString &userId)
{
    const QString chatId = kDeviceSyncPrefix + userId;
    m_value.pairedDeviceTypes.removeIf(
        [&chatId](const auto &entry) { return entry.first == chatId; });
    // Only a row without a last message is removed; a row with messages stays listed although its
    // pairing is gone.
    m_value.conversations.removeIf([&chatId](const ConversationModel &row) {
        return row.chatId == chatId && !row.lastMessage;
    });
    notify();
}

void ConversationStore::removeChat(const QString &chatId)
{
    const qsizetype removed = m_value.conversations.removeIf(
        [&chatId](const ConversationModel &row) { return row.chatId == chatId; });
    // An unknown chat causes no badge update and no notify.
    if (removed == 0)
        return;
    updateBadge();
    notify();
}

void ConversationStore::renameChat(const QString &chatId, const QString &name)
{
    for (ConversationModel &conversation : m_value.conversations) {
        if (conversation.chatId != chatId)
            continue;
        // Listeners are told only when the title actually changes.
        if (conversation.title != name) {
            conversation = conversation.copyWith(name);
            notify();
        }
        return;
    }
}

void ConversationStore::clear()
{
    m_value = {};
    notify();
}

bool ConversationStore::recordFriendRequest(const QString &key)
{
    // True only the first time a key is seen; lastFriendRequestKey follows new keys only.
    const bool isNew = !m_value.seenFriendRequestKeys.contains(key);
    m_value.seenFriendRequestKeys.insert(key);
    if (isNew)
        m_value.lastFriendRequestKey = key;
    return isNew;
}

void ConversationStore::recordTurnedDownFriendRequest(const QString &key)
{
    m_value.seenFriendRequestKeys.insert(key);
}

bool ConversationStore::recordFriendAccept(const QString &key)
{
    QSet<QString> &seen = m_value.seenFriendAcceptKeys;
    // An empty key is never recorded, so every accept without a key counts as new.
    if (!key.isEmpty() && seen.contains(key))
        return false;
    if (!key.isEmpty())
        seen.insert(key);
    return true;
}

void ConversationStore::friendListChanged()
{
    ++m_value.friendsVersion;
    notify();
}

std::optional<QString> ConversationStore::pendingFriendNickname(
    const QString &requestId, const QString &requesterId) const
{
    for (const Json &element : m_value.pendingFriendRequests) {
        if (!element.is_object())
            continue;
        const std::optional<QString> id = json::lenientString(element, "id");
        // Each filter applies only when both sides are known: an empty request id, or an element
        // without an id, matches any; the same holds for the requester id. The first non-blank
        // nickname among matching elements is returned.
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

} // namespace veyra
