/*
 * Lists the server's chats in appended pages of 30, filtered by the trimmed search text, and opens
 * a chat's messages screen when its row is clicked. Refresh, submitting the search and clearing it
 * each start a reset load from offset zero. Each later page is added after the rows already shown.
 */
#include "screens/admin/admin_chats_screen.h"

#include "screens/admin/admin_outcome_view.h"
#include "screens/admin/admin_paged_list.h"
#include "screens/admin/admin_paged_loader.h"
#include "screens/admin/admin_rules.h"
#include "screens/admin/admin_values.h"
#include "screens/page/page_frame.h"
#include "screens/root/server_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/notice_host.h"
#include "widgets/search_field.h"

#include <QLineEdit>
#include <QToolButton>

namespace veyra {

AdminChatsScreen::AdminChatsScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_search(new SearchField(QStringLiteral("搜索聊天名称或 ID")))
{
    setObjectName(QStringLiteral("adminChatsScreen"));
    auto *frame = new PageFrame(this, QStringLiteral("聊天管理"));
    QToolButton *refresh = frame->bar()->addAction(
        KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton"));
    m_search->setObjectName(QStringLiteral("chatSearch"));
    m_search->setTrailingButton(QStringLiteral("清除"));
    m_search->trailingButton()->setObjectName(QStringLiteral("chatSearchClear"));

    ApiService *api = m_context.server->api;
    m_loader = new AdminPagedLoader(
        this, kPageSize, AdminPagedLoader::Placement::Append,
        [this, api](bool reset) {
            // The offset is the count of items already loaded: with 30 shown, the next request
            // starts at 30. The search text is read at every fetch, so a page loaded after an
            // unsubmitted edit uses the edited text.
            const int offset = reset ? 0 : int(m_loader->items().size());
            return api->adminGetChats(offset, m_search->text().trimmed());
        },
        [](const Json &data) { return adminMapList(data); });
    m_body = new AdminPagedList(
        m_loader, &adminChatRow, QStringLiteral("暂无聊天数据"), KitIcon::Forum);

    frame->addHead(adminFilterStrip({ m_search }));
    frame->addContent(m_body);

    connect(refresh, &QToolButton::clicked, this, &AdminChatsScreen::reload);
    connect(m_search, &SearchField::submitted, this, &AdminChatsScreen::reload);
    connect(m_search, &SearchField::trailingClicked, this, [this] {
        // The field is emptied before the reload, so the reset fetch asks with no search text.
        m_search->setText(QString());
        reload();
    });
    connect(m_body, &AdminPagedList::rowClicked, this, &AdminChatsScreen::openChat);
    connect(m_loader, &AdminPagedLoader::noticeRequested, this, [this](const QString &text) {
        if (NoticeHost *notices = NoticeHost::of(this))
            notices->showNotice(text);
    });
    reload();
}

void AdminChatsScreen::reload()
{
    startDetached(m_loader->load(true), QStringLiteral("AdminChatsScreen._load"));
}

void AdminChatsScreen::openChat(int index)
{
    // value() gives a default Json for an index out of range rather than failing.
    const Json chat = m_loader->items().value(index);
    const QString id = adminText(chat, "id");
    // A chat with no id text opens nothing, because the messages screen asks the server by that
    // id.
    if (id.isEmpty())
        return;
    // The name falls back to 未命名聊天, and the messages screen then shows it as its title.
    pushPage(m_context, Route::AdminChatMessages,
        { { QStringLiteral("chatId"), id },
            { QStringLiteral("chatName"),
                adminText(chat, "name", QStringLiteral("未命名聊天")) } });
}

} // namespace veyra
