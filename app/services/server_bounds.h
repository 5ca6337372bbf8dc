#pragma once

#include <QtGlobal>

namespace veyra::ServerBounds {

// What the server takes of each field a user writes, in UTF-16 units as it counts them. A field
// holds no less (LineField, MultiLineField), so that what the user writes is what is sent; a
// written text the server bounds no tighter takes kWrittenTextLimit.

// A login id, a user id, a phone number, a group's number or code.
inline constexpr qsizetype kId = 128;
inline constexpr qsizetype kPassword = 128;
// A nickname, an alias or a remark in a group, a friend group, a tag.
inline constexpr qsizetype kName = 100;
inline constexpr qsizetype kGroupName = 30;
inline constexpr qsizetype kBotName = 32;
// A friend's remark is bounded in characters as the user sees them (FriendNoteDialog); in units,
// by as many as 16 of the longest emoji take.
inline constexpr qsizetype kFriendRemark = 256;
inline constexpr qsizetype kFriendRequestMessage = 100;
inline constexpr qsizetype kDeviceName = 64;
inline constexpr qsizetype kComment = 500;
inline constexpr qsizetype kAnnouncement = 2000;
inline constexpr qsizetype kMoment = 2000;
// Lists: the chats a bot may post in, the media an operator archives at once, a friend's tags.
inline constexpr qsizetype kIdListEntries = 10000;
inline constexpr qsizetype kMediaSelection = 1000;
inline constexpr qsizetype kTags = 100;

// A card (a merged forward's), in bytes of its compact UTF-8 JSON as the server keeps it: its list
// cut to the items a reader keeps, their count after its other members.
inline constexpr qsizetype kCardBytes = 256 * 1024;

} // namespace veyra::ServerBounds
