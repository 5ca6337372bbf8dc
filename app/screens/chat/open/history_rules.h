#pragma once

#include "models/message_model.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace veyra {

// What is left of a recalled message: who sent what kind of message when, and nothing of its
// media, reply, card or forward.
MessageModel recallMarkOf(const MessageModel &message);

// How far a catch-up reads back from the newest end.
struct CatchUpReach
{
    int pageSize = 0;
    // The most pages read to meet what the list held: a longer gap starts the list again.
    int gapPages = 0;
    // How many of the newest listed messages the pages are to reach once they meet the list, so
    // that the server's word holds for each of them (none: the pages stop where they meet it).
    // At most as many pages as these messages fill are read beyond the one that met the list.
    qsizetype shown = 0;
    // The most pages read down the shown messages beyond the one that met the list: a reader
    // scrolled back thousands of messages does not make every reconnect read all of them.
    int shownPages = 0;
    // Where the reader is, when the shown messages reach beyond those pages: the index of the
    // listed message heading their view. The pages around it are read instead of every page
    // between; the shown messages in between and above stay as the list heard them.
    std::optional<qsizetype> readerAt;
    int readerPages = 0;
};

// The pages a catch-up reads back from the newest end after messages may have been missed (the
// push channel was down, this device was locked), until they meet what the list held before and
// reach as far down it as they are to.
class CatchUpReading
{
public:
    // `listed`: the list, newest first, when the catch-up begins; `shownWhileBehind`: the ids of
    // it shown since messages began to be missed, which stand above the gap, not next to what
    // the list held.
    CatchUpReading(const QList<MessageModel> &listed, const QSet<QString> &shownWhileBehind,
        CatchUpReach reach);

    // Takes the next page back, newest first. Answers the cursor of the page to read next, or
    // none when reading is over: the pages met what the list held and reached as far down it as
    // they are to (or its bound, and then the pages around the reader), or reached the chat's
    // first message, or a bound of pages; or the page brought nothing new (a server answering
    // the same page again) or no time to go on from.
    std::optional<QString> take(const QList<MessageModel> &page);

    // Whether nothing is missing between the pages and what the list held.
    bool meetsHeld() const { return m_meetsHeld; }
    const CatchUpReach &reach() const { return m_reach; }
    // Whether the pages went back to the chat's first message.
    bool readToFirst() const { return m_readToFirst; }
    // Whether the shown messages fill more pages than are read down them.
    bool shownBeyondBound() const;
    bool held(const QString &id) const { return m_held.contains(id); }
    // Every message read, newest first, each once.
    const QList<MessageModel> &read() const { return m_read; }
    // The server's copy of a message read; none when the pages do not hold it.
    const MessageModel *find(const QString &id) const;

private:
    bool readsOn() const;
    // The cursor of the first page around the reader, when the pages read down what is shown
    // stopped short of them.
    std::optional<QString> jumpToReader();

    CatchUpReach m_reach;
    QSet<QString> m_held;
    // The oldest of the listed messages the pages are to reach.
    std::optional<QString> m_lowest;
    QHash<QString, qsizetype> m_readAt;
    QList<MessageModel> m_read;
    int m_pages = 0;
    // The page that met what the list held; 0 when the list held nothing to meet.
    int m_metOnPage = 0;
    bool m_meetsHeld;
    bool m_readToFirst = false;
    // The message heading the reader's view and the time of the message a page above it in the
    // list (newer): the pages from there hold the view and what lies just above.
    std::optional<QString> m_readerHead;
    std::optional<QString> m_readerCursor;
    // The pages around the reader still to read, once reading went there.
    std::optional<int> m_readerPagesLeft;
};

// How what a catch-up read joins the list, and what the server says of the messages listed.
struct CatchUpMerge
{
    // The missed messages, newest first, to go in below the `above` newest listed (which came
    // after all of them).
    QList<MessageModel> missed;
    qsizetype above = 0;
    // When the pages do not meet what the list held: the list anew, newest first (what was shown
    // since the pages were read, then the pages); the older messages come back page by page.
    std::optional<QList<MessageModel>> restart;
    // The listed messages the server has in another state: recalled meanwhile, or the user's own
    // read where the list shows them unread (a read is never withdrawn: a receipt heard while the
    // pages were on their way is newer than they are). The copies to show in their place.
    QList<MessageModel> updated;
    // When the pages were to reach what is shown, within their bound, and stopped short of it,
    // with older messages listed beyond the oldest one they hold: that one. Nothing tells how the
    // server has those older ones; they are to go, and come back page by page. Those listed only
    // since the catch-up began came with an older page after the gap: they are as the server has
    // them, and stay.
    std::optional<QString> oldestReached;
};

// `listed`: the list, newest first, now that the pages are read.
CatchUpMerge mergeCatchUp(const QList<MessageModel> &listed, const CatchUpReading &reading,
    const std::optional<QString> &ownUserId);

// The pages that tell how the server has some listed messages now, read from just above the
// newest of them down: on from where a page ended while the next of them lies below it, else from
// just above that one, so a run of them costs its own length in pages and each one far from the
// others a page of its own. A page stands for every time between its cursor and its oldest
// message (down to the chat's first, when it is short): one of them whose time it stands for and
// that it does not hold is no longer served. At most `maxPages` pages are read.
class ServerCheckReading
{
public:
    // `listed`: the list, newest first; `ids`: those of it to check.
    ServerCheckReading(
        const QList<MessageModel> &listed, const QSet<QString> &ids, int pageSize, int maxPages);

    // Whether a page is to be read, and from where (none: the newest page).
    bool readsOn() const { return m_readsOn; }
    const std::optional<QString> &cursor() const { return m_cursor; }
    // Takes the page read from cursor(), newest first.
    void take(const QList<MessageModel> &page);

    // Every message the pages held, newest first, each once.
    const QList<MessageModel> &read() const { return m_read; }
    // The ids of those checked that the server no longer serves.
    const QStringList &gone() const { return m_gone; }
    // Whether the pages told of every message checked: held or gone. Not when one has no time to
    // page to, when the pages to it stand still on messages of one time, or past the bound.
    bool settled() const { return m_pending.isEmpty(); }

private:
    struct Target
    {
        QString id;
        std::optional<QString> time;
        // The time of the nearest newer listed message that is later than it: the page from
        // there holds it. None: the newest page.
        std::optional<QString> from;
    };

    // Goes on to the newest target still pending whose page has not been read yet.
    void aimAtNext(const std::optional<QString> &pageEnd);

    int m_pageSize;
    int m_maxPages;
    int m_pages = 0;
    QList<Target> m_pending; // newest first
    QList<MessageModel> m_read;
    QSet<QString> m_readIds;
    QStringList m_gone;
    // The cursors of the pages read; a second page from one would only bring the same.
    QSet<QString> m_cursorsRead;
    bool m_newestRead = false;
    std::optional<QString> m_cursor;
    bool m_readsOn = false;
};

} // namespace veyra
