/*
 * Assembles the main screen: a title bar with logo, name and search, an optional device status
 * strip, and a body with a sidebar beside a stack of panes. Both the sidebar and the panes are
 * built from the kPanes table in the same order. Sidebar clicks and tab deep links go through
 * _switchTab, which stores the tab and calls redraw. redraw recomputes the chats, contacts and me
 * badges from the stores, then selects the matching item and pane together. The screen registers
 * itself as the deep-link handler and routes each target to a chat, page, tab or consult opener.
 */
#include "screens/main/main_screen.h"

#include "desktop/deep_link_service.h"
#include "models/privileged_users.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "providers/message_center_unread.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/devices/device_status_bar.h"
#include "screens/groups/groups_tab.h"
#include "screens/main/chats_tab.h"
#include "screens/main/main_metrics.h"
#include "screens/main/sidebar_item.h"
#include "screens/moments/moments_screen.h"
#include "screens/profile/profile_tab.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/app_logo.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/search_field.h"
#include "widgets/still_shown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <variant>

namespace veyra {

namespace {

using PaneFactory = QWidget *(*)(const ScreenContext &, QWidget *);

// Constructs the pane type with the screen context, so every kPanes entry shares one factory
// signature.
template<typename Pane> QWidget *pane(const ScreenContext &context, QWidget *parent)
{
    return new Pane(context, parent);
}

// A contact card: a rounded card with a head and two lines of text.
void paintContactCard(QPainter &painter, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are placed on a 24-unit grid scaled to the box. For a 24-pixel box the unit is 1, and
    // the card is 19 by 15 and inset 2.5 from the left.
    const double unit = box.width() / 24;
    painter.setPen(QPen(color, 1.8 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF card
        = QRectF(box.left() + 2.5 * unit, box.top() + 4.5 * unit, 19 * unit, 15 * unit);
    painter.drawRoundedRect(card, 2.5 * unit, 2.5 * unit);
    painter.drawEllipse(
        QPointF(card.left() + 5.5 * unit, card.top() + 6 * unit), 2.2 * unit, 2.2 * unit);
    // Angles are in sixteenths of a degree, so 180 * 16 draws the upper half of the ellipse below
    // the head.
    painter.drawArc(
        QRectF(card.left() + 2 * unit, card.top() + 9.2 * unit, 7 * unit, 6 * unit), 0, 180 * 16);
    painter.drawLine(QPointF(card.left() + 11 * unit, card.top() + 5.5 * unit),
        QPointF(card.right() - 2.5 * unit, card.top() + 5.5 * unit));
    painter.drawLine(QPointF(card.left() + 11 * unit, card.top() + 9.5 * unit),
        QPointF(card.right() - 4.5 * unit, card.top() + 9.5 * unit));
    painter.restore();
}

struct PaneEntry
{
    // This must equal the entry's position in kPanes, because buildPane, redraw and the pane stack
    // all use it as an array or stack position.
    int index;
    const char *label; // also the pane's title
    SidebarItem::IconPainter (*icon)();
    const char *objectName;
    PaneFactory build;
};

// The panes in sidebar order. A pane built later replaces its placeholder here.
const PaneEntry kPanes[] = {
    { MainScreen::Chats, "消息", [] { return SidebarItem::kitPainter(KitIcon::ChatBubble); },
        "navChats", pane<ChatsTab> },
    { MainScreen::Contacts, "联系人", [] { return SidebarItem::IconPainter(paintContactCard); },
        "navContacts", pane<ContactsTab> },
    { MainScreen::Moments, "Floatly", [] { return SidebarItem::kitPainter(KitIcon::Book); },
        "navMoments", pane<MomentsScreen> },
    { MainScreen::Groups, "群聊", [] { return SidebarItem::kitPainter(KitIcon::People); },
        "navGroups", pane<GroupsTab> },
    { MainScreen::Me, "我", [] { return SidebarItem::kitPainter(KitIcon::Person); }, "navMe",
        pane<ProfileTab> },
};

const PaneFactory kStatusStrip = pane<DeviceStatusBar>;

// The screen whose handler the deep-link service holds: a screen going away detaches only its
// own, never that of a newer screen.
QPointer<MainScreen> s_linkHandler;

// A thin rule under a bar, in the theme's line colour.
class Rule : public QWidget
{
public:
    explicit Rule(Qt::Orientation orientation, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // A horizontal rule is one pixel tall and takes any width. A vertical rule is the reverse.
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is read at paint time, so each repaint uses the look in effect then.
        QPainter(this).fillRect(rect(), KitLook::at(this).palette().line);
    }
};

} // namespace

MainScreen::MainScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("mainScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    // Without preferences, the privileged login list stays empty.
    if (m_context.program->preferences)
        m_privilegedLoginIds = PrivilegedUsers::loginIds(*m_context.program->preferences);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildDesktopTitleBar());
    layout->addWidget(new Rule(Qt::Horizontal));
    // The strip goes into the layout only when the factory returns a widget.
    if (QWidget *strip = kStatusStrip(m_context, this)) {
        strip->setObjectName(QStringLiteral("deviceStatusStrip"));
        layout->addWidget(strip);
    }
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(_buildDesktopSidebar());
    body->addWidget(new Rule(Qt::Vertical));
    m_panes = new QStackedWidget;
    m_panes->setObjectName(QStringLiteral("mainPanes"));
    // Panes are added in kPanes order, so each pane's stack index equals its entry index.
    for (const PaneEntry &entry : kPanes)
        m_panes->addWidget(buildPane(entry.index));
    body->addWidget(m_panes, 1);
    layout->addLayout(body, 1);

    // The badges depend on the conversation list and the signed-in account, so a change in either
    // recomputes them.
    connect(m_context.store->conversations, &ConversationStore::conversationsChanged, this,
        &MainScreen::redraw);
    connect(m_context.store->account, &AccountState::accountChanged, this, &MainScreen::redraw);
    followLook(this, &MainScreen::applyLook);
    // The first redraw sets the badges and shows the selected tab before any store signal arrives.
    redraw();

    // Recorded before attaching, so that the destructor can tell whether the deep-link service
    // holds this screen's handler.
    s_linkHandler = this;
    if (m_context.system->deepLinks) {
        // The QPointer guard turns a link delivered after this screen is destroyed into a no-op.
        m_context.system->deepLinks->attach([self = QPointer(this)](const DeepLinkTarget &target) {
            if (self)
                self->_handleDeepLink(target);
        });
    }
}

MainScreen::~MainScreen()
{
    // Detaches only when this screen is the recorded handler or none is recorded. Destroying an
    // older screen therefore leaves a newer screen's handler attached.
    if ((s_linkHandler == this || !s_linkHandler) && m_context.system->deepLinks)
        m_context.system->deepLinks->detach();
}

QWidget *MainScreen::_buildDesktopTitleBar()
{
    const MainMetrics &m = MainMetrics::standard();
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("mainTitleBar"));
    VeyTheme::setRole(bar, VeyRole::AppBar);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(int(m.titleBarHeight));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(int(m.navPadding), 0, int(m.navPadding), 0);
    layout->setSpacing(int(m.titleGap));
    layout->addWidget(new AppLogo(int(m.titleLogo)));
    m_name = new QLabel(QStringLiteral("Veyra"));
    m_name->setObjectName(QStringLiteral("mainTitleName"));
    layout->addWidget(m_name);
    layout->addStretch(1);
    m_search = new SearchField(QStringLiteral("搜索消息…"));
    m_search->setObjectName(QStringLiteral("mainSearch"));
    m_search->setFixedSize(int(m.searchWidth), int(m.searchHeight));
    layout->addWidget(m_search);
    // Submitting only opens the global search page. The field's text is not passed along.
    connect(m_search, &SearchField::submitted, this,
        [this] { pushPage(m_context, Route::GlobalSearch); });
    return bar;
}

QWidget *MainScreen::_buildDesktopSidebar()
{
    const MainMetrics &m = MainMetrics::standard();
    auto *sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("mainSidebar"));
    sidebar->setFixedWidth(int(m.sidebarWidth));
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, int(m.sidebarGap), 0, int(m.sidebarGap));
    layout->setSpacing(0);
    for (const PaneEntry &entry : kPanes) {
        auto *item = new SidebarItem(QString::fromUtf8(entry.label), entry.icon());
        item->setObjectName(QString::fromLatin1(entry.objectName));
        connect(
            item, &SidebarItem::clicked, this, [this, index = entry.index] { _switchTab(index); });
        // "Me" sits at the bottom, apart from the others.
        if (entry.index == Me)
            layout->addStretch(1);
        layout->addWidget(item);
        // m_navItems follows kPanes order, which redraw relies on when it indexes it by Chats,
        // Contacts and Me.
        m_navItems.append(item);
    }
    return sidebar;
}

