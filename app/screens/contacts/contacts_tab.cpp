/*
 * Builds the contacts tab: a search field with result rows, add and scan buttons, the new-requests
 * entry, and the grouped friend list with a letter rail and bubble laid over it. The _loadFriends
 * coroutine fetches friends and pending requests. It starts after construction, on each showing
 * until one load completes, and whenever the conversation store's friends version changes. After
 * each await a StillShown check decides whether the results are still used. showFriends rebuilds
 * the rows, the rail letters and the letter-to-key map that _jumpToLetter scrolls to. It also
 * refreshes search rows, whose action depends on friendship.
 */
#include "screens/contacts/contacts_tab.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/contacts/contact_list_model.h"
#include "screens/contacts/contacts_metrics.h"
#include "screens/contacts/letter_bubble.h"
#include "screens/contacts/letter_rail.h"
#include "screens/contacts/new_requests_entry.h"
#include "screens/contacts/pinyin_initial.h"
#include "screens/contacts/search_result_row.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/search_field.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace veyra {

namespace {

// A themed horizontal rule, with no parent until the caller's layout takes it.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    VeyTheme::setRole(line, VeyRole::Divider);
    return line;
}

// One malformed entry is left out and reported; the others are shown.
template<typename Record> QList<Record> decodeList(const Json &data, const char *what)
{
    if (!data.is_array())
        throw DecodeError(QString::fromLatin1(what), QStringLiteral("list"));
    QList<Record> records;
    records.reserve(qsizetype(data.size()));
    for (const Json &element : data) {
        try {
            records.append(Record::fromJson(element));
        } catch (const DecodeError &error) {
            reportError(QStringLiteral("ContactsTab.decodeList"), error);
        }
    }
    return records;
}

// The other member of a private chat: the peer the list names, else the half of "a:b" that is
// not the signed-in user.
QString peerOf(const ConversationModel &conversation, const QString &ownId)
{
    if (conversation.peerUserId && !conversation.peerUserId->isEmpty())
        return *conversation.peerUserId;
    const QStringList members = conversation.chatId.split(QLatin1Char(':'));
    if (members.size() != 2 || ownId.isEmpty())
        return {};
    if (members[0] == ownId)
        return members[1];
    if (members[1] == ownId)
        return members[0];
    return {};
}

} // namespace

// Returns the id of the first array object whose id or login_id equals the query and whose id is
// non-empty; e.g. [{"id":"7","login_id":"bob"}] with "bob" gives "7". A missing field never
// matches; a non-array gives none.
std::optional<QString> resolveFriendUserId(const Json &results, const QString &query)
{
    if (!results.is_array())
        return std::nullopt;
    for (const Json &element : results) {
        if (!element.is_object())
            continue;
        const std::optional<QString> id = json::lenientString(element, "id");
        const std::optional<QString> loginId = json::lenientString(element, "login_id");
        if ((id == query || loginId == query) && id && !id->isEmpty())
            return id;
    }
    return std::nullopt;
}

// m_list, m_rail and m_bubble are children of m_listArea with no layout, so placeOverlays sets
// their geometry by hand.
ContactsTab::ContactsTab(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_searchField(new SearchField)
    , m_results(new QWidget)
    , m_resultsLayout(new QVBoxLayout(m_results))
    , m_addButton(new QPushButton)
    , m_scanButton(new QPushButton)
    , m_requestsEntry(new NewRequestsEntry)
    , m_listStack(new QStackedWidget)
    , m_emptyState(new EmptyState(KitIcon::People, QString()))
    , m_listArea(new QWidget)
    , m_list(new PaintedListView(m_listArea))
    , m_model(new ContactListModel(this))
    , m_delegate(new ContactRowDelegate(this))
    , m_rail(new LetterRail(m_listArea))
    , m_bubble(new LetterBubble(m_listArea))
    , m_scroll(new QVariantAnimation(this))
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("contactsTab"));
    VeyTheme::setRole(this, VeyRole::Page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buildSearch());
    auto *requestsBox = new QVBoxLayout;
    requestsBox->setContentsMargins(int(metrics.listPadding), int(metrics.compactGap / 2),
        int(metrics.listPadding), int(metrics.compactGap / 2));
    requestsBox->addWidget(m_requestsEntry);
    layout->addWidget(divider());
    layout->addLayout(requestsBox);
    layout->addWidget(divider());
    buildFriendList();
    layout->addWidget(m_listStack, 1);
    m_results->hide();
    connectActions();

    const ConversationStore &conversations = *m_context.store->conversations;
    // The version is read before connecting, so only a later change starts a reload.
    m_friendsVersion = conversations.friendsVersion();
    connect(&conversations, &ConversationStore::conversationsChanged, this,
        &ContactsTab::onConversationsChanged);

    // Runs once before any load, with no friends yet, to give the stack, rail and overlays a first
    // state.
    showFriends();
    LookFollower::follow(
        this, [this] { m_delegate->clearCache(); }, [this] { retranslate(); });
    // The first load follows the first frame, whether or not this pane is the one shown.
    QMetaObject::invokeMethod(this, &ContactsTab::startLoad, Qt::QueuedConnection);
}

