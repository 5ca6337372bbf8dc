#include "providers/conversation_store.h"
#include "screens/chat/chat_history_model.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/read_mark_throttle.h"
#include "screens/chat/typing_line.h"
#include "utils/err.h"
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

void ChatScreen::_onWsEvent(const WsEvent &event)
{
    if (!isShown() || !event.data() || !event.data()->is_object())
        return;
    const Json &data = *event.data();
    const QString chatId = m_args.chatId;
    switch (event.type()) {
    case WsEventType::newMessage: {
        const auto found = data.find("message");
        if (found == data.end() || !found->is_object())
            return;
        if (json::lenientString(*found, "chat_id") != chatId)
            return;
        MessageModel message;
        try {
            message = MessageModel::fromJson(*found);
        } catch (const DecodeError &error) {
            reportError(QStringLiteral("ChatScreen._onWsEvent"), error);
            return;
        }
        if (!m_history->insertNewest(message))
            return;
        refresh();
        _scrollToBottom();
        const std::optional<QString> own = ownUserId();
        if (!own || message.senderId != own)
            _markReadInOpenChat();
        return;
    }
    case WsEventType::recalled: {
        if (json::lenientString(data, "chat_id") != chatId)
            return;
        const std::optional<QString> messageId = json::lenientString(data, "message_id");
        const MessageModel *recalled = messageId ? m_history->find(*messageId) : nullptr;
        if (!recalled)
            return;
        const std::optional<QString> mediaUrl = recalled->mediaUrl;
        const std::optional<QString> thumbnailUrl = recalled->mediaThumbnailUrl;
        m_history->replaceMessage(*messageId, recallMarkOf(*recalled));
        refresh();
        if (mediaUrl || thumbnailUrl) {
            for (const auto &url : { mediaUrl, thumbnailUrl }) {
                if (url)
                    m_services.evictMedia(*url);
            }
        }
        return;
    }
    case WsEventType::readReceipt:
        if (json::lenientString(data, "chat_id") == chatId) {
            m_history->markOwnMessagesRead(ownUserId());
            refresh();
        }
        return;
    case WsEventType::chatRemoved:
        if (json::lenientString(data, "chat_id") == chatId)
            _handleChatRemoved();
        return;
    case WsEventType::groupInfoUpdated:
        if (json::lenientString(data, "chat_id") == chatId)
            _handleGroupInfoUpdated(data);
        return;
    default:
        return;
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

void ChatScreen::_handleGroupInfoUpdated(const Json &data)
{
    const std::optional<QString> name = json::lenientString(data, "name");
    if (name && !name->isEmpty())
        m_title = *name;
    if (data.contains("announcement")) {
        const std::optional<QString> announcement = json::lenientString(data, "announcement");
        m_announcement = announcement && !announcement->isEmpty() ? announcement : std::nullopt;
    }
    refresh();
    startDetached(_loadGroupMeta(), QStringLiteral("ChatScreen._loadGroupMeta"));
}

void ChatScreen::_onWsReconnected(const WsEvent &event)
{
    if (event.type() != WsEventType::reconnected)
        return;
    startDetached(_syncNewMessages(), QStringLiteral("ChatScreen._syncNewMessages"));
    // What came while the channel was down is on the server already and counts as unread there
    // until the chat on screen says it was seen; the trailing mark covers what the sync adds.
    _markReadInOpenChat();
}

void ChatScreen::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::inactive:
        _flushDraftNow();
        return;
    case AppLifecycleState::resumed:
        startDetached(_syncNewMessages(), QStringLiteral("ChatScreen._syncNewMessages"));
        _markReadInOpenChat();
        return;
    default:
        return;
    }
}

void ChatScreen::_markReadInOpenChat()
{
    if (!isShown() || m_services.lifecycle->state() != AppLifecycleState::resumed)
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
