/*
 * Connects the composer, the reply bar and the input to the open chat. Sending, plus actions and
 * the reply bar's close all go to the chat. On each stateChanged, and through LookFollower, the
 * composer's colors and the reply bar's target are taken again from the current backdrop and chat.
 * Each edit sends a typing event, and in a group it can open the mention picker, which writes the
 * chosen mention back into the chat's composer text.
 */
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/chat/composer/mention_picker.h"
#include "screens/chat/composer/reply_bar.h"
#include "screens/root/server_access.h"
#include "utils/err.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QPlainTextEdit>

namespace veyra {

// The send task is started detached, so nothing waits on it here. The labelled string names the
// place the task runs from.
void ChatScreen::buildComposer()
{
    connect(m_composer, &Composer::sendRequested, this,
        [this] { startDetached(m_chat->sendText(), QStringLiteral("ChatScreen._sendText")); });
    connect(m_composer, &Composer::edited, this, &ChatScreen::_onInputEdited);
    connect(m_composer, &Composer::plusChosen, this, &ChatScreen::_onPlusChosen);
    connect(m_replyBar, &ReplyBar::closeRequested, this,
        [this] { m_chat->setReplyTarget(std::nullopt); });
    connect(this, &ChatScreen::stateChanged, this, &ChatScreen::updateComposer);
    LookFollower::follow(m_composer, [this] { updateComposer(); });
}

void ChatScreen::updateComposer()
{
    const ChatSurfaceColors &colors
        = ChatSurfaceColors::resolve(KitLook::at(this).theme->brightness, m_backdrop);
    m_composer->setColors(colors);
    m_replyBar->setColors(colors.panel, colors.textMuted);
    m_replyBar->setTarget(m_chat->replyTarget());
}

// sendTyping is only called when the push channel has one set, and then on every edit. The '@'
// test looks at the end of the whole text, not at the caret. So "hi @" opens the picker, but an
// '@' typed in the middle of existing text does not.
void ChatScreen::_onInputEdited()
{
    if (const PushChannel &push = m_context.server->push; push.sendTyping)
        push.sendTyping(m_chat->chatId());
    if (m_chat->isGroupChat() && m_input->text().endsWith(QLatin1Char('@')))
        startDetached(_showMentionPicker(), QStringLiteral("ChatScreen._showMentionPicker"));
}

// The guard is taken before either wait and checked after each one. If the screen is hidden or
// switched to another chat meanwhile, nothing is written. The input text is read only after both
// waits, so anything typed while the sheet was open is part of the text being edited.
QCoro::Task<> ChatScreen::_showMentionPicker()
{
    const OpenChatGuard shown(m_chat);
    QCoro::Task<std::optional<QList<Json>>> asking = m_chat->mentionCandidates();
    std::optional<QList<Json>> members = co_await std::move(asking);
    if (!shown || !members)
        co_return;
    QCoro::Task<std::optional<MentionChoice>> sheet
        = MentionPicker::choose(this, std::move(*members), m_chat->canMentionAll());
    const std::optional<MentionChoice> choice = co_await std::move(sheet);
    if (!choice || !shown)
        co_return;
    const QString text = m_input->text();
    // Choosing everyone only rewrites the text. No member id is recorded for it.
    if (choice->everyone) {
        const MentionEdit edit = MentionPicker::mentionEveryone(text);
        m_chat->replaceComposerText(edit.text, edit.caret);
        co_return;
    }
    if (const std::optional<QString> id = MentionPicker::memberId(choice->member))
        m_chat->addMention(*id);
    const QString name = MentionPicker::memberName(choice->member);
    if (const std::optional<MentionEdit> edit = MentionPicker::mentionMember(text, name))
        m_chat->replaceComposerText(edit->text, edit->caret);
}

} // namespace veyra