QWidget *MainScreen::buildPane(int index)
{
    // index is used directly as an array position, so it must be within kPanes.
    const PaneEntry &entry = kPanes[index];
    const MainMetrics &m = MainMetrics::standard();
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("pane%1").arg(index));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new QLabel(QString::fromUtf8(entry.label));
    title->setObjectName(QStringLiteral("paneTitle"));
    title->setFixedHeight(int(m.paneHeaderHeight));
    title->setContentsMargins(int(m.navPadding), 0, int(m.navPadding), 0);
    m_paneTitles.append(title);
    layout->addWidget(title);
    layout->addWidget(new Rule(Qt::Horizontal));
    // The view becomes the third layout item, after the title and the rule, which pane() relies
    // on.
    QWidget *view = entry.build(m_context, pane);
    layout->addWidget(view, 1);
    return pane;
}

QWidget *MainScreen::pane(int index) const
{
    QWidget *page = m_panes->widget(index);
    // Item 2 is the view from the entry's factory, placed below the title and rule that buildPane
    // adds first.
    return page ? page->layout()->itemAt(2)->widget() : nullptr;
}

void MainScreen::applyLook()
{
    const MainMetrics &m = MainMetrics::standard();
    const KitLook look = KitLook::at(this);
    VeyTextStyle name = look.theme->textTheme.titleMedium;
    name.fontFamily = QStringLiteral("KaiTi");
    name.fontSize = m.titleNameSize;
    m_name->setFont(look.font(name, 600));
    VeyTextStyle title = look.theme->textTheme.titleMedium;
    title.fontSize = m.paneTitleSize;
    for (QLabel *label : std::as_const(m_paneTitles)) {
        label->setFont(look.font(title, 600));
        // Pane titles take the scaled header height. Sidebar items are fixed at their own size
        // hint so the layout neither stretches nor squeezes them.
        label->setFixedHeight(look.scaled(m.paneHeaderHeight));
    }
    for (SidebarItem *item : std::as_const(m_navItems))
        item->setFixedHeight(item->sizeHint().height());
}

