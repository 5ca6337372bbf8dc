/*
 * Derives what the profile pages show from optional server JSON and the opener's arguments:
 * titles, avatars, a private chat's partner and the viewer's group role. Each function falls back
 * to a value it was given when the JSON is absent or lacks the field.
 */
#include "screens/profile/profile_rules.h"

#include "utils/json_fields.h"

#include <QStringList>

namespace veyra {

QString profileRemark(const std::optional<Json> &profile)
{
    return profile ? nonEmptyText(*profile, "remark").value_or(QString()) : QString();
}

QString profileNickname(const std::optional<Json> &profile, const std::optional<QString> &nickname)
{
    // With no profile, the lookups run on an empty object and find nothing, so the result falls to
    // the opener's nickname and then to an empty login id.
    const Json none = Json::object();
    const Json &values = profile ? *profile : none;
    if (const std::optional<QString> own = json::lenientString(values, "nickname"))
        return *own;
    if (nickname)
        return *nickname;
    return json::lenientString(values, "login_id").value_or(QString());
}

QString profileTitle(const std::optional<Json> &profile, const std::optional<QString> &nickname)
{
    const QString remark = profileRemark(profile);
    return remark.isEmpty() ? profileNickname(profile, nickname) : remark;
}

std::optional<QString> profileAvatar(
    const std::optional<Json> &profile, const std::optional<QString> &avatarUrl)
{
    // A missing avatar_url falls back to the opener's address, which may itself be none.
    if (profile) {
        if (std::optional<QString> own = json::lenientString(*profile, "avatar_url"))
            return own;
    }
    return avatarUrl;
}

std::optional<QString> privateChatPeerId(const std::optional<QString> &peerArgument,
    const QString &chatId, const std::optional<QString> &selfId)
{
    if (peerArgument && !peerArgument->isEmpty())
        return peerArgument;
    // For example, chat "u1:u2" with self "u2" gives "u1". With self "u3" neither half matches, so
    // other stays empty and none is returned. "u1:u2:u3" splits into three parts and also gives
    // none.
    const QStringList halves = chatId.split(QLatin1Char(':'));
    if (halves.size() != 2 || !selfId || selfId->isEmpty())
        return std::nullopt;
    // A chat id that does not name the signed-in user names no partner of theirs.
    QString other;
    if (halves[0] == *selfId)
        other = halves[1];
    else if (halves[1] == *selfId)
        other = halves[0];
    if (other.isEmpty())
        return std::nullopt;
    return other;
}

QString groupCardName(const std::optional<Json> &info, const QString &name)
{
    return info ? nonEmptyText(*info, "name").value_or(name) : name;
}

QString groupCardAvatar(const std::optional<Json> &info, const QString &avatarUrl)
{
    return info ? nonEmptyText(*info, "avatar_url").value_or(avatarUrl) : avatarUrl;
}

QString groupCardRole(const std::optional<Json> &info)
{
    const std::optional<QString> role = info ? json::lenientString(*info, "my_role") : std::nullopt;
    return role.value_or(QStringLiteral("member"));
}

bool groupCardCanManage(const std::optional<Json> &info)
{
    // Any other role, including the "member" default, cannot manage.
    const QString role = groupCardRole(info);
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

} // namespace veyra
