#include "providers/conversation_store.h"
#include "screens/chat/chat_api.h"
#include "screens/chat/chat_history_model.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer.h"
#include "screens/chat/mention_picker.h"
#include "screens/chat/reply_bar.h"
#include "screens/page/server_step.h"
#include "services/api_service.h"
#include "services/websocket_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace veyra {

namespace {

const QString kSendFailed = QStringLiteral("发送失败，请重试");

QStringList sortedIds(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void ChatScreen::buildComposer()
{
    connect(m_composer, &Composer::sendRequested, this,
        [this] { startDetached(_sendText(), QStringLiteral("ChatScreen._sendText")); });
    connect(m_composer, &Composer::edited, this, &ChatScreen::_onInputEdited);
    connect(m_composer, &Composer::plusChosen, this, &ChatScreen::_onPlusChosen);
    connect(m_replyBar, &ReplyBar::closeRequested, this, [this] { setReplyTarget(std::nullopt); });
    connect(this, &ChatScreen::stateChanged, this, &ChatScreen::updateComposer);
    LookFollower::follow(m_composer, [this] { updateComposer(); });
}

void ChatScreen::updateComposer()
{
    const ChatSurfaceColors &colors
        = ChatSurfaceColors::resolve(KitLook::at(this).theme->brightness, m_backdrop);
    m_composer->setColors(colors);
    m_replyBar->setColors(colors.panel, colors.textMuted);
    m_replyBar->setTarget(m_replyTarget);
}

void ChatScreen::startReply(const MessageModel &message)
{
    m_composer->setPanel(Composer::Panel::None);
    setReplyTarget(message);
    m_input->setFocus();
}

void ChatScreen::showNotice(const QString &text, std::chrono::milliseconds duration)
{
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->showNotice(text, NoticeOptions { duration });
}

void ChatScreen::setInputWithCaret(const QString &text, int caret)
{
    m_suppressDraftListener = true;
    m_input->setPlainText(text);
    QTextCursor cursor = m_input->textCursor();
    cursor.setPosition(std::clamp(caret, 0, int(text.size())));
    m_input->setTextCursor(cursor);
    m_suppressDraftListener = false;
}

void ChatScreen::_onInputEdited()
{
    if (m_suppressDraftListener)
        return;
    if (WebSocketService *ws = m_context.pushEvents ? m_context.pushEvents() : nullptr)
        ws->sendTyping(m_args.chatId);
    if (isGroupChat() && m_input->toPlainText().endsWith(QLatin1Char('@')))
        startDetached(_showMentionPicker(), QStringLiteral("ChatScreen._showMentionPicker"));
}

bool ChatScreen::_canMentionAll() const
{
    return m_myRole == QStringLiteral("owner") || m_myRole == QStringLiteral("admin");
}

QCoro::Task<> ChatScreen::_sendText()
{
    SentText sent;
    sent.text = m_input->toPlainText();
    const QString trimmed = sent.text.trimmed();
    if (trimmed.isEmpty() || m_sending)
        co_return;
    const QPointer<ChatScreen> self(this);
    const StillShown shown = chatGuard();
    const QString chatId = m_args.chatId;
    const std::optional<QString> draftUserId = m_draftUserId;
    sent.target = m_replyTarget;
    sent.mentions = m_mentionIds;
    // A closed screen's drafts still have to lose the sent text; these outlive every page.
    Clock *clock = m_context.clock;
    PreferenceStore *preferences = m_context.preferences;
    ApiService *api = m_context.api;

    if (canKeepDrafts())
        saveDraftBeforeSend(sent);
    m_sending = true;
    m_composer->setSending(true);

    MessageSendFields fields;
    fields.toUserId = m_args.toUserId;
    fields.content = trimmed;
    if (sent.target)
        fields.replyToMsgId = sent.target->id;
    fields.mentionedUserIds = sortedIds(sent.mentions);
    std::optional<ApiResponse> response;
    std::optional<MessageModel> created;
    try {
        QCoro::Task<ApiResponse> request
            = api->sendMessage(chatId, QStringLiteral("text"), std::move(fields));
        response = co_await std::move(request);
        if (response->isSuccess() && response->data)
            created = MessageModel::fromJson(*response->data);
    } catch (const std::exception &error) {
        response.reset();
        reportError(QStringLiteral("ChatScreen._sendText"), error);
    }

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
            reportError(QStringLiteral("ChatScreen._sendText"), error);
        }
    };

