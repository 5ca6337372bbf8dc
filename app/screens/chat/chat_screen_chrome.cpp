// The chat screen's bars, the non-friend banner, the announcement strip, the ground under the
// messages and the places laid over them.
#include "l10n.h"
#include "screens/chat/actions/chat_selection_bar.h"
#include "screens/chat/bubbles/message_bubble_delegate.h"
#include "screens/chat/chat_announcement_strip.h"
#include "screens/chat/chat_friend_banner.h"
#include "screens/chat/chat_fullscreen_bar.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/routes.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

const QColor kActiveGreen(0x6B, 0x8F, 0x7E);

} // namespace

// Creates the selection bar, the fullscreen bar, the friend banner and the announcement strip, and
// adds the app bar actions and the floating exit button. It casts layout() to QVBoxLayout without
// a check and uses m_appBar, m_list, m_delegate and m_chat, so all of these must exist first.
// Until this has run, m_selectionBar and m_exitFullscreen are null, and updateChrome and
// placeOverlays return at once.
void ChatScreen::buildChrome()
{
    m_selectionBar = new ChatSelectionBar;
    m_fullscreenBar = new ChatFullscreenBar;
    m_friendBanner = new ChatFriendBanner;
    m_announcementStrip = new ChatAnnouncementStrip;
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The three widgets go right under the app bar in order. With the app bar at index 0, the
    // selection bar lands at 1, the fullscreen bar at 2 and the strip at 3. If the app bar were
    // not in the column, indexOf would return -1 and they would go to the top.
    const int afterBar = column->indexOf(m_appBar) + 1;
    column->insertWidget(afterBar, m_selectionBar);
    column->insertWidget(afterBar + 1, m_fullscreenBar);
    column->insertWidget(afterBar + 2, m_announcementStrip);
    m_appBar->setBottom(m_friendBanner);
    m_appBar->setLogo(QIcon(QStringLiteral(":/assets/images/logo_new.png")));

    m_fullscreenAction = m_appBar->addAction(KitIcon::FullScreen,
        L10n::tr(QStringLiteral("fullscreen")), QStringLiteral("chatFullscreenAction"));
    m_muteAction = m_appBar->addAction(
        KitIcon::Bell, L10n::tr(QStringLiteral("mute_chat")), QStringLiteral("chatMuteAction"));
    m_moreAction = m_appBar->addAction(
        KitIcon::MoreVertical, QStringLiteral("会话信息"), QStringLiteral("chatMoreAction"));

    // The exit button is a child of the screen but is not put in the layout, so it floats over the
    // list. placeOverlays positions it, and updateChrome shows it and raises it.
    m_exitFullscreen = new QToolButton(this);
    m_exitFullscreen->setObjectName(QStringLiteral("chatExitFullscreen"));
    m_exitFullscreen->setCursor(Qt::PointingHandCursor);
    m_exitFullscreen->setFixedSize(40, 40);
    m_exitFullscreen->setIconSize(QSize(20, 20));
    m_exitFullscreen->setIcon(kitIcon(KitIcon::ExitFullScreen, Qt::white));
    m_exitFullscreen->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 20px; background: rgba(107, 143, "
        "126, 220); }"));

    // The list asks for the whole viewport rect and the part to repaint. The whole rect is painted
    // but clipped to the part, so the image stays centered on the viewport. The cache key also
    // depends only on the whole size, so repainting a strip does not decode the image again. save
    // and restore keep the clip from leaking into later painting.
    m_list->setGroundPainter([this](QPainter &painter, const QRect &whole, const QRect &part) {
        painter.save();
        painter.setClipRect(part);
        paintGround(painter, whole);
        painter.restore();
    });

    connect(
        m_fullscreenAction, &QToolButton::clicked, this, [this] { setFullscreen(!m_fullscreen); });
    // The connection's context is the chat object, so the mute toggle is tied to that object's
    // lifetime. The toggle itself runs as a detached task.
    connect(m_muteAction, &QToolButton::clicked, m_chat,
        [this] { startDetached(m_chat->toggleMute(), QStringLiteral("ChatScreen._toggleMute")); });
    connect(m_moreAction, &QToolButton::clicked, this,
        [this] { startDetached(_openChatInfo(), QStringLiteral("ChatScreen._openChatInfo")); });
    connect(
        m_fullscreenBar, &ChatFullscreenBar::exitRequested, this, [this] { setFullscreen(false); });
    connect(m_fullscreenBar, &ChatFullscreenBar::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    connect(m_exitFullscreen, &QToolButton::clicked, this, [this] { setFullscreen(false); });
    connect(m_selectionBar, &ChatSelectionBar::closeRequested, m_chat,
        [this] { m_chat->setSelecting(false); });
    connect(m_selectionBar, &ChatSelectionBar::forwardRequested, this,
        &ChatScreen::forwardSelectedRequested);
    connect(m_selectionBar, &ChatSelectionBar::mergeForwardRequested, this,
        &ChatScreen::mergeForwardSelectedRequested);
    // The profile only opens when the peer exists and has an id. Otherwise the press does nothing.
    connect(m_friendBanner, &ChatFriendBanner::pressed, this, [this] {
        const std::optional<Json> &peer = m_chat->peer();
        if (const auto id = peer ? json::lenientString(*peer, "id") : std::nullopt)
            pushPage(m_context, Route::UserProfile, { { QStringLiteral("userId"), *id } });
    });
    connect(m_announcementStrip, &ChatAnnouncementStrip::toggled, this, [this] {
        m_announcementExpanded = !m_announcementExpanded;
        updateChrome();
    });
    // When the media loader reports a change, the history model touches that message so its row is
    // refreshed.
    connect(&m_delegate->media(), &MediaBubbleLoader::changed, &m_chat->history(),
        &ChatHistoryModel::touchMessage);
    setFocusPolicy(Qt::StrongFocus);
}

