#pragma once

#include "desktop/deep_link.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace veyra {

class SearchField;
class SidebarItem;

// The desktop home of a signed-in account: a title bar with the logo, the name and a search box,
// the device status strip, and a sidebar of five entries beside the pane of the selected one.
// All five panes live as long as the screen and keep their state while hidden. The screen
// carries the sidebar's badges, handles the activation links the deep-link service delivers
// while it lives, and announces each new friend request once.
class MainScreen : public QWidget
{
    Q_OBJECT

public:
    enum Tab
    {
        Chats,
        Contacts,
        Moments,
        Groups,
        Me,
    };
    static constexpr int kTabCount = 5;

    explicit MainScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~MainScreen() override;

    int selectedTab() const { return m_selectedTab; }
    void _switchTab(int index);
    QWidget *pane(int index) const;
    SidebarItem *navItem(int index) const { return m_navItems.value(index); }
    SearchField *searchField() const { return m_search; }

    void _handleDeepLink(const DeepLinkTarget &target);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_buildDesktopTitleBar();
    QWidget *_buildDesktopSidebar();
    QWidget *buildPane(int index);
    void redraw();
    void _showFriendRequestPromptOnce();
    void showNotice(const QString &text);
    QCoro::Task<> _openChatById(QString chatId);
    void _openConsult(const QString &role, const QString &id);
    void applyLook();

    ScreenContext m_context;
    QStringList m_privilegedLoginIds;
    int m_selectedTab = Chats;
    std::optional<QString> m_lastPromptedFriendRequestKey;
    QLabel *m_name = nullptr;
    SearchField *m_search = nullptr;
    QList<SidebarItem *> m_navItems;
    QList<QLabel *> m_paneTitles;
    QStackedWidget *m_panes = nullptr;
    bool m_followsMessageCenter = false;
    bool m_painted = false;
};

} // namespace veyra
