#pragma once

#include "models/friend_model.h"
#include "models/user_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veyra {

// One row of the grouped friend list: a section header, or a friend under it.
struct ContactRow
{
    QString key;
    bool isHeader = false;
    QString label {}; // header rows
    FriendModel friendModel {}; // friend rows
    // The friend's index letter; empty on header rows and in the starred section.
    QString initial {};
    // Set on the first friend of each letter group: the letter the rail jumps to here.
    QString railLetter {};

    bool operator==(const ContactRow &other) const;
};

// The header of the starred section.
QString starredSectionLabel();

// The remark when there is one (even an empty one), else the nickname, else the login id.
QString friendDisplayName(const FriendModel &friendModel);

// Lower-cased, then by UTF-16 code units; a prefix comes first.
bool displayNameLess(const QString &a, const QString &b);

// Starred friends first under their own header, then one section per index letter in A–Z
// order with "#" last, each sorted by display name. The first friend of each letter section
// carries its letter for the rail.
QList<ContactRow> buildGroupedRows(
    const QList<FriendModel> &friends, const std::function<QString(const QString &)> &initialOf);

// The rail's letters, in list order.
QStringList railLetters(const QList<ContactRow> &rows);

// The index of the rail cell under a point `dy` below the rail's top, top gap included; always
// a valid index of a rail with `count` letters (count > 0).
int railPick(int count, double dy);

// What typed tags are split at; joined, tags stand apart by the last.
inline constexpr QStringView kTagSeparators = u",，、";
// Typed tags: split at any of kTagSeparators, trimmed, empty pieces dropped.
QStringList splitTags(const QString &typed);
QString joinTags(const QStringList &tags);

// Adding a friend by what the user typed: all digits look the user up by phone number, anything
// else by login id.
bool looksUpByPhone(const QString &query);

// The notice when the lookup found nobody: the server's own reason when it gave one.
QString lookupMissNotice(const QString &serverReason);

// Why a request to `userId` is not sent at all: it is the signed-in user, or already a friend.
std::optional<QString> friendRequestRefusal(
    const QString &userId, const std::optional<UserModel> &me, const QList<FriendModel> &friends);

// The message a request carries: trimmed, and none when that leaves nothing.
std::optional<QString> friendRequestMessage(const QString &typed);

// The message offered when adding someone found in a search: "我是" and the user's own name.
QString friendRequestGreeting(const std::optional<UserModel> &me);

} // namespace veyra
