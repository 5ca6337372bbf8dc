#pragma once

#include "models/message_model.h"
#include "services/api_response.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veyra {

class ChatApi;
class ChatHistoryModel;

// What the server said of listed messages it was asked about.
struct ServerCheck
{
    // Its word on each of them is known, and the list shows it.
    bool known = false;
    // A page it refused, when one was.
    std::optional<ApiResponse> refusal;
};

// The open chat's history as the list shows it: the rows, the pages asked for from the newest end
// back, the window of the newest messages kept at the newest end, and the gaps. A gap opens when
// messages may begin to be missed (this device locked: the server holds its message frames back;
// the push channel down) and closes once a catch-up begun after its cause ended has read back
// from the newest end to what the list held and joined it, and on down every message the list
// shows, as far as a bound of pages reaches, and past it the pages around the reader. What the
// server then says of the messages read wins over what the list showed: one recalled meanwhile
// shows as recalled, and the user's own that it has read show read (a read is never withdrawn).
// A catch-up keeps every row shown and the paging where it was, so a reader scrolled back stays
// on what they read; only rows the pages cannot reach (the server no longer holds them) are let
// go. One catch-up runs at a time: a reason to catch up while one runs makes it start again from
// the newest end once its page on the way is in.
//
// Rows beyond the catch-up's bound of pages stay as the list heard them: whether one of them was
// recalled meanwhile only the server can tell. The list remembers which rows these are, and before
// their content leaves the chat (a merged card carries it) checkWithServer asks the server about
// those chosen, a page for each far from the others: that costs what was chosen, where reading
// every row at each reconnect would cost however far back the reader is, and the push channel
// does not tell again what it pushed while nobody listened.
//
// Owned by its open chat, which tells it which chat it shows and whether that is on screen; every
// answer applies only to the list it was asked for.
class ChatHistoryWindow : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 50;
    // The newest messages kept when the list goes to the newest end; the older ones come back
    // page by page when scrolled to. A page more may pile up before the window is cut again.
    static constexpr int kKeptAtNewestEnd = 200;
    // The most pages a catch-up reads back to reach the messages the list holds; a longer gap
    // starts the list again from the newest end.
    static constexpr int kCatchUpPages = 10;
    // The most pages a catch-up reads down the messages shown once it met them, and past them the
    // pages it reads around the reader's place.
    static constexpr int kCatchUpShownPages = 10;
    static constexpr int kReaderPages = 2;
    // The most pages a check of chosen messages with the server reads.
    static constexpr int kCheckPages = 50;

    // While `keepingAll` holds (messages are being chosen) nothing is let go: the choice would
    // lose what it counts. `readerAtNewest` tells whether the reader is at the newest message:
    // what a catch-up brings then is what arrives, and the window is kept as for a push.
    // `readerRow` tells the row heading the reader's view (-1 for none).
    ChatHistoryWindow(std::shared_ptr<ChatApi> api, QString chatId, std::function<bool()> shown,
        std::function<bool()> keepingAll, std::function<bool()> readerAtNewest,
        std::function<int()> readerRow, std::function<std::optional<QString>()> ownUserId,
        QObject *parent = nullptr);

    ChatHistoryModel &rows() const { return *m_rows; }
    // Newest first.
    const QList<MessageModel> &messages() const;
    // The first page has not come yet.
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    bool firstPageFailed() const { return m_firstPageFailed; }
    // The list may lack messages that came meanwhile.
    bool isBehind() const { return m_behind; }

    // Empties the list for another chat; what was asked for the old one lands nowhere.
    void showChat(const QString &chatId);
    // Asks for the newest page, or the next older one once the list holds some.
    void loadFirstPage();
    // The next older page, when there is one; one page at a time.
    void loadOlder();
    // A first page that failed is asked for again; false when none failed.
    bool retryFirstPage();
    // The list goes and the newest page is asked for again; the list stays on screen meanwhile.
    QCoro::Task<> reloadFromNewest();
    // Keeps the window of the newest messages and asks the screen to show the newest end.
    void showNewest();

    // A pushed or sent message at the newest end, shown there; true when it was new.
    bool showNewMessage(const MessageModel &message);
    // A pushed recall: the message becomes its recall mark and its media are let go.
    void recall(const QString &messageId);
    // The other side read the chat: every own message shows read.
    void markOwnRead(const std::optional<QString> &userId);
    // The server agreed: the message leaves the list, or the whole history does.
    void remove(const QString &messageId);
    void clear();

    // This device's lock as the store now tells it. Answers whether it changed; an unlock starts
    // a catch-up.
    bool setDeviceLocked(bool locked);
    void channelDropped();
    // The channel is up again: what was sent while it was down was pushed to nobody.
    void channelBack();
    // The program left the foreground; coming back catches up if it was away since the newest
    // page was last asked for.
    void leftForeground() { m_awaySinceNewestPage = true; }
    void returnedToForeground();
    // A list still behind with no catch-up under way and nothing keeping it behind starts one:
    // a catch-up that failed is tried again when the server answers again.
    void catchUpIfBehind();

    // Before listed messages leave the chat by their content: asks the server how it has those of
    // them whose changes the list may have missed, and shows what it says (a recalled one as its
    // recall mark; one it no longer serves leaves the list). A page that never came is thrown.
    QCoro::Task<ServerCheck> checkWithServer(QSet<QString> ids);

