#pragma once

#include "devserver/state.h"

namespace veyra::devserver {

// The JSON forms of chats and messages, as one member sees them.

// {"id", "login_id", "nickname", "avatar_url"}
Json userBrief(const DevUser &user);
Json messageJson(
    DevState &state, const DevChat &chat, const DevMessage &message, const QString &viewerId);
// One line of a preview: the text, or the kind of media it carries.
QString previewOf(const DevMessage &message);
// A row of the conversation list.
Json conversationRow(DevState &state, const DevChat &chat, const QString &viewerId);
// The chat's information; for a group with the viewer's own role, alias, remark and flag.
Json chatInfo(DevState &state, const DevChat &chat, const QString &viewerId);
// {"user_id", "role", "nickname", "login_id", "avatar_url", "alias"}
Json memberJson(DevState &state, const DevMember &member);
// The peer's name as the viewer sees it: the friend remark when there is one.
QString displayName(DevState &state, const QString &viewerId, const QString &userId);

} // namespace veyra::devserver
