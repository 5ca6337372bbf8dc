#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace veyra {

class Clock;
class ClockTimer;
class PreferenceStore;

// The unsent state of one chat: the input's text, the message replied to and the users mentioned.
struct DraftSnapshot
{
    QString text; // untrimmed
    std::optional<QString> replyToId;
    QStringList mentionIds;
    qint64 updatedAt = 0; // milliseconds since the epoch

    // Nothing worth keeping: blank text, no reply, no mentions.
    bool isEmpty() const;
    // {"text", "replyToId", "mentionIds", "updatedAt"}: the stored format.
    Json toJson() const;
    // Never fails: a field of the wrong type falls back to its empty value.
    static DraftSnapshot fromJson(const Json &object);
};

// Writes the drafts of one chat screen to the preference store, one key per account and chat.
// Typing schedules a write 400 ms after the last change; leaving the chat flushes at once. One
// pending write at a time: scheduling for another chat replaces it without writing it.
//
// Writes are synchronous; a failed one throws std::runtime_error to the caller of flushSnapshot
// and clearChat (a timer-started write's failure is reported).
//
// A store belongs to the sign-in its chat screen was opened under. Signing out removes every
// draft (clearAll), and a chat screen still open then flushes its draft as it closes: a store
// whose preferences had their drafts cleared has seen its sign-in end, drops its pending write
// and writes nothing more.
class DraftStore
{
public:
    explicit DraftStore(Clock &clock, PreferenceStore &store);
    ~DraftStore();
    DraftStore(const DraftStore &) = delete;
    DraftStore &operator=(const DraftStore &) = delete;

    static QString keyFor(const QString &userId, const QString &chatId);
    // None for a missing, empty or damaged draft; nothing is reported.
    static std::optional<DraftSnapshot> load(
        const PreferenceStore &store, const QString &userId, const QString &chatId);
    // Removes the drafts of every account on this machine, and ends every store open on them.
    static void clearAll(PreferenceStore &store);

    void schedule(const QString &userId, const QString &chatId, const DraftSnapshot &snapshot);
    void flushSnapshot(const QString &userId, const QString &chatId, const DraftSnapshot &snapshot);
    void clearChat(const QString &userId, const QString &chatId);
    // Forgets the pending write without writing it.
    void cancelPending();
    bool hasPending() const { return m_pending.has_value(); }

    static constexpr std::chrono::milliseconds kDebounce { 400 };

private:
    struct Pending
    {
        QString userId;
        QString chatId;
        DraftSnapshot snapshot;
    };

    void dropPendingFor(const QString &userId, const QString &chatId);
    void _write(const QString &userId, const QString &chatId, const DraftSnapshot &snapshot);

    Clock &m_clock;
    PreferenceStore &m_store;
    std::unique_ptr<ClockTimer> m_pendingTimer;
    std::optional<Pending> m_pending;
    bool m_signInEnded = false;
};

} // namespace veyra