// Derives every bar from m_fullscreen and the chat's state. In fullscreen only the fullscreen bar
// and the exit button show. While selecting, the selection bar replaces the app bar. Otherwise the
// app bar shows. The composer area is hidden in both fullscreen and selection mode.
void ChatScreen::updateChrome()
{
    if (!m_selectionBar)
        return;
    Navigator *navigator = Navigator::of(this);
    // canPop alone is not enough, since the stack can hold several pages while this screen's page
    // is the first one. With pages [list, chat] the index is 1 and the leading item is Back. With
    // the chat as the first page it is the logo.
    const bool canGoBack = navigator && navigator->canPop() && navigator->pageOf(this) != nullptr
        && navigator->pages().indexOf(navigator->pageOf(this)) > 0;
    m_appBar->setLeading(canGoBack ? AppBar::Leading::Back : AppBar::Leading::Logo);
    const bool selecting = m_chat->isSelecting();
    m_appBar->setVisible(!m_fullscreen && !selecting);
    m_selectionBar->setVisible(!m_fullscreen && selecting);
    m_selectionBar->setCount(int(m_chat->selectedIds().size()));
    m_fullscreenBar->setVisible(m_fullscreen);
    m_fullscreenBar->setTitle(m_chat->title());
    m_fullscreenBar->setCanGoBack(canGoBack);
    m_exitFullscreen->setVisible(m_fullscreen);
    // The button is raised on every update so it stays above the list and the bars inserted around
    // it.
    m_exitFullscreen->raise();

    const bool muted = m_chat->isMuted();
    m_muteAction->setIcon(kitIcon(muted ? KitIcon::BellOff : KitIcon::Bell,
        iconColor(muted ? IconRole::Caution : IconRole::Muted, this)));
    m_muteAction->setToolTip(
        L10n::tr(muted ? QStringLiteral("unmute_chat") : QStringLiteral("mute_chat")));
    m_moreAction->setToolTip(
        m_chat->isGroupChat() ? L10n::tr(QStringLiteral("n043")) : QStringLiteral("会话信息"));
    m_fullscreenAction->setToolTip(L10n::tr(QStringLiteral("fullscreen")));

    const std::optional<Json> &peer = m_chat->peer();
    // The banner reacts to presses only when the peer has an id, which is the same condition the
    // press handler checks.
    m_friendBanner->setVisible(m_chat->peerIsStranger());
    m_friendBanner->setReacts(peer && json::lenientString(*peer, "id").has_value());
    const ChatSurfaceColors colors
        = ChatSurfaceColors::resolve(KitLook::at(this).theme->brightness, m_backdrop);
    m_friendBanner->setColors(colors.field, colors.textMuted);
    m_fullscreenBar->setColors(colors.panel, colors.border);
    // The list's scroll bar lies on the backdrop, which may be lighter or darker than the page.
    VeyTheme::setScrollThumb(m_list->verticalScrollBar(), colors.textMuted,
        m_backdrop.colorFor(KitLook::at(this).theme->brightness));

    const std::optional<QString> &announcement = m_chat->announcement();
    // A missing or empty announcement hides the strip. value_or gives a hidden strip an empty
    // text.
    m_announcementStrip->setVisible(announcement && !announcement->isEmpty());
    m_announcementStrip->setText(announcement.value_or(QString()));
    m_announcementStrip->setExpanded(m_announcementExpanded);

    m_composerArea->setVisible(!m_fullscreen && !selecting);
    placeOverlays();
    // The viewport is repainted because the ground and the scroll thumb depend on the colors just
    // resolved.
    m_list->viewport()->update();
}

