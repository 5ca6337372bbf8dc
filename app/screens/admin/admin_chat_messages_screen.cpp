/*
 * Builds a read-only view of one chat's messages. It has a strip with the chat id, and above the
 * list a stacked control that shows either a button or a spinner for older pages. A paged loader
 * prepends each older page. The loader asks for messages before the created_at of its first item,
 * reads the response's messages array into rows keyed by id, and the list draws them bottom-up.
 * Each loader change decides again whether the older control shows and which page it has, while
 * construction and the refresh button start a reset load.
 */
#include "screens/admin/admin_chat_messages_screen.h"

#include "screens/admin/admin_look.h"
#include "screens/admin/admin_paged_list.h"
#include "screens/admin/admin_paged_loader.h"
#include "screens/admin/admin_rules.h"
#include "screens/admin/admin_values.h"
#include "screens/page/page_frame.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

AdminChatMessagesScreen::AdminChatMessagesScreen(
    const ScreenContext &context, const QVariantMap &arguments, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_chatId(arguments.value(QStringLiteral("chatId")).toString())
    , m_chatName(arguments.value(QStringLiteral("chatName")).toString())
    , m_older(new QStackedWidget)
{
    setObjectName(QStringLiteral("adminChatMessagesScreen"));
    auto *frame
        = new PageFrame(this, m_chatName.isEmpty() ? QStringLiteral("聊天消息") : m_chatName);
    QToolButton *refresh = frame->bar()->addAction(
        KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton"));

    auto *strip = new QLabel(QStringLiteral("chat_id: ") + m_chatId);
    strip->setObjectName(QStringLiteral("chatIdStrip"));
    // PlainText keeps an id that holds markup from being rendered as rich text.
    strip->setTextFormat(Qt::PlainText);
    // Without auto fill, the Window colour set below would not be painted behind the strip.
    strip->setAutoFillBackground(true);
    const int padding = int(VeyKitMetrics::standard().compactGap);
    strip->setContentsMargins(padding, padding / 2, padding, padding / 2);
    LookFollower::follow(strip, [strip] {
        const KitLook look = KitLook::at(strip);
        strip->setFont(look.font(look.theme->textTheme.bodySmall));
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, AdminLook::tint(look.palette()));
        palette.setColor(QPalette::WindowText, AdminLook::muted(look.palette()));
        strip->setPalette(palette);
    });

    auto *olderButton = new QPushButton(QStringLiteral("加载更早的消息"));
    olderButton->setObjectName(QStringLiteral("loadOlderButton"));
    VeyTheme::setRole(olderButton, VeyRole::TextButton);
    auto *olderSpinner = new Spinner;
    olderSpinner->setObjectName(QStringLiteral("loadOlderSpinner"));
    olderSpinner->setDiameter(AdminLook::kSmallSpinner);
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(olderSpinner, 0, Qt::AlignCenter);
    // Index 0 is the button and index 1 the spinner box, and showOlderControl switches between
    // them by these indices.
    m_older->addWidget(olderButton);
    m_older->addWidget(spinnerBox);
    m_older->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    ApiService *api = m_context.server->api;
    // Copied so the fetch lambda carries its own chat id instead of reading the member.
    const QString chatId = m_chatId;
    m_loader = new AdminPagedLoader(
        this, kPageSize, AdminPagedLoader::Placement::Prepend,
        [this, api, chatId](bool reset) {
            // A reset load sends no before value. A later load sends the first item's created_at,
            // and when that text is empty it also sends none.
            std::optional<QString> before;
            if (!reset && !m_loader->items().isEmpty()) {
                const QString oldest = adminText(m_loader->items().first(), "created_at");
                if (!oldest.isEmpty())
                    before = oldest;
            }
            return api->adminGetChatMessages(chatId, before);
        },
        [](const Json &data) { return adminMapList(adminMap(data).value("messages", Json())); },
        [](const Json &message) { return adminText(message, "id"); });
    m_body = new AdminPagedList(
        m_loader, &adminMessageRow, QStringLiteral("暂无消息数据"), KitIcon::ChatBubble);
    // Older pages are asked for through the head control, not through a row inside the list.
    m_body->setMoreRowInList(false);
    m_body->setBottomUp(true);

    frame->addHead(strip);
    frame->addHead(m_older);
    frame->addContent(m_body);

    connect(refresh, &QToolButton::clicked, this, &AdminChatMessagesScreen::reload);
    connect(olderButton, &QPushButton::clicked, this, [this] {
        startDetached(m_loader->load(false), QStringLiteral("AdminChatMessagesScreen._load"));
    });
    connect(m_loader, &AdminPagedLoader::changed, this, &AdminChatMessagesScreen::showOlderControl);
    connect(m_loader, &AdminPagedLoader::noticeRequested, this, [this](const QString &text) {
        if (NoticeHost *notices = NoticeHost::of(this))
            notices->showNotice(text);
    });
    // Set once before the first load, so the control matches the loader's state from the start.
    showOlderControl();
    reload();
}

void AdminChatMessagesScreen::reload()
{
    startDetached(m_loader->load(true), QStringLiteral("AdminChatMessagesScreen._load"));
}

void AdminChatMessagesScreen::showOlderControl()
{
    // Hidden when the loader reports no more pages. During a more-load the spinner page covers the
    // button, so the button cannot be clicked again.
    m_older->setVisible(m_loader->hasMore());
    m_older->setCurrentIndex(m_loader->isLoadingMore() ? 1 : 0);
}

} // namespace veyra
