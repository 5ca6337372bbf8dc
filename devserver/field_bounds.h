#pragma once

#include <QtGlobal>

namespace veyra::devserver {

// The longest of each kind of field a user writes, in UTF-16 units as the client counts them, and
// the most entries of each kind of list. Whatever one user writes is kept and handed on: in push
// frames, in every page and list that shows it, to every member of a chat. Each route holds the
// texts and lists of a request to one of these (route_support.h reads them so) and refuses a longer
// one with 422; a route whose field has a tighter bound of its own names it beside the route. Where
// the client's field takes less (a name of 16, a device name of 20, a note of 60), that field is
// what users meet; the server's bound is more generous, so that no client ever meets it first.

// An id the server keeps as given or looks up: mentioned users, members, chats, devices' install
// ids, message-center marks, insight events.
inline constexpr qsizetype kMaxIdLength = 128;
// A name or short label: nicknames, aliases, remarks of a group, device descriptions, friend
// groups, tags, product keys.
inline constexpr qsizetype kMaxNameLength = 100;
inline constexpr qsizetype kMaxDeviceNameLength = 64;
// Message texts, captions, file names, media addresses, and free texts: a group's description,
// the reasons of a lock, a refusal or a report.
inline constexpr qsizetype kMaxTextLength = 5000;
inline constexpr qsizetype kMaxAnnouncementLength = 2000;
// The moment editor takes 2,000.
inline constexpr qsizetype kMaxMomentLength = 2000;
inline constexpr qsizetype kMaxCommentLength = 500;
inline constexpr qsizetype kMaxPasswordLength = 128;
// A friend's remark: as many characters as the user sees (an emoji, a flag, a letter with its
// marks each count once) as the client's field takes, in at most as many units as 16 of the
// longest emoji take (15 each), and some.
inline constexpr int kMaxRemarkCharacters = 16;
inline constexpr qsizetype kMaxRemarkLength = 256;

// The client takes a member list of up to 5,000; a group's members at its creation and the users
// one message mentions are held to the same.
inline constexpr qsizetype kMaxGroupMembers = 5000;
// Users a moment is shown to or hidden from, chats a bot may post in, and any other list of
// ids: as many as the client takes conversations.
inline constexpr qsizetype kMaxIdListEntries = 10000;
inline constexpr qsizetype kMaxTags = 100;
// Media an operator deletes at once.
inline constexpr qsizetype kMaxMediaSelection = 1000;

// A card as kept (the first items of its list, the rest only counted), serialized as every answer
// carries it. A merged forward of the most items a card keeps, in the client's form (sender,
// type, content, address, time, duration), takes 136 KB with one-character texts, 190 KB when
// each is a picture, 199 KB with 22-character texts: this leaves room for 1,000 everyday
// messages.
inline constexpr qsizetype kMaxCardBytes = 256 * 1024;
// The catch-up stops before a message that would take it past this many bytes (it holds at least
// one): 200 messages at every bound would pass the client's answer bound of 64 MiB, and a catch-up
// continues from its newest message at the next connect.
inline constexpr qsizetype kMaxCatchUpBytes = 16 * 1024 * 1024;

} // namespace veyra::devserver
