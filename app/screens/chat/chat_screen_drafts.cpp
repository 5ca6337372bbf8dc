#include "screens/chat/chat_history_model.h"
#include "screens/chat/chat_screen.h"
#include "utils/clock.h"
#include "utils/err.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace veyra {

bool ChatScreen::canKeepDrafts() const
{
    return m_draftUserId && !m_draftUserId->isEmpty() && !m_recording;
}

DraftSnapshot ChatScreen::_draftSnapshot() const
{
    DraftSnapshot snapshot;
    snapshot.text = m_input->toPlainText();
    if (m_replyTarget)
        snapshot.replyToId = m_replyTarget->id;
    snapshot.mentionIds = QStringList(m_mentionIds.cbegin(), m_mentionIds.cend());
    // A set has no order; a stable one keeps equal drafts equal.
    std::sort(snapshot.mentionIds.begin(), snapshot.mentionIds.end());
    snapshot.updatedAt = m_context.clock->now().toMSecsSinceEpoch();
    return snapshot;
}

void ChatScreen::_scheduleDraftSave()
{
    if (canKeepDrafts())
        m_drafts->schedule(*m_draftUserId, m_args.chatId, _draftSnapshot());
}

void ChatScreen::_flushDraftNow(const std::optional<QString> &chatId)
{
    if (!canKeepDrafts())
        return;
    try {
        m_drafts->flushSnapshot(*m_draftUserId, chatId.value_or(m_args.chatId), _draftSnapshot());
    } catch (const std::exception &error) {
        reportError(QStringLiteral("ChatScreen._flushDraftNow"), error);
    }
}

void ChatScreen::_onDraftTextChanged()
{
    if (m_suppressDraftListener)
        return;
    if (m_recording) {
        m_drafts->cancelPending();
        return;
    }
    _scheduleDraftSave();
}

void ChatScreen::setInputSilently(const QString &text)
{
    m_suppressDraftListener = true;
    m_input->setPlainText(text);
    m_input->moveCursor(QTextCursor::End);
    m_suppressDraftListener = false;
}

// The stored draft comes back in three steps: the text at once, the reply target once the first
// page shows whether the message is still there, the mentions once the members are known.
void ChatScreen::_restoreDraft(const QString &chatId)
{
    if (!m_draftUserId || m_draftUserId->isEmpty())
        return;
    const std::optional<DraftSnapshot> snapshot
        = DraftStore::load(*m_context.preferences, *m_draftUserId, chatId);
    if (!snapshot)
        return;
    // Text typed before the restore is the user's and stays.
    if (m_input->toPlainText().isEmpty() && !snapshot->text.isEmpty())
        setInputSilently(snapshot->text);
    m_pendingDraftReplyId = snapshot->replyToId;
    m_pendingDraftMentionIds
        = QSet<QString>(snapshot->mentionIds.cbegin(), snapshot->mentionIds.cend());
    _applyRestoredDraftReply();
    _applyRestoredDraftMentions();
}

void ChatScreen::_applyRestoredDraftReply()
{
    if (!m_firstPageDone || !m_pendingDraftReplyId || m_pendingDraftReplyId->isEmpty())
        return;
    const QString replyId = *std::exchange(m_pendingDraftReplyId, std::nullopt);
    if (!isShown())
        return;
    if (m_replyTarget && m_replyTarget->id != replyId)
        return;
    if (const MessageModel *found = m_history->find(replyId)) {
        m_replyTarget = *found;
        refresh();
        return;
    }
    // Older than the first page: the draft loses the reply it cannot show.
    if (m_replyTarget && m_replyTarget->id == replyId) {
        m_replyTarget.reset();
        refresh();
    }
    _scheduleDraftSave();
}

void ChatScreen::_applyRestoredDraftMentions()
{
    if (!m_groupMetaDone || m_pendingDraftMentionIds.isEmpty())
        return;
    const QSet<QString> ids = std::exchange(m_pendingDraftMentionIds, {});
    if (isShown() && isGroupChat()) {
        QSet<QString> members;
        for (const QString &id : ids) {
            if (m_memberNames.contains(id))
                members.insert(id);
        }
        if (!members.isEmpty()) {
            m_mentionIds.unite(members);
            refresh();
        }
    }
    // Users who left, or mentions in a chat that is no group, leave the stored draft.
    _scheduleDraftSave();
}

void ChatScreen::setReplyTarget(std::optional<MessageModel> target)
{
    m_replyTarget = std::move(target);
    refresh();
    _scheduleDraftSave();
}

void ChatScreen::setMentionIds(QSet<QString> ids)
{
    m_mentionIds = std::move(ids);
    refresh();
    _scheduleDraftSave();
}

void ChatScreen::setRecording(bool recording)
{
    m_recording = recording;
    if (recording)
        m_drafts->cancelPending();
    else
        _scheduleDraftSave();
    updateChrome();
}

} // namespace veyra