void ChatScreen::setFullscreen(bool fullscreen)
{
    m_fullscreen = fullscreen;
    refresh();
}

// The delegate's context is copied and compared first. An unchanged state returns without
// repainting. A changed one touches every history row, since any voice bubble may show the player.
void ChatScreen::setVoicePlayState(const VoicePlayState &state)
{
    ChatRowContext context = m_delegate->context();
    if (context.voice == state)
        return;
    context.voice = state;
    m_delegate->setContext(std::move(context));
    m_chat->history().touchAll();
}

// The button sits 16 px from the right edge and 24 px from the bottom. On an 800x600 screen a
// 40x40 button moves to (744, 536). Before buildChrome the button is null and nothing moves.
void ChatScreen::placeOverlays()
{
    if (!m_exitFullscreen)
        return;
    m_exitFullscreen->move(
        width() - 16 - m_exitFullscreen->width(), height() - 24 - m_exitFullscreen->height());
}

void ChatScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Focus is taken so Escape reaches keyPressEvent. The chrome is updated again because the Back or
// logo choice depends on the navigator stack at the time of showing.
void ChatScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus();
    updateChrome();
}

void ChatScreen::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape counts. Escape with a modifier, and every other key, go to the base
    // class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        _handleBackShortcut();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Steps are checked in order: a hidden screen does nothing, fullscreen is left on its own without
// popping, and only then is a page that is not the first one popped.
void ChatScreen::_handleBackShortcut()
{
    if (!isShown())
        return;
    if (m_fullscreen) {
        setFullscreen(false);
        return;
    }
    // Multi-select mode is left only by its own close icon.
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->pages().indexOf(navigator->pageOf(this)) > 0)
        navigator->pop();
}

// The guard is taken before the info page is pushed. After the push's wait, the chat is reloaded
// only if this screen still shows the same chat. A group sends its title as name. A private chat
// sends title and the peer's user id, or an empty string if that id is unknown.
QCoro::Task<> ChatScreen::_openChatInfo()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const OpenChatGuard shown(m_chat);
    const bool group = m_chat->isGroupChat();
    QVariantMap arguments { { QStringLiteral("chatId"), m_chat->chatId() } };
    if (group) {
        arguments.insert(QStringLiteral("name"), m_chat->title());
    } else {
        arguments.insert(QStringLiteral("title"), m_chat->title());
        arguments.insert(
            QStringLiteral("peerUserId"), m_chat->_getPeerUserId().value_or(QString()));
    }
    QWidget *page = buildPage(m_context, group ? Route::GroupInfo : Route::PrivateInfo, arguments);
    co_await navigator->push(page);
    if (!shown)
        co_return;
    co_await m_chat->reloadAfterInfo(group);
}

// The backdrop color is always filled. An image is drawn over it and then the veil color. The
// decoded image is cached by path and viewport size in the mutable m_groundImage and m_groundKey,
// so it is decoded again only when one of these changes.
void ChatScreen::paintGround(QPainter &painter, const QRect &rect) const
{
    const KitLook look = KitLook::at(this);
    painter.fillRect(rect, m_backdrop.colorFor(look.theme->brightness));
    if (!m_backdrop.isImage())
        return;
    const QString key = QStringLiteral("%1|%2x%3")
                            .arg(*m_backdrop.imagePath)
                            .arg(rect.width())
                            .arg(rect.height());
    if (key != m_groundKey) {
        m_groundKey = key;
        QImageReader reader(*m_backdrop.imagePath);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        const qreal ratio = devicePixelRatioF();
        // The image is scaled in device pixels to cover the rect. Take a 2000x1000 image, a
        // 400x600 rect at ratio 2: the target is 800x1200, and expanding gives 2400x1200. That is
        // shown as 1200x600 and centered at x = 200 - 600 = -400, and the clip crops the overflow.
        // If the size is unknown, the image is read at its natural size.
        if (full.isValid())
            reader.setScaledSize(full.scaled(rect.size() * ratio, Qt::KeepAspectRatioByExpanding));
        // A failed read leaves a null image, and the key stays set. Only the color and the veil
        // are painted until the path or size changes.
        m_groundImage = reader.read();
    }
    if (!m_groundImage.isNull()) {
        const QSizeF shown = QSizeF(m_groundImage.size()) / devicePixelRatioF();
        const QRectF target(rect.center().x() - shown.width() / 2,
            rect.center().y() - shown.height() / 2, shown.width(), shown.height());
        painter.drawImage(target, m_groundImage);
    }
    painter.fillRect(
        rect, ChatSurfaceColors::resolve(look.theme->brightness, m_backdrop).imageVeil);
}

} // namespace veyra