void MainScreen::_switchTab(int index)
{
    // Indexes outside the tab range are ignored and leave the selection unchanged.
    if (index < 0 || index >= kTabCount)
        return;
    m_selectedTab = index;
    redraw();
}

void MainScreen::redraw()
{
    const ConversationStore &conversations = *m_context.store->conversations;
    qint64 totalUnread = 0;
    for (const ConversationModel &conversation : conversations.list())
        totalUnread += conversation.unread;
    // Run on every redraw, so a changed friend-request key is noticed whenever conversations or
    // the account change.
    _showFriendRequestPromptOnce();

    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    std::optional<QString> meBadge;
    if (PrivilegedUsers::isPrivileged(user, m_privilegedLoginIds)
        && m_context.store->messageCenterUnread) {
        // Only a privileged user's badge reads the message center, so only then is its store
        // made, with the requests its recounts make.
        if (MessageCenterUnread *unread = m_context.store->messageCenterUnread()) {
            // The flag makes the connection only once. Without it, each redraw would add another
            // connection and multiply later redraws.
            if (!m_followsMessageCenter) {
                m_followsMessageCenter = true;
                connect(unread, &MessageCenterUnread::changed, this, &MainScreen::redraw);
            }
            meBadge = unread->badgeText();
        }
    }
    const qsizetype pending = conversations.pendingFriendRequests().size();
    // Counts below 1 give no badge. For example, 0 unread clears the chats badge and 12 shows
    // "12".
    const auto count = [](qint64 n) {
        return n >= 1 ? std::optional<QString>(QString::number(n)) : std::nullopt;
    };
    m_navItems[Chats]->setBadge(count(totalUnread));
    m_navItems[Contacts]->setBadge(count(pending));
    m_navItems[Me]->setBadge(meBadge);
    // Exactly one item is marked selected, matching the pane the stack shows.
    for (int i = 0; i < m_navItems.size(); ++i)
        m_navItems[i]->setSelected(i == m_selectedTab);
    m_panes->setCurrentIndex(m_selectedTab);
}

