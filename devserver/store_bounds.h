#pragma once

#include <QtGlobal>

#include <chrono>

namespace veyra::devserver {

// The most each store of the server keeps of what users send, beyond the bounds of each field
// (field_bounds.h). The server keeps everything in memory: a store that grew with whatever one
// user sends would let that user take the process's memory, and an out-of-memory kill loses every
// account and message for everybody. Where a store keeps what a user wrote or chose to keep, a
// request past its bound is refused with a status and a text that say why, and nothing is dropped;
// where it keeps bookkeeping (a session, a mark, an event id seen), the oldest entry makes room.

// Accounts that sign up by themselves; an operator may still add more. A last guard: at
// kMaxSignUpsPerHour, 100,000 sign-ups from one address take more than a year.
inline constexpr qsizetype kMaxAccounts = 100000;
// Sign-ups from one address within an hour (SignUpGate): whatever takes many accounts together,
// as the room all accounts' messages and files share does, costs an hour for each ten of them
// from one address.
inline constexpr qsizetype kMaxSignUpsPerHour = 10;
// Addresses whose sign-ups of the last hour are counted apart; past them, the others share one
// hour's bound. A few hundred bytes each at most; the whole server takes at most 10,010 sign-ups an
// hour.
inline constexpr qsizetype kMaxSignUpAddresses = 1000;
// Devices of an account, each a sign-in from another install; a device signed out makes room.
inline constexpr qsizetype kMaxDevicesPerAccount = 50;
// Token pairs of an account: each sign-in, device registration and refresh issues one, and the
// oldest pair stops working.
inline constexpr qsizetype kMaxSessionsPerAccount = 1000;

// What one account's messages hold, in the bytes they take: their texts twice over (UTF-16),
// cards and quotes as serialized, and 512 bytes for the rest of each; a group's notice counts for
// the member whose act it tells of. Messages at every field's bound take about 400 KB, so this is
// some 80 of those or 30,000 everyday ones. Past it the account's next message is refused with 507
// (a recall or an operator's deletion makes room); the others' go on.
inline constexpr qint64 kMaxHeldMessageBytesPerAccount = 32LL * 1024 * 1024;
// All accounts' messages together: a last guard of the process's memory, which takes 32 accounts
// each holding all it may. Past it a group's notices are left out, and every new message is
// refused with 507 but those of a private chat between friends.
inline constexpr qint64 kMaxHeldMessageBytes = 1024LL * 1024 * 1024;
// Past that guard, a reserve that only messages of private chats between friends take, each
// account's up to its slice: a user still writes to friends (some 2,000 everyday messages) until
// 256 more accounts fill it, and the process's memory keeps a bound.
inline constexpr qint64 kFriendsReserveBytes = 256LL * 1024 * 1024;
inline constexpr qint64 kFriendsReserveBytesPerAccount = 1024LL * 1024;
// What one account's uploaded files and open chunked uploads hold, in bytes, an open upload
// counting for the size it announced: a file at the largest size an upload takes, and room.
// Past it the account's next upload is refused with 507; the others' go on. A file its uploader
// sent gives its room back once no message names it (DevMediaStore).
inline constexpr qint64 kMaxStoredMediaBytesPerAccount = 128LL * 1024 * 1024;
// All accounts' files and the chunks their open uploads received: a last guard of the process's
// memory, which takes 16 accounts each sending all its share holds. What an upload announced
// takes none of it before its bytes come, so no account holds it without sending.
inline constexpr qint64 kMaxStoredMediaBytes = 2048LL * 1024 * 1024;
// Chunked uploads an account has open; opening one more forgets the oldest, which starts again.
inline constexpr qsizetype kMaxOpenUploadsPerAccount = 4;
// A chunked upload that no new chunk reached for this long is forgotten with what it held: a
// client that stopped does not keep its reservation, nor one that only opens it again or sends a
// chunk it sent before, and one that retries is back within seconds.
inline constexpr std::chrono::minutes kOpenUploadIdleLimit { 10 };

// Groups other members may put one account in (creating a group with it or adding it), beside
// those the account created or joined itself: the client's conversation list keeps its newest
// 10,000 chats, and the server's list keeps the account's own chats first within its bytes, so
// others never push the account's own quiet chats out of it. Past it the one adding is refused,
// told why; the account's friends, and those it chose to be with in a group, still add it
// (ChatState::choseToMeet), so that no number of accounts another person makes keeps them out.
inline constexpr qsizetype kMaxGroupsAddedByOthers = 1000;

inline constexpr qsizetype kMaxOwnedGroups = 500;
inline constexpr qsizetype kMaxBotsPerOwner = 20;
inline constexpr qsizetype kMaxMomentsPerAuthor = 1000;
// Comments one account may write under one moment, its author excepted, so no commenter fills a
// moment for the others.
inline constexpr qsizetype kMaxCommentsPerCommenter = 20;
// The others' comments under a moment, and apart from them its author's: a last guard of its
// detail's size. The others' take 50 commenters each writing all they may; however many do, the
// author still comments.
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

// Connections and push lines: what one holds of the server while its client says nothing.

// Connections in their TLS handshake at once, each holding a socket and a handshake's state.
// While this many are, the server accepts no more: the next wait in the system's queue of the
// listening socket until one of them ends, at the latest kHandshakeLimit after it was accepted.
inline constexpr qsizetype kMaxConnectionsInHandshake = 64;
// From a connection's acceptance to the end of its TLS handshake: one that has not finished by
// then, whether it never began one or stalled in it, is closed. A handshake over the loopback
// takes milliseconds, under the sanitizers on a busy machine well under a second.
inline constexpr std::chrono::seconds kHandshakeLimit { 10 };
// After the listening socket could not accept (the process out of descriptors), Qt stops accepting
// on it: the server tries again after this while, once some connection may have ended.
inline constexpr std::chrono::seconds kAcceptRetry { 1 };
// The server pings every push line at this interval, and closes a line that has sent nothing, a
// pong or a frame, within one interval after a ping: the line of a client that vanished without
// closing it goes after at most two intervals, and stops counting towards its account's lines.
// The client sends a ping of its own every 25 s and answers the server's at once.
inline constexpr std::chrono::seconds kPushPingInterval { 30 };
// A connection past its TLS handshake that has moved nothing, in either direction, for this long
// while none of its requests waits for an answer is closed: a client keeping it for its next
// request either sends one within this time or opens another then, and one that went away would
// leave a socket and its buffers behind for good. An upload or a download moves bytes all along,
// however long it takes; a push line is timed by its pings instead.
inline constexpr std::chrono::seconds kQuietConnectionLimit { 60 };
// From the first byte of a request to the end of its head (at most DevServer::kHeadLimit bytes,
// which a client sends at once): a head sent a byte at a time is closed by then, whatever it moves.
inline constexpr std::chrono::seconds kRequestHeadLimit { 30 };

} // namespace veyra::devserver
