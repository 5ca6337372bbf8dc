#pragma once

#include <QtGlobal>

namespace veyra::devserver {

// The most each store of the server keeps of what users send, beyond the bounds of each field
// (field_bounds.h). The server keeps everything in memory: a store that grew with whatever one
// user sends would let that user take the process's memory, and an out-of-memory kill loses every
// account and message for everybody. Where a store keeps what a user wrote or chose to keep, a
// request past its bound is refused with a status and a text that say why, and nothing is dropped;
// where it keeps bookkeeping (a session, a mark, an event id seen), the oldest entry makes room.

// Accounts that sign up by themselves; an operator may still add more.
inline constexpr qsizetype kMaxAccounts = 100000;
// Devices of an account, each a sign-in from another install; a device signed out makes room.
inline constexpr qsizetype kMaxDevicesPerAccount = 50;
// Token pairs of an account: each sign-in, device registration and refresh issues one, and the
// oldest pair stops working.
inline constexpr qsizetype kMaxSessionsPerAccount = 1000;

// The messages the server holds, all chats together, in the bytes they take: their texts twice
// over (UTF-16), cards and quotes as serialized, and 512 bytes for the rest of each. Messages at
// every field's bound take about 400 KB, everyday ones well under 1 KB. Past it a new message is
// refused with 507 and a group's notices are left out.
inline constexpr qint64 kMaxHeldMessageBytes = 512LL * 1024 * 1024;
// The files uploaded to the server, and what open chunked uploads announced, in bytes; past it an
// upload is refused with 507.
inline constexpr qint64 kMaxStoredMediaBytes = 1024LL * 1024 * 1024;
// Chunked uploads an account has open; opening one more forgets the oldest, which starts again.
inline constexpr qsizetype kMaxOpenUploadsPerAccount = 4;

inline constexpr qsizetype kMaxOwnedGroups = 500;
inline constexpr qsizetype kMaxBotsPerOwner = 20;
inline constexpr qsizetype kMaxMomentsPerAuthor = 1000;
inline constexpr qsizetype kMaxCommentsPerMoment = 1000;
inline constexpr qsizetype kMaxFavoritesPerAccount = 10000;
// Reports of one user that no operator has handled yet.
inline constexpr qsizetype kMaxOpenReportsPerReporter = 100;
// Message-center marks of an account; the oldest is dropped. Each names a message by any id.
inline constexpr qsizetype kMaxMarksPerAccount = 10000;
// Insight event ids remembered to count a repeated event once; the oldest is forgotten. A client
// resends a batch of at most 500 soon after it failed.
inline constexpr qsizetype kMaxInsightIds = 50000;
// Partner tokens and browser sessions of an account; the oldest stops working.
inline constexpr qsizetype kMaxPartnerGrantsPerAccount = 1000;

} // namespace veyra::devserver