void MainScreen::_showFriendRequestPromptOnce()
{
    const std::optional<QString> &key = m_context.store->conversations->lastFriendRequestKey();
    if (!key) {
        // Forgetting the key when none remains lets the same key prompt again if it comes back
        // later.
        m_lastPromptedFriendRequestKey.reset();
        return;
    }
    if (key == m_lastPromptedFriendRequestKey)
        return;
    m_lastPromptedFriendRequestKey = key;
    // Deferred to the next event-loop turn, and shown only if the screen is still placed by then.
    QTimer::singleShot(0, this, [this] {
        if (StillShown::isStillPlaced(this))
            showNotice(QStringLiteral("收到新的好友申请"));
    });
}

void MainScreen::showNotice(const QString &text)
{
    // Without a notice host for this screen, the text is not shown.
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->showNotice(text, NoticeOptions { std::chrono::seconds(4) });
}

void MainScreen::_handleDeepLink(const DeepLinkTarget &target)
{
    // Links that arrive while the screen is not placed are ignored.
    if (!StillShown::isStillPlaced(this))
        return;
    if (const auto *chat = std::get_if<ChatDeepLink>(&target)) {
        startDetached(_openChatById(chat->chatId), QStringLiteral("MainScreen.openChatById"));
    } else if (std::holds_alternative<MessageCenterDeepLink>(target)) {
        pushPage(m_context, Route::MessageCenter);
    } else if (const auto *tab = std::get_if<TabDeepLink>(&target)) {
        if (const std::optional<int> index = tabIndexFor(tab->tab))
            _switchTab(*index);
    } else if (const auto *consult = std::get_if<ConsultDeepLink>(&target)) {
        _openConsult(consult->role, consult->consultId);
    }
}

QCoro::Task<> MainScreen::_openChatById(QString chatId)
{
    const StillShown shown(this);
    const QPointer<ConversationStore> conversations = m_context.store->conversations;
    // Only a chat missing from the current list triggers a refresh and one more search.
    std::optional<ConversationModel> found = findConversation(conversations->list(), chatId);
    if (!found) {
        co_await conversations->refreshConversations();
        // The screen or the store may be gone when the refresh returns, so both are checked before
        // the list is read again.
        if (!shown || !conversations)
            co_return;
        found = findConversation(conversations->list(), chatId);
    }
    if (!shown)
        co_return;
    // A chat that is still missing after the refresh gives a notice instead of a chat page.
    if (!found) {
        showNotice(QStringLiteral("会话不存在或已删除"));
        co_return;
    }
    pushPage(m_context, Route::Chat,
        { { QStringLiteral("chatId"), chatId },
            { QStringLiteral("title"), ChatOpenTarget::of(*found).displayTitle() } });
}

void MainScreen::_openConsult(const QString &role, const QString &id)
{
    // Opens the container page with a fixed product value and a start path built from the role and
    // id.
    pushPage(m_context, Route::HalvoContainer,
        { { QStringLiteral("product"), QStringLiteral("halvo") },
            { QStringLiteral("initialPath"), consultStationPath(role, id) } });
}

void MainScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A signed-in start is measured up to this line (scripts/bench).
    if (!m_painted) {
        m_painted = true;
        qCInfo(lcUi) << "main screen: first frame";
    }
}

} // namespace veyra
