#include "providers/conversation_store.h"
#include "screens/chat/chat_history_model.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/read_mark_throttle.h"
#include "screens/chat/typing_line.h"
#include "utils/err.h"
#include "widgets/media_image_services.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QLabel>

namespace veyra {

namespace {

// What is left of a recalled message: who sent what kind of message when, and nothing of its
// media, reply, card or forward.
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

} // namespace

// A closed screen hears nothing (the connection ends with it). A screen no longer placed still
// catches up after a reconnect but ignores the rest; events of other chats are not its own.
void ChatScreen::_onWsEvent(const PushEvent &event)
{
    if (std::holds_alternative<push::Reconnected>(event)) {
        _onWsReconnected();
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
                           _onRecalled(*recalled.messageId);
                   },
                   [&](const push::ReadReceipt &receipt) {
                       if (receipt.chatId != chatId)
                           return;
                       m_history->markOwnMessagesRead(ownUserId());
                       refresh();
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

void ChatScreen::_onNewMessage(const MessageModel &message)
{
    if (!m_history->insertNewest(message))
        return;
    refresh();
    _scrollToBottom();
    const std::optional<QString> own = ownUserId();
    if (!own || message.senderId != own)
        _markReadInOpenChat();
}

void ChatScreen::_onRecalled(const QString &messageId)
{
    const MessageModel *recalled = m_history->find(messageId);
    if (!recalled)
        return;
    const std::optional<QString> mediaUrl = recalled->mediaUrl;
    const std::optional<QString> thumbnailUrl = recalled->mediaThumbnailUrl;
    m_history->replaceMessage(messageId, recallMarkOf(*recalled));
    refresh();
    for (const auto &url : { mediaUrl, thumbnailUrl }) {
        if (url)
            evictCachedMedia(m_context.media, *url);
    }
}

void ChatScreen::_handleChatRemoved()
{
    if (m_removedHandled)
        return;
    m_removedHandled = true;
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->showNotice(QStringLiteral("你已被移出该群聊"));
    if (Navigator *navigator = Navigator::of(this))
        navigator->popUntilFirst();
}

void ChatScreen::_handleGroupInfoUpdated(const push::GroupInfoUpdated &update)
{
    if (update.name && !update.name->isEmpty())
        m_title = *update.name;
    if (update.announcement)
        m_announcement = update.announcement->isEmpty() ? std::nullopt : update.announcement;
    refresh();
    startDetached(_loadGroupMeta(), QStringLiteral("ChatScreen._loadGroupMeta"));
}

void ChatScreen::_onWsReconnected()
{
    startDetached(_syncNewMessages(), QStringLiteral("ChatScreen._syncNewMessages"));
    // What came while the channel was down is on the server already and counts as unread there
    // until the chat on screen says it was seen; the trailing mark covers what the sync adds.
    _markReadInOpenChat();
}

void ChatScreen::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed)
        m_awaySinceNewestPage = true;
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::inactive:
        _flushDraftNow();
        return;
    case AppLifecycleState::resumed:
        // Only what came while the program was away is missing. A chat opened by the very click
        // that brings the window forward has just asked for its newest page.
        if (m_awaySinceNewestPage)
            startDetached(_syncNewMessages(), QStringLiteral("ChatScreen._syncNewMessages"));
        _markReadInOpenChat();
        return;
    default:
        return;
    }
}

void ChatScreen::_markReadInOpenChat()
{
    if (!isShown() || m_context.lifecycle->state() != AppLifecycleState::resumed)
        return;
    m_readMarks->request(m_args.chatId);
}

void ChatScreen::updateTypingLine()
{
    const QString text = typingLineText(
        m_context.conversations->getTypingUsers(m_args.chatId), ownUserId().value_or(QString()));
    m_typingLine->setText(text);
    m_typingLine->setVisible(!text.isEmpty() && !m_selecting);
}

} // namespace veyra
