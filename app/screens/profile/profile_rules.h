#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// What the profile pages derive from the server's answers and their arguments. Pure, so they are
// tested alone.

// A user profile's remark; empty before a load and when none is set.
QString profileRemark(const std::optional<Json> &profile);
// The profile's own nickname, else the opener's, else the login id.
QString profileNickname(const std::optional<Json> &profile, const std::optional<QString> &nickname);
// The remark when there is one, else the nickname.
QString profileTitle(const std::optional<Json> &profile, const std::optional<QString> &nickname);
// The profile's own avatar address, else the opener's.
std::optional<QString> profileAvatar(
    const std::optional<Json> &profile, const std::optional<QString> &avatarUrl);

// The partner of a private chat: the argument when given, else the half of "a:b" that is not the
// signed-in user, and only when the other half is; none otherwise.
std::optional<QString> privateChatPeerId(const std::optional<QString> &peerArgument,
    const QString &chatId, const std::optional<QString> &selfId);

// A group card's name and avatar: the chat information's, else what the conversation row knew.
QString groupCardName(const std::optional<Json> &info, const QString &name);
QString groupCardAvatar(const std::optional<Json> &info, const QString &avatarUrl);
// The viewer's role in the group; "member" when the information does not say.
QString groupCardRole(const std::optional<Json> &info);
// Owners and administrators may replace the group's avatar.
bool groupCardCanManage(const std::optional<Json> &info);

} // namespace veyra
