#pragma once

#include "devserver/state.h"

namespace veyra::devserver {

// The JSON forms of chats and messages, as one member sees them.

// {"id", "login_id", "nickname", "avatar_url"}
Json userBrief(const DevUser &user);

// How much of a message an answer carries.
enum class MessageForm
{
    Whole,
    // What a row of a list shows of it: the same keys, its text cut to one line, of a card only
    // the kind, title and description, each cut so; what a row does not show (media addresses,
    // the reply snapshot, mentions, the sender's avatar) is null or empty. Another member can send
    // a message at every bound into every chat the viewer is in: rows of whole messages would grow
    // the list past what a client takes.
    Row,
};
Json messageJson(DevState &state, const DevChat &chat, const DevMessage &message,
    const QString &viewerId, MessageForm form = MessageForm::Whole);
// One line of a preview: the text, or the kind of media it carries.
QString previewOf(const DevMessage &message);
// A row of the conversation list, its last message in the row form.
Json conversationRow(DevState &state, const DevChat &chat, const QString &viewerId);
// The conversation list stops before a row that would take it past this many bytes, keeping the
// pinned and newest rows: whatever others make of the chats the viewer is in (thousands of groups,
// each named and pictured at the bounds), the list stays well within what a client takes (64 MiB).
// An everyday row takes under a kilobyte, so this holds more rows than a client keeps (10,000).
inline constexpr qsizetype kMaxConversationListBytes = 16 * 1024 * 1024;
// The chat's information; for a group with the viewer's own role, alias, remark and flag.
Json chatInfo(DevState &state, const DevChat &chat, const QString &viewerId);
// {"user_id", "role", "nickname", "login_id", "avatar_url", "alias"}
Json memberJson(DevState &state, const DevMember &member);
// The peer's name as the viewer sees it: the friend remark when there is one.
QString displayName(DevState &state, const QString &viewerId, const QString &userId);

} // namespace veyra::devserver