    if (created && !shown)
        clearSentDraft();
    else if (created)
        applySentText(sent, *created, clearSentDraft);
    else if (shown)
        showSendFailure(sent, response);
    // Settled whether or not the screen still shows the chat, so its button never stays busy.
    if (self) {
        m_sending = false;
        m_composer->setSending(false);
    }
}

// The text is kept as the chat's draft until the server has it.
void ChatScreen::saveDraftBeforeSend(const SentText &sent)
{
    DraftSnapshot snapshot;
    snapshot.text = sent.text;
    if (sent.target)
        snapshot.replyToId = sent.target->id;
    snapshot.mentionIds = sortedIds(sent.mentions);
    snapshot.updatedAt = m_context.clock->now().toMSecsSinceEpoch();
    m_drafts->schedule(*m_draftUserId, m_args.chatId, snapshot);
}

void ChatScreen::applySentText(
    const SentText &sent, const MessageModel &created, const std::function<void()> &clearSentDraft)
{
    for (const QString &id : sent.mentions)
        m_mentionIds.remove(id);
    if (sent.target && m_replyTarget && m_replyTarget->id == sent.target->id)
        m_replyTarget.reset();
    if (m_input->toPlainText() == sent.text) {
        clearSentDraft();
        if (m_input->toPlainText() == sent.text) {
            setInputSilently(QString());
            m_mentionIds.clear();
        } else {
            _scheduleDraftSave();
        }
    } else {
        // The user typed on while the request ran: what is left is the draft now.
        _scheduleDraftSave();
    }
    if (m_history->insertNewest(created))
        _scrollToBottom();
    refresh();
}

// `response` is none when the request itself failed.
void ChatScreen::showSendFailure(const SentText &sent, const std::optional<ApiResponse> &response)
{
    const bool told = response && response->error && !response->error->isEmpty();
    showNotice(told ? *response->error : kSendFailed);
    _restoreDraftAfterSendFailure(sent.mentions, sent.text, sent.target);
}

void ChatScreen::_restoreDraftAfterSendFailure(const QSet<QString> &sentMentions,
    const QString &sentText, const std::optional<MessageModel> &sentTarget)
{
    if (m_input->toPlainText().isEmpty()) {
        setInputSilently(sentText);
        bool changed = false;
        if (sentTarget && !m_replyTarget) {
            m_replyTarget = sentTarget;
            changed = true;
        }
        const qsizetype before = m_mentionIds.size();
        m_mentionIds.unite(sentMentions);
        changed = changed || m_mentionIds.size() > before;
        if (changed)
            refresh();
    }
    _scheduleDraftSave();
}

QCoro::Task<> ChatScreen::_showMentionPicker()
{
    const auto &rows = m_context.conversations->list();
    const auto row
        = std::find_if(rows.cbegin(), rows.cend(), [this](const ConversationModel &conversation) {
              return conversation.chatId == m_args.chatId;
          });
    if (row == rows.cend() || row->type != QStringLiteral("group"))
        co_return;
    const StillShown shown = chatGuard();
    const QString chatId = m_args.chatId;
    const std::shared_ptr<ChatApi> api = m_services.api;
    QCoro::Task<std::optional<ApiResponse>> request = answerIfReached(api->getGroupMembers(chatId));
    const std::optional<ApiResponse> response = co_await std::move(request);
    if (!shown || !response || !response->isSuccess() || !response->data
        || !response->data->is_array())
        co_return;
    QList<Json> members;
    for (const Json &item : *response->data)
        members.append(item.is_object() ? item : Json::object());
    QCoro::Task<std::optional<MentionChoice>> sheet
        = MentionPicker::choose(this, std::move(members), _canMentionAll());
    const std::optional<MentionChoice> choice = co_await std::move(sheet);
    if (!choice || !shown)
        co_return;
    const QString text = m_input->toPlainText();
    if (choice->everyone) {
        const MentionEdit edit = MentionPicker::mentionEveryone(text);
        setInputWithCaret(edit.text, edit.caret);
    } else {
        if (const std::optional<QString> id = MentionPicker::memberId(choice->member)) {
            m_mentionIds.insert(*id);
            refresh();
        }
        const QString name = MentionPicker::memberName(choice->member);
        if (const std::optional<MentionEdit> edit = MentionPicker::mentionMember(text, name))
            setInputWithCaret(edit->text, edit->caret);
    }
    _scheduleDraftSave();
}

} // namespace veyra
