/*
 * Runs one open chat screen. A ChatHistoryWindow loads, catches up and checks the history, and
 * OpenChat re-emits the window's signals as its own; a DraftStore and a ReadMarkThrottle hold the
 * composer draft and the read marks. start() restores the draft and asks for the first page, then
 * on the next event-loop turn listen() subscribes to push events and the outbox; showChat() turns
 * the same object to another chat, resetting every per-chat field. Coroutines copy what they need
 * before each await and return once their OpenChatGuard reports false. Read marks wait while the
 * window is behind and go out on caughtUp; a sent text stays the stored draft until the server has
 * the message.
 */
#include "screens/chat/open/open_chat.h"

#include "models/group_member_model.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "providers/device_store.h"
#include "providers/push_event_router.h"
#include "screens/chat/open/chat_api.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/chat_history_window.h"
#include "screens/chat/open/read_mark_throttle.h"
#include "screens/page/server_step.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "services/api_service.h"
#include "services/message_outbox.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/text_cut.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace veyra {

namespace {

const QString kSendFailed = QStringLiteral("发送失败，请重试");

// Used for both the stored draft's mention ids and the outgoing message's mentionedUserIds, so the
// two lists come out in the same order.
QStringList sortedIds(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    // A set has no order; a stable one keeps equal drafts equal.
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// A missing or null toUserId leaves args.toUserId unset rather than an empty string; chatId and
// title fall back to empty strings.
OpenChatArgs OpenChatArgs::fromArguments(const QVariantMap &arguments)
{
    OpenChatArgs args;
    args.chatId = arguments.value(QStringLiteral("chatId")).toString();
    args.title = arguments.value(QStringLiteral("title")).toString();
    const QVariant toUserId = arguments.value(QStringLiteral("toUserId"));
    if (toUserId.isValid() && !toUserId.isNull())
        args.toUserId = toUserId.toString();
    return args;
}

// markRead holds the conversation store through a QPointer, so a call made after the store is
// destroyed does nothing; the request itself runs detached and nobody awaits it.
OpenChatServices OpenChatServices::of(const ScreenContext &context)
{
    OpenChatServices services;
    services.api = std::make_shared<RestChatApi>(*context.server->api);
    services.markRead = [conversations = QPointer(context.store->conversations)](
                            const QString &chatId) {
        if (conversations)
            startDetached(conversations->markRead(chatId), QStringLiteral("OpenChat.markRead"));
    };
    return services;
}

// The window gets callbacks rather than values, so it always reads live state. With no check
// installed, "reader at newest" answers false and "reader row" answers -1. The read-mark throttle
// calls sendReadMark when a mark comes due.
OpenChat::OpenChat(
    const ScreenContext &context, OpenChatArgs args, OpenChatServices services, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_services(std::move(services))
    , m_args(std::move(args))
    , m_window(new ChatHistoryWindow(
          m_services.api, m_args.chatId, [this] { return isShown(); },
          [this] { return m_selecting; }, [this] { return m_readerAtNewest && m_readerAtNewest(); },
          [this] { return m_readerRow ? m_readerRow() : -1; }, [this] { return ownUserId(); },
          this))
    , m_title(m_args.title)
    , m_drafts(std::make_unique<DraftStore>(*context.program->clock, *context.program->preferences))
    , m_readMarks(std::make_unique<ReadMarkThrottle>(
          *context.program->clock, [this](const QString &chatId) { sendReadMark(chatId); }))
{
    setObjectName(QStringLiteral("openChat"));
    // Fixed at construction: with no signed-in user, canKeepDrafts stays false and drafts are
    // neither saved nor restored for this object's lifetime.
    if (const auto &user = m_context.store->account->currentUser())
        m_draftUserId = user->id;
    connect(m_window, &ChatHistoryWindow::changed, this, &OpenChat::changed);
    connect(m_window, &ChatHistoryWindow::newestShown, this, &OpenChat::newestShown);
    connect(m_window, &ChatHistoryWindow::firstPageShown, this, &OpenChat::firstPageShown);
    connect(m_window, &ChatHistoryWindow::olderPageSettled, this, &OpenChat::olderPageSettled);
    connect(
        m_window, &ChatHistoryWindow::olderPagesRetryable, this, &OpenChat::olderPagesRetryable);
    connect(m_window, &ChatHistoryWindow::mediaRecalled, this, &OpenChat::mediaRecalled);
    connect(m_window, &ChatHistoryWindow::firstPageAnswered, this, &OpenChat::onFirstPageAnswered);
    connect(m_window, &ChatHistoryWindow::serverMessagesListed, this, &OpenChat::pruneOutbox);
    connect(m_window, &ChatHistoryWindow::caughtUp, this, &OpenChat::onCaughtUp);
}

// The latest text is written at once before any scheduled save is cancelled. The throttle, whose
// callback captures this, is released inside the body, while every member it calls into still
// exists.
OpenChat::~OpenChat()
{
    _flushDraftNow();
    m_drafts->cancelPending();
    m_readMarks.reset();
}

void OpenChat::setShownCheck(std::function<bool()> shown)
{
    m_shown = std::move(shown);
}

void OpenChat::setReaderAtNewestCheck(std::function<bool()> atNewest)
{
    m_readerAtNewest = std::move(atNewest);
}

void OpenChat::setReaderRowCheck(std::function<int()> firstRow)
{
    m_readerRow = std::move(firstRow);
}

// With no check installed, the chat counts as shown.
bool OpenChat::isShown() const
{
    return !m_shown || m_shown();
}

void OpenChat::notice(const QString &text, std::chrono::milliseconds duration)
{
    Q_EMIT noticeRequested(text, duration);
}

// The draft text is restored before the first page is asked for, so it shows at once. Subscribing
// to pushes, marking read and hooking the outbox wait for the next event-loop turn, after start()
// has returned.
void OpenChat::start()
{
    _restoreDraft(m_args.chatId);
    connect(m_context.store->lifecycle, &AppLifecycleSource::stateChanged, this,
        &OpenChat::didChangeAppLifecycleState);
    if (DeviceStore *devices = m_context.store->devices) {
        connect(devices, &DeviceStore::devicesChanged, this, &OpenChat::onDevicesChanged);
        m_window->setDeviceLocked(devices->isLocked());
    }
    m_window->loadFirstPage();
    QTimer::singleShot(0, this, &OpenChat::listen);
}

void OpenChat::listen()
{
    connect(m_context.store->events, &PushEventRouter::pushed, this, &OpenChat::_onWsEvent);
    m_services.markRead(m_args.chatId);
    lookUpConversationRow();
    startDetached(_loadGroupMeta(), QStringLiteral("OpenChat._loadGroupMeta"));

    // The outbox pointer is cached once here. The prune runs before the pending rows are set, so
    // the rows are built from an outbox already checked against the listed messages.
    m_outbox = outbox();
    if (m_outbox) {
        connect(m_outbox, &MessageOutbox::changed, this, &OpenChat::_onOutboxChanged);
        connect(m_outbox, &MessageOutbox::onSent, this, &OpenChat::_onOutboxSent);
    }
    pruneOutbox();
    _onOutboxChanged();
    Q_EMIT changed();
}

// A cached outbox wins; otherwise store->outbox is a callable that may be empty, and then there is
// no outbox (nullptr).
MessageOutbox *OpenChat::outbox()
{
    if (m_outbox)
        return m_outbox;
    return m_context.store->outbox ? m_context.store->outbox() : nullptr;
}

// Only the first row with this chat's id is used. With no such row, muted and type keep their
// values; after showChat those are the reset ones.
void OpenChat::lookUpConversationRow()
{
    for (const ConversationModel &row : m_context.store->conversations->list()) {
        if (row.chatId == m_args.chatId) {
            m_muted = row.isMuted;
            m_chatType = row.type;
            Q_EMIT changed();
            return;
        }
    }
}

// Switching to the chat already shown does nothing. The old chat's draft is flushed under its own
// id before m_args changes, and pending saves are cancelled so none can land on the old chat
// later. The composer is emptied first because _restoreDraft only fills an empty composer.
void OpenChat::showChat(OpenChatArgs args)
{
    if (args.chatId == m_args.chatId)
        return;
    _flushDraftNow(m_args.chatId);
    m_drafts->cancelPending();
    m_args = std::move(args);
    m_switches.next();
    setComposerTextSilently(QString());

    m_pendingDraftReplyId.reset();
    m_pendingDraftMentionIds.clear();
    m_markWithheld = false;
    m_firstPageDone = false;
    m_groupMetaDone = false;
    m_groupMetaFailed = false;
    m_title = m_args.title;
    m_removedHandled = false;
    m_selecting = false;
    m_selectedIds.clear();
    m_window->showChat(m_args.chatId);
    m_memberNames.clear();
    m_memberAvatars.clear();
    m_mentionIds.clear();
    m_replyTarget.reset();
    m_peer.reset();
    m_chatAvatarUrl.reset();
    m_chatType.reset();
    m_myRole.reset();
    m_announcement.reset();
    m_muted = false;
    Q_EMIT chatSwitched();
    _onOutboxChanged();
    Q_EMIT changed();

    _restoreDraft(m_args.chatId);
    m_window->loadFirstPage();
    // Deferred as in start(); the guard drops the call if the chat was switched again or closed
    // before the turn came.
    QTimer::singleShot(0, this, [this, shown = OpenChatGuard(this)] {
        if (!shown)
            return;
        m_services.markRead(m_args.chatId);
        lookUpConversationRow();
        startDetached(_loadGroupMeta(), QStringLiteral("OpenChat._loadGroupMeta"));
    });
}

// ---- History ----

ChatHistoryModel &OpenChat::history() const
{
    return m_window->rows();
}

const QList<MessageModel> &OpenChat::messages() const
{
    return m_window->messages();
}

bool OpenChat::isLoading() const
{
    return m_window->isLoading();
}

bool OpenChat::hasMore() const
{
    return m_window->hasMore();
}

bool OpenChat::firstPageFailed() const
{
    return m_window->firstPageFailed();
}

// m_firstPageDone is reset by showChat, so only the first answer for each chat applies the
// restored reply.
void OpenChat::onFirstPageAnswered()
{
    if (m_firstPageDone)
        return;
    m_firstPageDone = true;
    _applyRestoredDraftReply();
}

// The flag is cleared before the reload; _loadGroupMeta sets it again if that attempt fails too.
void OpenChat::reloadFailed()
{
    if (std::exchange(m_groupMetaFailed, false))
        startDetached(_loadGroupMeta(), QStringLiteral("OpenChat._loadGroupMeta"));
    m_window->retryFirstPage();
}

void OpenChat::loadOlder()
{
    m_window->loadOlder();
}

void OpenChat::showNewest()
{
    m_window->showNewest();
}

void OpenChat::removeMessage(const QString &messageId)
{
    m_window->remove(messageId);
}

QCoro::Task<ServerCheck> OpenChat::checkWithServer(QSet<QString> ids)
{
    return m_window->checkWithServer(std::move(ids));
}

void OpenChat::clearMessages()
{
    m_window->clear();
}

// ---- Details ----

QCoro::Task<> OpenChat::_loadGroupMeta()
{
    const OpenChatGuard shown(this);
    // Chat id and api are copied before the await because showChat may change m_args while the
    // request runs.
    const QString chatId = m_args.chatId;
    const std::shared_ptr<ChatApi> api = m_services.api;
    QCoro::Task<std::optional<ApiResponse>> request = answerIfReached(api->getChatInfo(chatId));
    const std::optional<ApiResponse> info = co_await std::move(request);
    if (!shown)
        co_return;
    // Refused (while this device was locked, say) or never answered: asked for again with the
    // next reload of what failed.
    m_groupMetaFailed = !info || !info->isSuccess() || !info->data;
    if (m_groupMetaFailed)
        co_return;
    // Every field is decoded into locals before any member changes; m_peer is set last inside the
    // try, so a DecodeError leaves all members untouched. After such an error m_groupMetaDone
    // stays false, and pending draft mentions keep waiting.
    std::optional<QString> announcement, role, type, name, avatarUrl;
    try {
        const Json &data = *info->data;
        json::requireObject(data, "data");
        announcement = json::optString(data, "announcement");
        role = json::optString(data, "my_role");
        type = json::optString(data, "type");
        name = json::optString(data, "name");
        avatarUrl = json::optString(data, "avatar_url");
        if (data.contains("peer") && data["peer"].is_object())
            m_peer = data.at("peer");
    } catch (const DecodeError &error) {
        reportError(QStringLiteral("OpenChat._loadGroupMeta"), error);
        co_return;
    }
    m_myRole = role;
    // An empty or missing name or type keeps the current title or type; an empty announcement
    // becomes none.
    if (name && !name->isEmpty())
        m_title = *name;
    if (type && !type->isEmpty())
        m_chatType = type;
    m_chatAvatarUrl = avatarUrl;
    m_announcement = announcement && !announcement->isEmpty() ? announcement : std::nullopt;
    Q_EMIT changed();

    // When the type is missing or is not "group", no members are fetched and the member maps keep
    // their values.
    if (type == QStringLiteral("group")) {
        // Without an answer the member maps stay as they are.
        QCoro::Task<std::optional<ApiResponse>> asking
            = answerIfReached(api->getGroupMembers(chatId));
        const std::optional<ApiResponse> members = co_await std::move(asking);
        if (!shown)
            co_return;
        if (members && members->isSuccess() && members->data && members->data->is_array()) {
            QHash<QString, QString> names;
            QHash<QString, QString> avatars;
            for (const Json &item : *members->data) {
                if (!item.is_object())
                    continue;
                GroupMemberModel member;
                try {
                    member = GroupMemberModel::fromJson(item);
                } catch (const DecodeError &) {
                    continue;
                }
                if (member.userId.isEmpty())
                    continue;
                // Shown on one line beside each of the member's messages.
                names.insert(member.userId,
                    oneLine(member.alias.value_or(member.nickname.value_or(
                        member.loginId.value_or(QStringLiteral("未知"))))));
                if (member.avatarUrl && !member.avatarUrl->isEmpty())
                    avatars.insert(member.userId, *member.avatarUrl);
            }
            // The maps are replaced as a whole, and only when at least one member had a user id,
            // so an empty or wholly undecodable answer keeps the old maps. A successful answer
            // whose data is not an array does not count as a failure.
            if (!names.isEmpty()) {
                m_memberNames = names;
                m_memberAvatars = avatars;
                Q_EMIT changed();
            }
        } else if (!members || !members->isSuccess()) {
            m_groupMetaFailed = true;
        }
    }
    // Reached even when the member request failed, so restored mentions are then matched against
    // whatever member names are already held.
    m_groupMetaDone = true;
    _applyRestoredDraftMentions();
}

// With no role known, this is false.
bool OpenChat::canMentionAll() const
{
    return m_myRole == QStringLiteral("owner") || m_myRole == QStringLiteral("admin");
}

// A stranger only when the peer carries is_friend as an explicit false boolean. A group, a missing
// peer or a flag that is not a boolean all answer false.
bool OpenChat::peerIsStranger() const
{
    if (isGroupChat() || !m_peer || !m_peer->is_object() || !m_peer->contains("is_friend"))
        return false;
    const Json &friendFlag = (*m_peer)["is_friend"];
    return friendFlag.is_boolean() && !friendFlag.get<bool>();
}

std::optional<QString> OpenChat::ownUserId() const
{
    if (const auto &user = m_context.store->account->currentUser())
        return user->id;
    return std::nullopt;
}

// Expects an id of two ':'-separated parts and answers the part that is not the own id. For
// example, with "u1:u2" and own id u2 it answers u1, and with own id u1 it answers u2. Any other
// number of parts, or no signed-in user, gives none.
std::optional<QString> OpenChat::_getPeerUserId() const
{
    const std::optional<QString> own = ownUserId();
    if (!own)
        return std::nullopt;
    const QStringList parts = m_args.chatId.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    return parts.at(0) == *own ? parts.at(1) : parts.at(0);
}

QCoro::Task<> OpenChat::toggleMute()
{
    const OpenChatGuard shown(this);
    const std::shared_ptr<ChatApi> api = m_services.api;
    // The wanted state is taken before the await; m_muted changes only on a successful answer for
    // a chat still shown.
    const bool wanted = !m_muted;
    // Without an answer nothing changes and nothing is shown.
    QCoro::Task<std::optional<ApiResponse>> request
        = answerIfReached(api->muteChat(m_args.chatId, wanted));
    const std::optional<ApiResponse> response = co_await std::move(request);
    if (!shown || !response || !response->isSuccess())
        co_return;
    m_muted = wanted;
    Q_EMIT changed();
}

// The guard is checked after each await. The conversation list is refreshed first, then the group
// meta for a group, then the history is reloaded from the newest end.
QCoro::Task<> OpenChat::reloadAfterInfo(bool group)
{
    const OpenChatGuard shown(this);
    if (!shown)
        co_return;
    co_await m_context.store->conversations->refreshConversations();
    if (!shown)
        co_return;
    if (group)
        co_await _loadGroupMeta();
    if (!shown)
        co_return;
    co_await m_window->reloadFromNewest();
}

// Decides group-ness from the conversation store's row, not from m_chatType; with no row, or a
// type other than group, the answer is none without a request.
QCoro::Task<std::optional<QList<Json>>> OpenChat::mentionCandidates()
{
    const auto &rows = m_context.store->conversations->list();
    const auto row
        = std::find_if(rows.cbegin(), rows.cend(), [this](const ConversationModel &conversation) {
              return conversation.chatId == m_args.chatId;
          });
    if (row == rows.cend() || row->type != QStringLiteral("group"))
        co_return std::nullopt;
    const OpenChatGuard shown(this);
    const QString chatId = m_args.chatId;
    const std::shared_ptr<ChatApi> api = m_services.api;
    QCoro::Task<std::optional<ApiResponse>> request = answerIfReached(api->getGroupMembers(chatId));
    const std::optional<ApiResponse> response = co_await std::move(request);
    if (!shown || !response || !response->isSuccess() || !response->data
        || !response->data->is_array())
        co_return std::nullopt;
    QList<Json> members;
    // Items that are not objects become empty objects, so the list keeps the server's length and
    // order.
    for (const Json &item : *response->data)
        members.append(item.is_object() ? item : Json::object());
    co_return members;
}

// ---- Outbox ----

void OpenChat::retry(const std::shared_ptr<OutgoingMedia> &item)
{
    if (item && m_outbox)
        startDetached(m_outbox->retry(item), QStringLiteral("OpenChat.retry"));
}

// Ignored when the chat is not shown. The window still jumps to the newest messages when no outbox
// exists.
void OpenChat::sendMedia(const QString &path, bool isVideo)
{
    if (!isShown())
        return;
    if (MessageOutbox *sender = outbox())
        sender->enqueue(m_args.chatId, path, isVideo, m_args.toUserId);
    m_window->showNewest();
}

// Only this chat's pending items go into the rows.
void OpenChat::_onOutboxChanged()
{
    if (!isShown() || !m_outbox)
        return;
    m_window->rows().setPending(m_outbox->pendingFor(m_args.chatId));
}

void OpenChat::_onOutboxSent(const SentMedia &sent)
{
    // A sent item of another chat is not shown here, but the prune runs either way.
    if (isShown() && sent.item && sent.item->chatId == m_args.chatId)
        m_window->showNewMessage(sent.message);
    pruneOutbox();
}

void OpenChat::pruneOutbox()
{
    if (m_outbox)
        m_outbox->pruneAgainst(m_args.chatId, m_window->messages());
}

// ---- Push events and read marks ----

// A closed chat hears nothing (the connection ends with it). A chat no longer on screen still
// catches up after a reconnect but ignores the rest; events of other chats are not its own.
void OpenChat::_onWsEvent(const PushEvent &event)
{
    // A reconnect is handled even when the chat is not on screen, so it still catches up.
    if (std::holds_alternative<push::Reconnected>(event)) {
        _onWsReconnected();
        return;
    }
    if (std::holds_alternative<push::Disconnected>(event)
        || std::holds_alternative<push::Reconnecting>(event)) {
        // A disconnect and a reconnect attempt both tell the window that the channel dropped.
        m_window->channelDropped();
        return;
    }
    if (!isShown())
        return;
    const QString chatId = m_args.chatId;
    std::visit(PushVisitor {
                   [&](const push::NewMessage &pushed) {
                       if (pushed.message && pushed.message->chatId == chatId)
                           _onNewMessage(*pushed.message);
                   },
                   [&](const push::Recalled &recalled) {
                       if (recalled.chatId == chatId && recalled.messageId)
                           m_window->recall(*recalled.messageId);
                   },
                   [&](const push::ReadReceipt &receipt) {
                       if (receipt.chatId == chatId)
                           m_window->markOwnRead(ownUserId());
                   },
                   [&](const push::ChatRemoved &removed) {
                       if (removed.chatId == chatId)
                           _handleChatRemoved();
                   },
                   [&](const push::GroupInfoUpdated &update) {
                       if (update.chatId == chatId)
                           _handleGroupInfoUpdated(update);
                   },
                   [](const auto &) {},
               },
        event);
}

void OpenChat::_onNewMessage(const MessageModel &message)
{
    // When the window does not take the message (its answer is false), the catch-up and the read
    // mark are skipped too.
    if (!m_window->showNewMessage(message))
        return;
    // A catch-up that failed left the list behind; pushes coming again are the moment to fetch
    // what was missed, below this one.
    m_window->catchUpIfBehind();
    // Only messages from others mark the chat read; when the own user is unknown, every message
    // does.
    const std::optional<QString> own = ownUserId();
    if (!own || message.senderId != own)
        _markReadInOpenChat();
}

void OpenChat::_handleChatRemoved()
{
    // The removal is emitted once per chat; showChat resets the flag.
    if (m_removedHandled)
        return;
    m_removedHandled = true;
    Q_EMIT removed();
}

void OpenChat::_handleGroupInfoUpdated(const push::GroupInfoUpdated &update)
{
    // Pushed values show at once: an absent announcement leaves the current one, and an empty one
    // clears it. The full meta is then fetched again.
    if (update.name && !update.name->isEmpty())
        m_title = *update.name;
    if (update.announcement)
        m_announcement = update.announcement->isEmpty() ? std::nullopt : update.announcement;
    Q_EMIT changed();
    startDetached(_loadGroupMeta(), QStringLiteral("OpenChat._loadGroupMeta"));
}

void OpenChat::_onWsReconnected()
{
    m_window->channelBack();
    // What came meanwhile is on the server already and counts as unread there until the chat on
    // screen says it was seen; the mark waits until the catch-up shows it.
    _markReadInOpenChat();
}

// Connected only in start() and only when a device store exists, so m_context.store->devices is
// not null here.
void OpenChat::onDevicesChanged()
{
    const bool locked = m_context.store->devices->isLocked();
    // An unlock is caught up as a reconnect is.
    if (m_window->setDeviceLocked(locked) && !locked)
        _markReadInOpenChat();
}

void OpenChat::onCaughtUp()
{
    // The flag is cleared as the mark goes out, so each withheld stretch yields one mark.
    if (std::exchange(m_markWithheld, false))
        _markReadInOpenChat();
}

void OpenChat::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Any state other than resumed tells the window it left the foreground. Paused and inactive
    // also write the draft at once; resumed brings the window back and marks the chat read.
    if (state != AppLifecycleState::resumed)
        m_window->leftForeground();
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::inactive:
        _flushDraftNow();
        return;
    case AppLifecycleState::resumed:
        m_window->returnedToForeground();
        _markReadInOpenChat();
        return;
    default:
        return;
    }
}

void OpenChat::_markReadInOpenChat()
{
    // Marks only while the chat is shown and the app is resumed. While the window is behind, the
    // mark waits for onCaughtUp; otherwise it goes through the throttle.
    if (!isShown() || m_context.store->lifecycle->state() != AppLifecycleState::resumed)
        return;
    if (m_window->isBehind()) {
        m_markWithheld = true;
        return;
    }
    m_readMarks->request(m_args.chatId);
}

void OpenChat::sendReadMark(const QString &chatId)
{
    // A trailing mark that comes due while behind would cover what was missed; one for a chat no
    // longer shown is dropped.
    if (m_window->isBehind()) {
        // chatId is the one the throttle was asked for, which may no longer be the chat shown.
        if (chatId == m_args.chatId)
            m_markWithheld = true;
        return;
    }
    m_services.markRead(chatId);
}

// ---- Drafts ----

bool OpenChat::canKeepDrafts() const
{
    // Drafts are not kept while recording; setRecording(false) schedules the save that was held
    // back.
    return m_draftUserId && !m_draftUserId->isEmpty() && !m_recording;
}

DraftSnapshot OpenChat::_draftSnapshot() const
{
    DraftSnapshot snapshot;
    snapshot.text = m_composerText;
    if (m_replyTarget)
        snapshot.replyToId = m_replyTarget->id;
    snapshot.mentionIds = sortedIds(m_mentionIds);
    // updatedAt is taken from the program clock in milliseconds since the epoch.
    snapshot.updatedAt = m_context.program->clock->now().toMSecsSinceEpoch();
    return snapshot;
}

void OpenChat::_scheduleDraftSave()
{
    if (canKeepDrafts())
        m_drafts->schedule(*m_draftUserId, m_args.chatId, _draftSnapshot());
}

void OpenChat::_flushDraftNow(const std::optional<QString> &chatId)
{
    // The id defaults to the current chat. Errors are reported and swallowed, because the
    // destructor and lifecycle handlers call this.
    if (!canKeepDrafts())
        return;
    try {
        m_drafts->flushSnapshot(*m_draftUserId, chatId.value_or(m_args.chatId), _draftSnapshot());
    } catch (const std::exception &error) {
        reportError(QStringLiteral("OpenChat._flushDraftNow"), error);
    }
}

void OpenChat::flushDraft()
{
    _flushDraftNow();
}

void OpenChat::composerEdited(const QString &text)
{
    m_composerText = text;
    // During recording the text is held but not saved, and any pending save is cancelled.
    if (m_recording) {
        m_drafts->cancelPending();
        return;
    }
    _scheduleDraftSave();
}

// Does not schedule a save. A negative caret means the end of the text: for "abc" with caret -1
// the caret is 3.
void OpenChat::setComposerTextSilently(const QString &text, int caret)
{
    m_composerText = text;
    Q_EMIT composerTextReplaced(text, caret < 0 ? int(text.size()) : caret);
}

void OpenChat::replaceComposerText(const QString &text, int caret)
{
    setComposerTextSilently(text, caret);
    _scheduleDraftSave();
}

// The stored draft comes back in three steps: the text at once, the reply target once the first
// page shows whether the message is still there, the mentions once the members are known.
void OpenChat::_restoreDraft(const QString &chatId)
{
    // No restore without a signed-in user id.
    if (!m_draftUserId || m_draftUserId->isEmpty())
        return;
    const std::optional<DraftSnapshot> snapshot
        = DraftStore::load(*m_context.program->preferences, *m_draftUserId, chatId);
    if (!snapshot)
        return;
    // Text typed before the restore is the user's and stays.
    if (m_composerText.isEmpty() && !snapshot->text.isEmpty())
        setComposerTextSilently(snapshot->text);
    // The pending reply and mentions replace any earlier pending ones even when the stored text
    // was not used.
    m_pendingDraftReplyId = snapshot->replyToId;
    m_pendingDraftMentionIds
        = QSet<QString>(snapshot->mentionIds.cbegin(), snapshot->mentionIds.cend());
    _applyRestoredDraftReply();
    _applyRestoredDraftMentions();
}

void OpenChat::_applyRestoredDraftReply()
{
    // Waits for the first page. The pending id is taken at once, so it is applied at most one
    // time, even when the chat is not shown.
    if (!m_firstPageDone || !m_pendingDraftReplyId || m_pendingDraftReplyId->isEmpty())
        return;
    const QString replyId = *std::exchange(m_pendingDraftReplyId, std::nullopt);
    if (!isShown())
        return;
    // A reply the user picked in the meantime stays.
    if (m_replyTarget && m_replyTarget->id != replyId)
        return;
    // The reply target becomes the copy held in the rows.
    if (const MessageModel *found = m_window->rows().find(replyId)) {
        m_replyTarget = *found;
        Q_EMIT changed();
        return;
    }
    // Older than the first page: the draft loses the reply it cannot show.
    if (m_replyTarget && m_replyTarget->id == replyId) {
        m_replyTarget.reset();
        Q_EMIT changed();
    }
    // Also reached when neither a reply was set nor found: the stored draft is rewritten without
    // the reply.
    _scheduleDraftSave();
}

void OpenChat::_applyRestoredDraftMentions()
{
    // Waits for the group meta. The pending ids are consumed in one go.
    if (!m_groupMetaDone || m_pendingDraftMentionIds.isEmpty())
        return;
    const QSet<QString> ids = std::exchange(m_pendingDraftMentionIds, {});
    if (isShown() && isGroupChat()) {
        QSet<QString> members;
        for (const QString &id : ids) {
            // Only ids present among the known member names come back as mentions.
            if (m_memberNames.contains(id))
                members.insert(id);
        }
        if (!members.isEmpty()) {
            m_mentionIds.unite(members);
            Q_EMIT changed();
        }
    }
    // Users who left, or mentions in a chat that is no group, leave the stored draft.
    _scheduleDraftSave();
}

void OpenChat::setReplyTarget(std::optional<MessageModel> target)
{
    m_replyTarget = std::move(target);
    Q_EMIT changed();
    _scheduleDraftSave();
}

void OpenChat::startReply(const MessageModel &message)
{
    setReplyTarget(message);
    Q_EMIT replyStarted();
}

void OpenChat::setMentionIds(QSet<QString> ids)
{
    m_mentionIds = std::move(ids);
    Q_EMIT changed();
    _scheduleDraftSave();
}

void OpenChat::addMention(const QString &userId)
{
    m_mentionIds.insert(userId);
    Q_EMIT changed();
    _scheduleDraftSave();
}

void OpenChat::setRecording(bool recording)
{
    m_recording = recording;
    if (recording)
        m_drafts->cancelPending();
    else
        _scheduleDraftSave();
    Q_EMIT changed();
}

// ---- Sending ----

void OpenChat::setSending(bool sending)
{
    m_sending = sending;
    Q_EMIT sendingChanged(sending);
}

QCoro::Task<> OpenChat::sendText()
{
    // The message content is trimmed, but sent.text keeps the untrimmed text, because it is
    // compared with the composer after the send.
    SentText sent;
    sent.text = m_composerText;
    const QString trimmed = sent.text.trimmed();
    MessageOutbox *sender = outbox();
    // Nothing happens for blank text, while a send is running, or without an outbox.
    if (trimmed.isEmpty() || m_sending || !sender)
        co_return;
    const QPointer<OpenChat> self(this);
    const OpenChatGuard shown(this);
    const QString chatId = m_args.chatId;
    const std::optional<QString> draftUserId = m_draftUserId;
    sent.target = m_replyTarget;
    sent.mentions = m_mentionIds;
    // A closed chat's drafts still have to lose the sent text; these outlive every page.
    Clock *clock = m_context.program->clock;
    PreferenceStore *preferences = m_context.program->preferences;

    // The text is stored as this chat's draft before the request, so a closed chat or a failure
    // still keeps it.
    if (canKeepDrafts())
        saveDraftBeforeSend(sent);
    setSending(true);

    OutgoingMessage message = outgoing(QStringLiteral("text"));
    message.fields.content = trimmed;
    if (sent.target)
        message.fields.replyToMsgId = sent.target->id;
    message.fields.mentionedUserIds = sortedIds(sent.mentions);
    QCoro::Task<SendOutcome> sending = sender->send(std::move(message));
    const SendOutcome outcome = co_await std::move(sending);

    // Uses this object's draft store while it is alive; otherwise a temporary store built on the
    // program clock and preferences clears the same user's chat.
    const auto clearSentDraft = [&] {
        if (!draftUserId || draftUserId->isEmpty())
            return;
        try {
            if (self) {
                m_drafts->clearChat(*draftUserId, chatId);
            } else {
                DraftStore drafts(*clock, *preferences);
                drafts.clearChat(*draftUserId, chatId);
            }
        } catch (const std::exception &error) {
            reportError(QStringLiteral("OpenChat.sendText"), error);
        }
    };

    // Sent but the chat is gone or switched: only the stored draft is cleared. Sent and still this
    // chat: the result is applied. Failed and still this chat: notice and restore. Failed and
    // gone: the saved draft stays as it is.
    if (outcome.message && !shown) {
        clearSentDraft();
    } else if (outcome.message) {
        applySentText(sent, *outcome.message, clearSentDraft);
    } else if (shown) {
        notice(outcome.failureOr(kSendFailed));
        _restoreDraftAfterSendFailure(sent);
    }
    // Settled whether or not the chat is still on screen, so its button never stays busy.
    if (self)
        setSending(false);
}

// The text is kept as the chat's draft until the server has it.
void OpenChat::saveDraftBeforeSend(const SentText &sent)
{
    DraftSnapshot snapshot;
    snapshot.text = sent.text;
    if (sent.target)
        snapshot.replyToId = sent.target->id;
    snapshot.mentionIds = sortedIds(sent.mentions);
    snapshot.updatedAt = m_context.program->clock->now().toMSecsSinceEpoch();
    m_drafts->schedule(*m_draftUserId, m_args.chatId, snapshot);
}

void OpenChat::applySentText(
    const SentText &sent, const MessageModel &created, const std::function<void()> &clearSentDraft)
{
    // Only the mentions that were sent are removed, and the reply is cleared only if it is still
    // the one sent; anything added meanwhile stays.
    for (const QString &id : sent.mentions)
        m_mentionIds.remove(id);
    if (sent.target && m_replyTarget && m_replyTarget->id == sent.target->id)
        m_replyTarget.reset();
    // The composer is emptied only if it still holds exactly the sent text, checked again after
    // the stored draft is cleared; if it differs, the current text is scheduled as the draft.
    if (m_composerText == sent.text) {
        clearSentDraft();
        if (m_composerText == sent.text) {
            setComposerTextSilently(QString());
            m_mentionIds.clear();
        } else {
            _scheduleDraftSave();
        }
    } else {
        // The user typed on while the request ran: what is left is the draft now.
        _scheduleDraftSave();
    }
    m_window->showNewMessage(created);
    Q_EMIT changed();
}

// Puts the failed text back only into an empty composer. The user's current reply target is kept,
// and the sent mentions are added to the current ones. The draft is then saved either way.
void OpenChat::_restoreDraftAfterSendFailure(const SentText &sent)
{
    if (m_composerText.isEmpty()) {
        setComposerTextSilently(sent.text);
        bool changedAny = false;
        if (sent.target && !m_replyTarget) {
            m_replyTarget = sent.target;
            changedAny = true;
        }
        const qsizetype before = m_mentionIds.size();
        m_mentionIds.unite(sent.mentions);
        changedAny = changedAny || m_mentionIds.size() > before;
        if (changedAny)
            Q_EMIT changed();
    }
    _scheduleDraftSave();
}

// Every outgoing message carries this chat's id and the optional toUserId.
OutgoingMessage OpenChat::outgoing(const QString &contentType) const
{
    OutgoingMessage message;
    message.chatId = m_args.chatId;
    message.contentType = contentType;
    message.fields.toUserId = m_args.toUserId;
    return message;
}

QCoro::Task<> OpenChat::sendFile(QString path)
{
    const QString name = QFileInfo(path).fileName();
    // The notice with the file name is shown for two seconds before the upload starts.
    notice(QStringLiteral("上传中: ") + name, std::chrono::seconds(2));
    OutgoingMessage message = outgoing(QStringLiteral("file"));
    message.fields.content = name;
    message.uploadPath = path;
    // In order: the prefix for an outcome that carries a fault, the text for a failed upload, and
    // the text for a failed send.
    const FailureTexts texts { QStringLiteral("文件选择出错: "), QStringLiteral("文件上传失败"),
        QStringLiteral("发送失败，请重试") };
    co_await sendAndShow(std::move(message), texts);
}

QCoro::Task<> OpenChat::sendCard(Json payload)
{
    OutgoingMessage message = outgoing(QStringLiteral("card"));
    message.fields.cardPayload = std::move(payload);
    const QString failed = QStringLiteral("发送失败");
    // No fault prefix, so a fault falls through to failureOr with the same failure text.
    co_await sendAndShow(std::move(message), FailureTexts { std::nullopt, failed, failed });
}

QCoro::Task<> OpenChat::sendAndShow(OutgoingMessage message, FailureTexts texts)
{
    MessageOutbox *sender = outbox();
    if (!sender)
        co_return;
    const QPointer<OpenChat> self(this);
    const OpenChatGuard sameChat(this);
    QCoro::Task<SendOutcome> sending = sender->send(std::move(message));
    const SendOutcome outcome = co_await std::move(sending);
    // Nothing is shown once this object is gone or the chat is off screen. A failure notice still
    // shows after a switch to another chat, but the message only appears in the chat it was sent
    // from.
    if (!self || !isShown())
        co_return;
    if (outcome.message) {
        if (sameChat)
            m_window->showNewMessage(*outcome.message);
        co_return;
    }
    // A fault with a prefix text is shown as the prefix plus the fault. Otherwise outcome.uploaded
    // picks the send-failed text over the upload-failed text.
    if (outcome.fault && texts.fault)
        notice(*texts.fault + *outcome.fault);
    else
        notice(outcome.failureOr(outcome.uploaded ? texts.sendFailed : texts.uploadFailed));
}

void OpenChat::showSent(const MessageModel &message)
{
    // Messages of other chats are ignored.
    if (message.chatId == m_args.chatId)
        m_window->showNewMessage(message);
}

// ---- Choosing ----

void OpenChat::setSelecting(bool selecting)
{
    m_selecting = selecting;
    // Leaving selection mode drops every selected id.
    if (!selecting)
        m_selectedIds.clear();
    Q_EMIT changed();
}

void OpenChat::toggleSelected(const QString &messageId)
{
    // QSet::remove answers true when the id was present, so this call flips the id's membership.
    if (!m_selectedIds.remove(messageId))
        m_selectedIds.insert(messageId);
    Q_EMIT changed();
}

void OpenChat::startSelecting(const QString &messageId)
{
    m_selecting = true;
    // Selection starts with this message alone, replacing any earlier set.
    m_selectedIds = { messageId };
    Q_EMIT changed();
}

} // namespace veyra
