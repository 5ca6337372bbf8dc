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

// The pages a catch-up reads back from the newest end after messages may have been missed (the
// push channel was down, this device was locked), until they meet what the list held before.
class CatchUpReading
{
public:
    // `listed`: the list, newest first, when the catch-up begins; `shownWhileBehind`: the ids of
    // it shown since messages began to be missed, which stand above the gap, not next to what
    // the list held.
    CatchUpReading(const QList<MessageModel> &listed, const QSet<QString> &shownWhileBehind);

    // Takes the next page back, newest first. Answers the cursor of the page to read next, or
    // none when reading is over: the pages met what the list held or reached the chat's first
    // message, or the page brought nothing new (a server answering the same page again) or no
    // time to go on from.
    std::optional<QString> take(const QList<MessageModel> &page, int pageSize);

    // Whether nothing is missing between the pages and what the list held.
    bool meetsHeld() const { return m_meetsHeld; }
    bool held(const QString &id) const { return m_held.contains(id); }
    // Every message read, newest first, each once.
    const QList<MessageModel> &read() const { return m_read; }
    // The server's copy of a message read; none when the pages do not hold it.
    const MessageModel *find(const QString &id) const;

private:
    QSet<QString> m_held;
    QHash<QString, qsizetype> m_readAt;
    QList<MessageModel> m_read;
    bool m_meetsHeld;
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
    // read (or not) where the list shows otherwise. The copies to show in their place.
    QList<MessageModel> updated;
};

// `listed`: the list, newest first, now that the pages are read.
CatchUpMerge mergeCatchUp(const QList<MessageModel> &listed, const CatchUpReading &reading,
    const std::optional<QString> &ownUserId);

} // namespace veyra