Q_SIGNALS:
    // Whether it is loading, has more or failed changed, or its messages did.
    void changed();
    // The list is to go to its newest end.
    void newestShown();
    // The first page is in.
    void firstPageShown();
    // A first page was answered, whether or not it could be shown.
    void firstPageAnswered();
    // Messages came from the server into the list.
    void serverMessagesListed();
    // An older page came, failed or is no longer awaited; `failed` offers to try again.
    void olderPageSettled(bool failed);
    // The server answers again: an older page that failed is worth asking for once more.
    void olderPagesRetryable();
    // A recalled message's media are no longer to be kept.
    void mediaRecalled(const QString &url);
    // A gap closed: the list shows everything up to now again.
    void caughtUp();

private:
    bool isShown() const;
    // The newest page, or the next older one once the list holds some.
    QCoro::Task<> _loadHistory();
    // `current`: see heard().
    void applyPage(const QList<MessageModel> &newestFirst, bool firstLoad, bool current);
    // Reads back from the newest end what was missed and joins it to the list; after a gap the
    // server's word on every message shown wins.
    QCoro::Task<> _syncNewMessages();
    // _syncNewMessages, counted while it runs, and again from the newest end while it was asked
    // for meanwhile.
    QCoro::Task<> catchUp();
    void startCatchUp();
    // The index in messages() of the message heading the reader's view, when they are scrolled
    // back.
    std::optional<qsizetype> readerIndex() const;
    // The list goes, and every page on its way; it starts again from the newest end.
    void dropList();
    void keepNewestWindow();
    // Keeps the newest `kept` messages; the older ones come back page by page. Nothing goes while
    // messages are being chosen, or when the oldest kept has no time to page on from.
    void letGoOlderThan(qsizetype kept);
    bool insertNewest(const MessageModel &message);
    // Shows the copy in place of the listed message with its id; a message recalled by it lets
    // its media go.
    void replaceShown(const MessageModel &copy);
    void beginGap();
    // Whether every change the server pushes reaches the list now.
    bool hearsAll() const { return !m_channelDown && !m_deviceLocked; }
    // Taken when pages are asked for from the newest end down: the list and the chat they are
    // for, the way to the server, and what tells whether the list heard everything since.
    struct Asking
    {
        quint64 list;
        quint64 gaps;
        bool hearing;
        QString chatId;
        std::shared_ptr<ChatApi> api;
    };
    Asking asking() const
    {
        return { m_lists.current(), m_gaps.current(), hearsAll(), m_chatId, m_api };
    }
    // Whether the list heard every change since the pages were asked for: they stand as they are.
    bool heardSince(const Asking &asked) const
    {
        return asked.hearing && asked.gaps == m_gaps.current();
    }
    // The server sent these listed messages: as they stand (`current`, when it was asked while
    // the list heard everything and no gap began since), or as they may no longer stand.
    void heard(const QStringList &ids, bool current);
    // A load of the newest end begun at `gaps` has been applied: unless a gap began meanwhile or
    // its cause lasts, the list is whole again.
    void closeGap(quint64 gaps);

    std::shared_ptr<ChatApi> m_api;
    QString m_chatId;
    std::function<bool()> m_shown;
    std::function<bool()> m_keepingAll;
    std::function<bool()> m_readerAtNewest;
    std::function<int()> m_readerRow;
    std::function<std::optional<QString>()> m_ownUserId;
    ChatHistoryModel *m_rows;

    bool m_loading = true;
    bool m_hasMore = true;
    bool m_firstPageFailed = false;
    std::optional<QString> m_beforeCursor;
    int m_pageLoads = 0; // in flight
    bool m_olderWanted = false;
    // The program left the foreground after the newest page was last asked for.
    bool m_awaySinceNewestPage = false;
    // Raised each time the list starts again (another chat, or anew from the newest end): what
    // was asked for before lands nowhere.
    RequestGeneration m_lists;
    // Raised with it and each time the window is cut: an older page asked for before would land
    // behind a gap.
    RequestGeneration m_pages;

    bool m_deviceLocked = false;
    bool m_channelDown = false;
    bool m_behind = false;
    // Raised whenever messages may begin to be missed; a load begun before proves nothing.
    RequestGeneration m_gaps;
    // Shown while behind: they stand above what was missed, not next to what the list held.
    QSet<QString> m_aboveGap;
    // The listed messages whose changes the list may have missed: it had them before a gap began
    // or while one lasted, and no page brought them again since it heard everything.
    QSet<QString> m_unheard;
    int m_catchUps = 0; // in flight
    // A catch-up was asked for while one ran: what it read may predate what is to be caught up.
    bool m_catchUpAgain = false;
};

} // namespace veyra