// Only names, roles and layout are set here; texts and icons come from retranslate.
QLayout *ContactsTab::buildSearch()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    m_searchField->setObjectName(QStringLiteral("contactSearchField"));
    m_searchField->trailingButton()->setObjectName(QStringLiteral("contactSearchButton"));
    m_searchField->trailingButton()->setAutoRaise(true);
    m_results->setObjectName(QStringLiteral("searchResults"));
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
    m_addButton->setObjectName(QStringLiteral("addFriendButton"));
    VeyTheme::setRole(m_addButton, VeyRole::OutlinedButton);
    m_scanButton->setObjectName(QStringLiteral("scanButton"));
    VeyTheme::setRole(m_scanButton, VeyRole::OutlinedButton);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(metrics.compactGap));
    buttons->addWidget(m_addButton, 1);
    buttons->addWidget(m_scanButton);

    auto *top = new QVBoxLayout;
    top->setContentsMargins(int(metrics.listPadding), int(metrics.compactGap),
        int(metrics.listPadding), int(metrics.compactGap));
    top->setSpacing(int(metrics.compactGap));
    top->addWidget(m_searchField);
    // Result rows sit between the field and the buttons; showSearchResults shows the box only when
    // there are rows.
    top->addWidget(m_results);
    top->addLayout(buttons);
    return top;
}

void ContactsTab::buildFriendList()
{
    m_emptyState->setObjectName(QStringLiteral("noFriends"));
    m_listArea->setObjectName(QStringLiteral("friendListArea"));
    m_list->setObjectName(QStringLiteral("friendList"));
    m_list->setDelegate(m_delegate);
    m_list->setModel(m_model);
    m_delegate->watch(m_model);
    // Resizes of the list area reach eventFilter, which places the list and its overlays again.
    m_listArea->installEventFilter(this);
    // Raised above the list they share a parent with, so rail and bubble paint and take presses
    // over it.
    m_rail->raise();
    m_bubble->raise();
    m_scroll->setDuration(int(ContactsMetrics::standard().jumpScroll.count()));
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    // The animation drives the scroll bar value directly; _jumpToLetter sets its start and end.
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_list->verticalScrollBar()->setValue(value.toInt()); });
    // The list stands until a load says there are no friends; a failed load is no empty list.
    m_listStack->addWidget(m_listArea);
    m_listStack->addWidget(m_emptyState);
}

void ContactsTab::connectActions()
{
    connect(m_searchField, &SearchField::submitted, this,
        [this] { startDetached(_search(), QStringLiteral("ContactsTab._search")); });
    connect(m_searchField, &SearchField::trailingClicked, this,
        [this] { startDetached(_search(), QStringLiteral("ContactsTab._search")); });
    connect(m_addButton, &QPushButton::clicked, this,
        [this] { startDetached(_requestFriend(), QStringLiteral("ContactsTab._requestFriend")); });
    connect(m_scanButton, &QPushButton::clicked, this,
        [this] { startDetached(scan(), QStringLiteral("ContactsTab.scan")); });
    connect(m_requestsEntry, &NewRequestsEntry::clicked, this,
        [this] { startDetached(openNewFriends(), QStringLiteral("ContactsTab.openNewFriends")); });
    connect(m_list, &PaintedListView::rowClicked, this, &ContactsTab::onRowClicked);
    connect(m_list, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &part) { onPartClicked(index, part.id); });
    connect(m_rail, &LetterRail::picked, this, &ContactsTab::_jumpToLetter);
    // The range changes when the scroll bar appears or goes, and placeOverlays moves the rail
    // clear of it.
    connect(
        m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ContactsTab::placeOverlays);
}

