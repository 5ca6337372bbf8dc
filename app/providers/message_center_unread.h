#pragma once

#include "models/vey_message_category.h"
#include "providers/bot_chat_histories.h"
#include "services/push_event.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace veyra {

class Clock;
class ClockTimer;
class PreferenceStore;

// Which bot texts in the account's chats are still unread in the message center, per category
// (grant, consult, receipt), and the user's marks on them: read, handled, in progress. The marks
// are kept in the preference store and on the server, so every device of the account shares them.
//
// Bound to the application store's account and conversations, it recomputes on their changes,
// throttled: at most one
// run starts per 3 s, a burst ends in one trailing run, and a change during a run queues exactly
// one more. Runs are strictly sequential, and so are the history requests of a run. A run reads
// the bot conversations through the holder it shares with the message center screen, which asks
// again only for a conversation that changed: a recall or a reconnect pushed makes it forget
// what it held.
//
// Each account's marks are stored under keys of its own (the key, a colon and the user id), so
// another account signed in on the same machine starts from its own marks, a merge never sends
// one account's marks to another, and the first account finds its unmerged marks again when it
// signs in again. Marks stored by an older version under the bare keys belong to the account
// named by "n52.owner" and are taken over by it.
class MessageCenterUnread : public QObject
{
    Q_OBJECT

public:
    // What a run reads of the application store.
    using Sources = BotChatSources;

    explicit MessageCenterUnread(Clock &clock, PreferenceStore &store, QObject *parent = nullptr);
    ~MessageCenterUnread() override;

    void bind(Sources sources);
    // Completes when the run is done, or at once when it was deferred or queued.
    QCoro::Task<> refresh(Sources sources, bool force = false);
    void markRead(const QString &messageId);
    void markCategoryRead(VeyMessageCategory category);
    void setHandled(const QString &messageId, bool on);
    void setInProgress(const QString &messageId, bool on);
    void setReceiptsEnabled(bool on);
    // The message center page's own writes of the handled and in-progress sets and the receipts
    // switch: stored for the signed-in account like every other mark. Nothing is sent.
    void writePageMarks(QSet<QString> handled, QSet<QString> inProgress, bool receiptsInCenter);
    void dispose();

    int countOf(VeyMessageCategory category) const;
    int total() const;
    // None below 1, the number below 100, else "99+".
    std::optional<QString> badgeText() const;
    const QSet<QString> &unreadOf(VeyMessageCategory category) const;
    const QSet<QString> &readIds() const { return m_readIds; }
    // The bot conversations' newest messages, as the runs and the message center read them.
    BotChatHistories &botChats() { return m_botChats; }
    const QSet<QString> &handledIds() const { return m_handledIds; }
    const QSet<QString> &inProgressIds() const { return m_inProgressIds; }
    bool receiptsInCenter() const { return m_receiptsInCenter; }

    static constexpr std::chrono::milliseconds kThrottle { 3000 };

    static const QString kReadKey;
    static const QString kHandledKey;
    static const QString kInProgressKey;
    static const QString kReceiptsKey;
    static const QString kMergedKey;
    // Names the account of marks stored under the bare keys by an older version.
    static const QString kOwnerKey;
    // The key under which the account keeps one of the marks above.
    static QString keyFor(const QString &key, const QString &userId);

Q_SIGNALS:
    void changed();

private:
    void _onStateChanged();
    void onPushEvent(const PushEvent &event);
    void _scheduleRefresh();
    void _startForcedRefresh();
    std::optional<QString> signedInUserId() const;
    // Loads the marks of the account once; an account without stored marks starts from empty
    // ones.
    void _ensurePrefs(const QString &userId);
    void readMarks(const QString &userId, bool bareKeys);
    static QSet<QString> _decodeIds(const std::optional<Json> &stored);
    void _savePrefs();
    QCoro::Task<> _syncServer(Sources store, QString userId);
    QCoro::Task<bool> _pushLocalMerge(Sources store, QString userId);
    void _pushState(const QString &messageId, const QString &state, bool active);
    // Takes the id out of every category; true when it was in one.
    bool removeFromUnread(const QString &messageId);

    Clock &m_clock;
    PreferenceStore &m_store;
    std::array<QSet<QString>, 3> m_unread; // indexed by category
    QSet<QString> m_readIds;
    QSet<QString> m_handledIds;
    QSet<QString> m_inProgressIds;
    bool m_receiptsInCenter = true;
    std::optional<QString> m_marksOwner; // the account whose marks are loaded
    bool m_stateMerged = false;
    Sources m_appState;
    BotChatHistories m_botChats;
    QMetaObject::Connection m_accountConnection;
    QMetaObject::Connection m_conversationsConnection;
    QMetaObject::Connection m_eventsConnection;
    bool m_refreshRunning = false;
    bool m_rerunPending = false;
    bool m_disposed = false;
    QDateTime m_lastRefreshAt;
    std::unique_ptr<ClockTimer> m_refreshTimer;
};

} // namespace veyra
