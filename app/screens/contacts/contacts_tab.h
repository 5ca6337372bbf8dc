#pragma once

#include "models/contact_model.h"
#include "models/friend_model.h"
#include "models/pending_friend_model.h"
#include "screens/contacts/contact_rows.h"
#include "screens/screen_context.h"
#include "utils/json.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLayout;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

namespace veyra {

class ClockTimer;
class ContactListModel;
class ContactRowDelegate;
class LetterBubble;
class LetterRail;
class NewRequestsEntry;
class PaintedListView;
class SearchField;

// The user id of the first search hit whose "id" or "login_id" is exactly the query; a hit that
// only contains the query does not count.
std::optional<QString> resolveFriendUserId(const Json &results, const QString &query);

// The contacts pane of the main screen: user search, the add-friend and scan buttons, the entry
// to new friend requests, and the friend list grouped by index letter with a rail that jumps to
// a letter. It loads when first built and again whenever the account's friend list changes,
// whether or not the pane is the one shown.
//
// The implementation is split: contacts_tab.cpp (layout, loading, grouping, the rail, search,
// opening chats) and contacts_tab_actions.cpp (friend requests and the per-friend actions).
class ContactsTab : public QWidget
{
    Q_OBJECT

public:
    explicit ContactsTab(const ScreenContext &context, QWidget *parent = nullptr);
    ~ContactsTab() override;

    const QList<FriendModel> &friends() const { return m_friends; }
    const QList<PendingFriendModel> &pendingRequests() const { return m_pendingRequests; }
    const QList<ContactModel> &searchResults() const { return m_searchResults; }
    bool isLoaded() const { return m_loaded; }
    bool isSearching() const { return m_searching; }
    const std::optional<QString> &bubbleLetter() const { return m_bubbleLetter; }
    PaintedListView *listView() const { return m_list; }
    ContactListModel *listModel() const { return m_model; }

    // Friends, then the pending requests; a failure leaves the lists and shows a notice.
    QCoro::Task<> _loadFriends();
    // Shows the bubble and scrolls so the letter's first friend heads the list.
    void _jumpToLetter(const QString &letter);
    QString _initialOf(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ---- List, index, search (contacts_tab.cpp) ----
    QLayout *buildSearch();
    void buildFriendList();
    void connectActions();
    void retranslate();
    void startLoad();
    void onConversationsChanged();
    // The grouped rows, the rail and the empty state from the current friends.
    void showFriends();
    void placeOverlays();
    void setSearching(bool searching);
    void showSearchResults();
    bool isFriend(const QString &userId) const;
    QCoro::Task<> _search();
    QList<ContactModel> conversationFallback(const QString &query) const;
    QCoro::Task<> _startChat(QString userId, QString title);
    QCoro::Task<std::optional<QString>> _openChatFromContact(QString userId);
    QCoro::Task<> scan();
    void showNotice(const QString &text);
    void onRowClicked(const QModelIndex &index);
    void onPartClicked(const QModelIndex &index, const QString &part);

    // ---- Requests and friend actions (contacts_tab_actions.cpp) ----
    QCoro::Task<> _requestFriend();
    QCoro::Task<> _doRequestFriend(QString query, QString message);
    QCoro::Task<> _addFriend(QString userId, QString name);
    QCoro::Task<> openNewFriends();
    QCoro::Task<> openFriendMenu(FriendModel friendModel);
    QCoro::Task<> _setRemarkAndTags(FriendModel friendModel);
    QCoro::Task<> _toggleStar(FriendModel friendModel);
    QCoro::Task<> _doSetFriendNote(FriendModel friendModel, std::optional<QString> remark,
        std::optional<QStringList> tags, std::optional<bool> isStarred);
    QCoro::Task<> _setGroup(FriendModel friendModel);
    QCoro::Task<> _doSetGroup(FriendModel friendModel, QString name);
    QCoro::Task<> _deleteFriend(FriendModel friendModel);
    // Oneself and existing friends are refused before any request, with a notice.
    bool refusedLocally(const QString &userId);
    // Replaces the friend with this friendship id; false when it is no longer in the list.
    bool replaceFriend(const FriendModel &changed);

    ScreenContext m_context;
    SearchField *m_searchField;
    QWidget *m_results;
    QVBoxLayout *m_resultsLayout;
    QPushButton *m_addButton;
    QPushButton *m_scanButton;
    NewRequestsEntry *m_requestsEntry;
    QStackedWidget *m_listStack;
    QWidget *m_emptyState;
    QWidget *m_listArea;
    PaintedListView *m_list;
    ContactListModel *m_model;
    ContactRowDelegate *m_delegate;
    LetterRail *m_rail;
    LetterBubble *m_bubble;
    QVariantAnimation *m_scroll;

    QList<ContactModel> m_searchResults;
    bool m_searching = false;
    QList<FriendModel> m_friends;
    QList<PendingFriendModel> m_pendingRequests;
    bool m_loaded = false;
    bool m_loadRunning = false;
    int m_friendsVersion = 0;
    // Letter to the key of the row its first friend is in.
    QHash<QString, QString> m_letterKeys;
    std::optional<QString> m_bubbleLetter;
    std::unique_ptr<ClockTimer> m_bubbleTimer;
    // Display name to index letter: the converter is not cheap and a list is grouped often.
    QHash<QString, QString> m_initials;
    RequestGeneration m_loadGeneration;
    RequestGeneration m_searchGeneration;
};

} // namespace veyra