ContactsTab::~ContactsTab() = default;

void ContactsTab::retranslate()
{
    m_searchField->setHint(L10n::tr(QStringLiteral("search_user")));
    m_searchField->setTrailingButton(L10n::tr(QStringLiteral("search_user")));
    m_searchField->trailingButton()->setIcon(kitIcon(KitIcon::Send, IconRole::Accent, this));
    m_searchField->trailingButton()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_addButton->setText(L10n::tr(QStringLiteral("add_friend")));
    m_addButton->setIcon(kitIcon(KitIcon::PersonAdd, IconRole::Accent, this));
    m_scanButton->setText(L10n::tr(QStringLiteral("scan")));
    m_scanButton->setIcon(kitIcon(KitIcon::Scanner, IconRole::Accent, this));
    static_cast<EmptyState *>(m_emptyState)->setText(L10n::tr(QStringLiteral("no_friends")));
}

void ContactsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The converter takes megabytes and a tenth of a second to build: it is built beside the first
    // load of the friends it groups, not for a tab the user may never open.
    preparePinyinConverter();
    // Until a load has come through, every showing tries again.
    if (!m_loaded && !m_loadRunning)
        startLoad();
}

bool ContactsTab::eventFilter(QObject *watched, QEvent *event)
{
    // The event is always passed on; nothing is filtered out.
    if (watched == m_listArea && event->type() == QEvent::Resize)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void ContactsTab::startLoad()
{
    startDetached(_loadFriends(), QStringLiteral("ContactsTab._loadFriends"));
}

void ContactsTab::onConversationsChanged()
{
    // Other conversation changes leave the friends version alone and start no load.
    const int version = m_context.store->conversations->friendsVersion();
    if (version == m_friendsVersion)
        return;
    m_friendsVersion = version;
    startLoad();
}

QCoro::Task<> ContactsTab::_loadFriends()
{
    const QPointer<ContactsTab> self(this);
    // Tied to m_loadGeneration and tested after each await; when it fails, the results are
    // dropped.
    const StillShown shown(this, m_loadGeneration);
    const quint64 generation = m_loadGeneration.current();
    // A load that a newer one replaced leaves the running flag to the newer one, else showing the
    // pane would start yet another load beside it.
    const auto ended = [&self, generation] {
        if (self && self->m_loadGeneration.current() == generation)
            self->m_loadRunning = false;
    };
    ApiService *api = m_context.server->api;
    // Set before the first await, so showEvent starts no second load while this one waits.
    m_loadRunning = true;
    try {
        const ApiResponse friends = co_await api->listFriends();
        if (!shown) {
            ended();
            co_return;
        }
        if (!friends.isSuccess() || !friends.data) {
            m_loadRunning = false;
            showNotice(QStringLiteral("加载联系人失败，请检查网络后重试"));
            co_return;
        }
        // The list is shown before pending requests are fetched, so it appears even if that second
        // request fails.
        m_friends = decodeList<FriendModel>(*friends.data, "friends");
        showFriends();
        const ApiResponse pending = co_await api->pendingFriends();
        if (!shown) {
            ended();
            co_return;
        }
        // A failed pending fetch keeps the old count and still counts as a completed load.
        if (pending.isSuccess() && pending.data) {
            m_pendingRequests = decodeList<PendingFriendModel>(*pending.data, "pending");
            m_requestsEntry->setCount(int(m_pendingRequests.size()));
        }
        // Only a load that gets this far stops showEvent from retrying.
        m_loaded = true;
        m_loadRunning = false;
    } catch (...) {
        // Catches thrown API calls and a non-array friends result. m_loaded stays false, so the
        // next showing retries.
        reportError(QStringLiteral("ContactsTab._loadFriends"), std::current_exception());
        ended();
        if (shown)
            showNotice(QStringLiteral("加载联系人失败，请检查网络后重试"));
    }
}

// Caches pinyinInitialOf per display name across loads, so a reload computes initials only for new
// names.
QString ContactsTab::_initialOf(const QString &name)
{
    const auto known = m_initials.constFind(name);
    if (known != m_initials.cend())
        return *known;
    const QString initial = pinyinInitialOf(name);
    m_initials.insert(name, initial);
    return initial;
}

void ContactsTab::showFriends()
{
    const QList<ContactRow> rows
        = buildGroupedRows(m_friends, [this](const QString &name) { return _initialOf(name); });
    m_model->setRows(rows);
    m_letterKeys.clear();
    // Maps each rail letter to the key of the first friend row in its group; _jumpToLetter turns
    // it back into a row.
    for (const ContactRow &row : rows) {
        if (!row.railLetter.isEmpty())
            m_letterKeys.insert(row.railLetter, row.key);
    }
    m_rail->setLetters(railLetters(rows));
    m_listStack->setCurrentWidget(m_friends.isEmpty() ? m_emptyState : m_listArea);
    placeOverlays();
    // Search rows show "发消息" or the request button by whether their person is a friend.
    if (!m_searchResults.isEmpty())
        showSearchResults();
}

void ContactsTab::placeOverlays()
{
    // E.g. a 400×600 area, a 26×300 rail hint and a 12-pixel bar place the rail at x 362, y 150.
    // With no scroll range the bar counts as 0 wide. The bubble is centred.
    const QSize area = m_listArea->size();
    m_list->setGeometry(QRect(QPoint(0, 0), area));
    const QSize rail = m_rail->sizeHint();
    // The rail stands left of the scroll bar, which keeps its own presses.
    const QScrollBar *bar = m_list->verticalScrollBar();
    const int barWidth = bar->maximum() > 0 ? bar->sizeHint().width() : 0;
    m_rail->setGeometry(area.width() - barWidth - rail.width(), (area.height() - rail.height()) / 2,
        rail.width(), rail.height());
    m_bubble->move(
        (area.width() - m_bubble->width()) / 2, (area.height() - m_bubble->height()) / 2);
}

void ContactsTab::_jumpToLetter(const QString &letter)
{
    m_bubbleLetter = letter;
    m_bubble->setLetter(letter);
    m_rail->setHighlighted(letter);
    const QPointer<ContactsTab> self(this);
    // Each pick reassigns m_bubbleTimer. When the hold ends, the bubble letter and rail highlight
    // are cleared, unless the tab is already gone.
    m_bubbleTimer
        = m_context.program->clock->singleShot(ContactsMetrics::standard().bubbleHold, [self] {
              if (!self)
                  return;
              self->m_bubbleLetter.reset();
              self->m_bubble->setLetter(QString());
              self->m_rail->setHighlighted(QString());
          });

    // An unknown letter maps to an empty key; when no row is found, only the bubble and highlight
    // change.
    const int row = m_model->rowOf(m_letterKeys.value(letter));
    if (row < 0)
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    // Puts the group's first friend at the top: e.g. value 200 and row top 150 give 350, clamped
    // to the bar's range.
    const int target = std::clamp(bar->value() + m_list->visualRect(m_model->index(row)).top(),
        bar->minimum(), bar->maximum());
    // Stopping first lets a quick second pick start from wherever the bar is.
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void ContactsTab::onRowClicked(const QModelIndex &index)
{
    const ContactRow &row = m_model->rowAt(index.row());
    // Headers ignore clicks; a friend opens a chat titled with the display name.
    if (row.isHeader)
        return;
    startDetached(_startChat(row.friendModel.id, friendDisplayName(row.friendModel)),
        QStringLiteral("ContactsTab._startChat"));
}

void ContactsTab::onPartClicked(const QModelIndex &index, const QString &part)
{
    const ContactRow &row = m_model->rowAt(index.row());
    // Only the more button of a friend card opens the menu.
    if (row.isHeader || part != ContactRowDelegate::kMorePart)
        return;
    startDetached(openFriendMenu(row.friendModel), QStringLiteral("ContactsTab.openFriendMenu"));
}

void ContactsTab::setSearching(bool searching)
{
    m_searching = searching;
    m_searchField->setBusy(searching);
}

bool ContactsTab::isFriend(const QString &userId) const
{
    return std::any_of(m_friends.cbegin(), m_friends.cend(),
        [&userId](const FriendModel &friendModel) { return friendModel.id == userId; });
}

void ContactsTab::showSearchResults()
{
    // Old rows and their widgets are deleted before the rows are rebuilt from m_searchResults.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_searchResults.size(); ++i) {
        const ContactModel &contact = m_searchResults[i];
        // Friendship is read per rebuild and captured by the action, so showFriends rebuilds these
        // rows when friends change.
        const bool known = isFriend(contact.id);
        auto *row = new SearchResultRow(*m_context.media->pictures, contact, known);
        row->setObjectName(QStringLiteral("searchResult%1").arg(i));
        const QString name = SearchResultRow::nameOf(contact);
        connect(row, &SearchResultRow::actionClicked, this, [this, known, contact, name] {
            if (known)
                startDetached(
                    _startChat(contact.id, name), QStringLiteral("ContactsTab._startChat"));
            else
                startDetached(
                    _addFriend(contact.id, name), QStringLiteral("ContactsTab._addFriend"));
        });
        m_resultsLayout->addWidget(row);
    }
    m_results->setVisible(!m_searchResults.isEmpty());
}

QCoro::Task<> ContactsTab::_search()
{
    const QString query = m_searchField->text().trimmed();
    // A blank query does nothing: results and busy state stay as they were.
    if (query.isEmpty())
        co_return;
    const StillShown shown(this, m_searchGeneration);
    ApiService *api = m_context.server->api;
    setSearching(true);
    std::optional<ApiResponse> response;
    std::exception_ptr failure;
    try {
        // The exception is kept rather than handled here, so the code below runs for every
        // outcome.
        response = co_await api->searchUsers(query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown)
        co_return;
    std::optional<QList<ContactModel>> found;
    if (failure) {
        reportError(QStringLiteral("ContactsTab._search"), failure);
    } else if (response->isSuccess() && response->data) {
        try {
            found = decodeList<ContactModel>(*response->data, "users");
        } catch (...) {
            reportError(QStringLiteral("ContactsTab._search"), std::current_exception());
        }
    }
    // The conversation fallback is used after a thrown call, an unsuccessful or empty response, or
    // a decode error. A successful empty list shows no rows.
    m_searchResults = found ? *found : conversationFallback(query);
    setSearching(false);
    showSearchResults();
}

QList<ContactModel> ContactsTab::conversationFallback(const QString &query) const
{
    const std::optional<UserModel> &me = m_context.store->account->currentUser();
    const QString ownId = me ? me->id : QString();
    const QString lowered = query.toLower();
    QList<ContactModel> rows;
    for (const ConversationModel &conversation : m_context.store->conversations->list()) {
        // Private conversations only, with the query found in the title regardless of case; e.g.
        // "bo" matches "Bob".
        if (conversation.type != QLatin1String("private")
            || !conversation.title.toLower().contains(lowered))
            continue;
        // The row stands for the other person, so its request and its chat go to them.
        ContactModel row;
        // Empty when the chat id does not name the signed-in user as one of two members.
        row.id = peerOf(conversation, ownId);
        row.loginId = row.id;
        row.nickname = conversation.title;
        rows.append(row);
    }
    return rows;
}

QCoro::Task<std::optional<QString>> ContactsTab::_openChatFromContact(QString userId)
{
    ApiService *api = m_context.server->api;
    try {
        const ApiResponse response = co_await api->getOrCreatePrivateChat(userId);
        // Every failure gives none and thrown calls are reported, not passed on, so _startChat
        // only tests for a chat id.
        if (!response.isSuccess() || !response.data || !response.data->is_object())
            co_return std::nullopt;
        co_return json::lenientString(*response.data, "chat_id");
    } catch (...) {
        reportError(QStringLiteral("ContactsTab._openChatFromContact"), std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<> ContactsTab::_startChat(QString userId, QString title)
{
    const StillShown shown(this);
    const std::optional<QString> chatId = co_await _openChatFromContact(userId);
    // Nothing opens without a chat id or when the check fails after the await.
    if (!chatId || !shown)
        co_return;
    pushPage(m_context, Route::Chat,
        { { QStringLiteral("chatId"), *chatId }, { QStringLiteral("title"), title },
            { QStringLiteral("toUserId"), userId } });
}

QCoro::Task<> ContactsTab::scan()
{
    const StillShown shown(this);
    const QVariant result
        = co_await m_context.program->navigator->push(buildPage(m_context, Route::QrScan));
    // Only a true result from the scan page reloads, awaited here rather than started through
    // startLoad.
    if (shown && result.toBool())
        co_await _loadFriends();
}

void ContactsTab::showNotice(const QString &text)
{
    // When NoticeHost::of finds no host, the text is not shown.
    if (NoticeHost *host = NoticeHost::of(this))
        host->showNotice(text);
}

} // namespace veyra
