/*
 * Shows one open chat: OpenChat holds its history, draft, selection and loading state, and the
 * screen draws that state in a stacked body of spinner, error view or bubble list, between an app
 * bar and a composer area, handing what the user does back to the chat. Presses on bubble parts
 * are routed by part id to links, profiles, retries, progress expansion or the signals that
 * ChatOpeners answers; a right-click on a sent message opens its actions. The chat's backdrop is
 * loaded asynchronously and sets the bubble colours, and refresh re-reads title, row context, body
 * page, typing line and chrome after each change.
 */
#include "screens/chat/chat_screen.h"

#include "chat_appearance/chat_appearance_store.h"
#include "l10n.h"
#include "models/message_model.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/chat/actions/forward_actions.h"
#include "screens/chat/actions/message_actions.h"
#include "screens/chat/bubbles/message_bubble_delegate.h"
#include "screens/chat/composer/composer.h"
#include "screens/chat/composer/reply_bar.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/typing_line.h"
#include "screens/chat/opening/chat_openers.h"
#include "screens/chat/voice/voice_notes.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/media_image_services.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Where the bubbles of the history get their pictures.
BubbleMedia bubbleMediaOf(const ScreenContext &context)
{
    // All three media services of the context are dereferenced here, so the context must carry
    // them.
    return BubbleMedia { *context.media->pictures, *context.media->images,
        *context.media->sentFiles };
}

} // namespace

ChatScreen::ChatScreen(const ScreenContext &context, const QVariantMap &arguments)
    : ChatScreen(context, OpenChatArgs::fromArguments(arguments), OpenChatServices::of(context))
{ }

ChatScreen::ChatScreen(const ScreenContext &context, OpenChatArgs args, OpenChatServices services)
    : m_context(context)
    , m_chat(new OpenChat(context, std::move(args), std::move(services), this))
    , m_appBar(new AppBar(QString(), AppBar::Leading::Back))
    , m_body(new QStackedWidget)
    , m_spinnerPage(new QWidget)
    , m_errorView(new EmptyState(KitIcon::Info, QString()))
    , m_list(new PaintedListView)
    , m_delegate(new MessageBubbleDelegate(*context.program->clock, bubbleMediaOf(context), this))
    , m_composerArea(new QWidget)
    , m_typingLine(new QLabel)
    , m_replyBar(new ReplyBar)
    , m_composer(new Composer)
    , m_input(m_composer->field())
    , m_actions(nullptr)
{
    // These checks are handed over before start() so that from its first load the chat can ask
    // whether the screen is shown, whether the reader is at the newest message and which row is
    // first visible.
    m_chat->setShownCheck([this] { return isShown(); });
    m_chat->setReaderAtNewestCheck([this] { return m_list->isAtBottom(); });
    m_chat->setReaderRowCheck([this] { return m_list->firstVisibleIndex().row(); });
    // Made once m_chat exists and before buildLayout, whose action handlers call into it.
    m_actions = new MessageActions(m_context, *m_chat, this);
    buildLayout();
    auto *openers = new ChatOpeners(m_context, this);
    // Wraps an opener so a signal carrying a message id first finds the message in the history; an
    // id no longer there opens nothing.
    const auto withMessage = [this](auto open) {
        return [this, open](const QString &id) {
            if (const MessageModel *message = m_chat->history().find(id))
                open(*message);
        };
    };
    connect(this, &ChatScreen::mediaOpened, openers,
        withMessage([openers](const MessageModel &message) { openers->openMedia(message); }));
    connect(this, &ChatScreen::cardOpened, openers,
        withMessage([openers](const MessageModel &message) { openers->_openCard(message); }));
    connect(
        this, &ChatScreen::fileOpened, openers, withMessage([openers](const MessageModel &message) {
            // _openFile is a coroutine; startDetached lets it run on after this slot returns.
            startDetached(openers->_openFile(message), QStringLiteral("ChatScreen._openFile"));
        }));
    m_voice = new VoiceNotes(this, m_composer, m_context);
    connect(&m_voice->recorder(), &VoiceRecorderController::recordingChanged, m_chat,
        &OpenChat::setRecording);
    connect(
        &m_voice->recorder(), &VoiceRecorderController::messageSent, m_chat, &OpenChat::showSent);
    wireChat();

    // The backdrop is loaded at construction and again on every chat switch; a change in the store
    // reloads it only while the screen is shown.
    startDetached(_loadBackdrop(), QStringLiteral("ChatScreen._loadBackdrop"));
    // Without a store of backgrounds the chat keeps the default one.
    if (ChatBackdropStore *backdrops = m_context.program->backdrops)
        connect(backdrops, &ChatBackdropStore::changed, this, &ChatScreen::_onBackdropChanged);
    m_chat->start();
    connect(m_context.store->conversations, &ConversationStore::conversationsChanged, this,
        &ChatScreen::updateTypingLine);
    connect(m_context.store->account, &AccountState::accountChanged, this, &ChatScreen::refresh);
    // A first refresh puts the right page in the body before any signal from the chat arrives.
    refresh();
}

ChatScreen::~ChatScreen()
{
    // The edited handler calls into m_chat, so the input's signals are cut before the chat is
    // deleted and cannot reach it afterwards.
    disconnect(m_input, nullptr, this, nullptr);
    // The chat stores its draft as it goes, while the screen it asks whether it is shown is whole.
    delete m_chat;
}

// The open chat holds the state; the screen draws it and hands it what the user does.
void ChatScreen::wireChat()
{
    connect(m_chat, &OpenChat::changed, this, &ChatScreen::refresh);
    connect(m_chat, &OpenChat::chatSwitched, this, &ChatScreen::onChatSwitched);
    connect(m_chat, &OpenChat::composerTextReplaced, m_composer, &Composer::setText);
    // Starting a reply closes any open composer panel and moves focus to the text field.
    connect(m_chat, &OpenChat::replyStarted, this, [this] {
        m_composer->setPanel(Composer::Panel::None);
        m_input->setFocus();
    });
    connect(m_chat, &OpenChat::sendingChanged, m_composer, &Composer::setSending);
    connect(m_chat, &OpenChat::newestShown, this, &ChatScreen::scrollToNewest);
    connect(m_chat, &OpenChat::firstPageShown, this,
        [this] { m_voice->player()._prefetchRecentVoiceMessages(m_chat->messages()); });
    // Ends the list's pending older-page load, as failed or as finished.
    connect(m_chat, &OpenChat::olderPageSettled, m_list, [this](bool failed) {
        if (failed)
            m_list->failLoading();
        else
            m_list->finishLoading();
    });
    connect(m_chat, &OpenChat::olderPagesRetryable, m_list, &PaintedListView::retryMore);
    connect(m_chat, &OpenChat::mediaRecalled, this,
        [this](const QString &url) { evictCachedMedia(m_context.media->images, url); });
    connect(m_chat, &OpenChat::removed, this, &ChatScreen::leaveRemovedChat);
    connect(m_chat, &OpenChat::noticeRequested, this, &ChatScreen::showNotice);
    connect(m_list, &PaintedListView::moreRequested, m_chat, &OpenChat::loadOlder);
    // Text edits and cursor moves alike hand the chat the whole current text.
    const auto edited = [this] { m_chat->composerEdited(m_input->text()); };
    connect(m_input, &QPlainTextEdit::textChanged, this, edited);
    connect(m_input, &QPlainTextEdit::cursorPositionChanged, this, edited);
}

void ChatScreen::buildLayout()
{
    setObjectName(QStringLiteral("chatScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    m_appBar->setObjectName(QStringLiteral("chatAppBar"));
    m_body->setObjectName(QStringLiteral("chatBody"));
    m_errorView->setObjectName(QStringLiteral("chatLoadError"));
    m_list->setObjectName(QStringLiteral("chatHistory"));
    m_typingLine->setObjectName(QStringLiteral("chatTyping"));
    m_typingLine->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_typingLine, VeyRole::Secondary);
    m_input->setObjectName(QStringLiteral("chatInput"));

    centredSpinnerPage(QStringLiteral("chatLoading"), m_spinnerPage);

    m_list->setFlow(PaintedListView::Flow::BottomUp);
    m_list->setModel(&m_chat->history());
    m_list->setDelegate(m_delegate);
    // The spinner, added first, is the page shown until refresh picks one by pointer.
    m_body->addWidget(m_spinnerPage);
    m_body->addWidget(m_errorView);
    m_body->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(m_body, 1);
    // Full screen and multi-select take all of it away at once, whatever is open inside.
    m_composerArea->setObjectName(QStringLiteral("chatComposerArea"));
    auto *composing = new QVBoxLayout(m_composerArea);
    composing->setContentsMargins(0, 0, 0, 0);
    composing->setSpacing(0);
    composing->addWidget(m_replyBar);
    composing->addWidget(m_typingLine);
    composing->addWidget(m_composer);
    layout->addWidget(m_composerArea);
    m_typingLine->hide();
    // Each of these runs a coroutine of MessageActions detached, so the emitting code, such as the
    // right-click filter, does not wait for it.
    connect(this, &ChatScreen::actionsRequested, this, [this](const QString &messageId) {
        startDetached(m_actions->showActions(messageId), QStringLiteral("ChatScreen.actions"));
    });
    connect(this, &ChatScreen::forwardSelectedRequested, this, [this] {
        startDetached(m_actions->forwarding()._forwardSelected(),
            QStringLiteral("ChatScreen._forwardSelected"));
    });
    connect(this, &ChatScreen::mergeForwardSelectedRequested, this, [this] {
        startDetached(m_actions->forwarding()._mergeForwardSelected(),
            QStringLiteral("ChatScreen._mergeForwardSelected"));
    });
    buildComposer();

    connect(m_appBar, &AppBar::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    connect(m_list, &PaintedListView::partClicked, this, &ChatScreen::onPartClicked);
    connect(m_list, &PaintedListView::rowClicked, this, &ChatScreen::onRowClicked);
    // Mouse tracking lets eventFilter see moves with no button held, which it uses to set the hand
    // cursor over pressable parts.
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    connect(m_errorView, &EmptyState::actionTriggered, this, &ChatScreen::reloadFailed);
    LookFollower::follow(
        this,
        [this] {
            const KitLook look = KitLook::at(this);
            m_delegate->setColors(ChatSurfaceColors::resolve(look.theme->brightness, m_backdrop));
            m_delegate->clearCache();
            m_chat->history().touchAll();
            // The bars above the list take the chat's colours of the theme in force too.
            updateChrome();
        },
        [this] { retranslate(); });
    buildChrome();
}

void ChatScreen::retranslate()
{
    m_errorView->setText(L10n::tr(QStringLiteral("load_failed")));
    m_errorView->setAction(L10n::tr(QStringLiteral("retry")));
}

void ChatScreen::refresh()
{
    m_appBar->setTitle(m_chat->title());
    updateRowContext();
    // The list shows once loaded; while loading, the error view appears if the first page failed,
    // else the spinner.
    QWidget *shown = m_list;
    if (m_chat->isLoading())
        shown = m_chat->firstPageFailed() ? static_cast<QWidget *>(m_errorView) : m_spinnerPage;
    m_body->setCurrentWidget(shown);
    m_list->setHasMore(m_chat->hasMore());
    updateTypingLine();
    updateChrome();
    Q_EMIT stateChanged();
}

bool ChatScreen::isShown() const
{
    return StillShown::isStillPlaced(this);
}

void ChatScreen::updateRowContext()
{
    ChatRowContext context;
    AvatarSources &avatars = context.avatars;
    // Without a signed-in user the own-user fields stay empty.
    if (const auto &user = m_context.store->account->currentUser()) {
        avatars.ownUserId = user->id;
        avatars.ownAvatarUrl = user->avatarUrl;
        // The nickname falls back to the login id.
        avatars.ownName = user->nickname.value_or(user->loginId);
    }
    avatars.memberNames = m_chat->memberNames();
    avatars.memberAvatars = m_chat->memberAvatars();
    if (const std::optional<Json> &peer = m_chat->peer()) {
        avatars.peerAvatarUrl = json::lenientString(*peer, "avatar_url");
        avatars.peerNickname = json::lenientString(*peer, "nickname");
    }
    avatars.chatAvatarUrl = m_chat->chatAvatarUrl();
    context.isGroup = m_chat->isGroupChat();
    context.selecting = m_chat->isSelecting();
    context.selectedIds = m_chat->selectedIds();
    context.expandedIds = m_expandedProgressIds;
    // The voice state is carried over from the delegate's current context, so rebuilding the rest
    // leaves it as it was.
    context.voice = m_delegate->context().voice;
    // An unchanged context returns early, sparing a touchAll that would redraw every row for
    // nothing.
    if (context == m_delegate->context())
        return;
    m_delegate->setContext(std::move(context));
    m_chat->history().touchAll();
}

void ChatScreen::updateTypingLine()
{
    const QString text
        = typingLineText(m_context.store->conversations->getTypingUsers(m_chat->chatId()),
            m_chat->ownUserId().value_or(QString()));
    m_typingLine->setText(text);
    // The line is hidden while selecting as well as when nobody is typing.
    m_typingLine->setVisible(!text.isEmpty() && !m_chat->isSelecting());
}

void ChatScreen::scrollToNewest()
{
    // Deferred to the next pass of the event loop, so the list has taken in the new rows before it
    // scrolls to the bottom.
    QTimer::singleShot(0, this, [this] { m_list->scrollToBottom(); });
}

void ChatScreen::showNotice(const QString &text, std::chrono::milliseconds duration)
{
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->showNotice(text, NoticeOptions { duration });
}

void ChatScreen::leaveRemovedChat()
{
    showNotice(QStringLiteral("你已被移出该群聊"));
    // After the notice, the navigator goes back to its first page, leaving the chat and anything
    // opened from it.
    if (Navigator *navigator = Navigator::of(this))
        navigator->popUntilFirst();
}

void ChatScreen::startReply(const MessageModel &message)
{
    m_chat->startReply(message);
}

void ChatScreen::onPartClicked(const QModelIndex &index, const RowPart &part)
{
    if (part.kind == RowPart::Kind::Link) {
        // Only an address that parses in strict mode is handed to the system; anything else is
        // dropped without a notice.
        const QUrl url(part.id, QUrl::StrictMode);
        if (url.isValid())
            m_context.system->openUrl(url);
        return;
    }
    if (part.kind == RowPart::Kind::Avatar) {
        pushPage(m_context, Route::UserProfile, { { QStringLiteral("userId"), part.id } });
        return;
    }
    const ChatHistoryModel &history = m_chat->history();
    // The retry parts come before the message lookup: kRetry belongs to a pending row, which has
    // no message, and its pending item goes straight to the chat.
    if (part.id == MessageBubbleDelegate::kMediaRetry) {
        if (const MessageModel *message = history.messageAt(index.row()))
            m_delegate->media().retryManually(message->id);
        return;
    }
    if (part.id == MessageBubbleDelegate::kRetry) {
        m_chat->retry(history.pendingAt(index.row()));
        return;
    }
    const MessageModel *message = history.messageAt(index.row());
    if (!message)
        return;
    const QString id = message->id;
    if (part.id == MessageBubbleDelegate::kProgress) {
        // A toggle: remove returns false when the id was not expanded, and then it is inserted
        // instead.
        if (!m_expandedProgressIds.remove(id))
            m_expandedProgressIds.insert(id);
        // The changed expanded set reaches the delegate only through a new row context.
        updateRowContext();
    } else if (part.id == MessageBubbleDelegate::kMedia) {
        Q_EMIT mediaOpened(id);
    } else if (part.id == MessageBubbleDelegate::kFile) {
        Q_EMIT fileOpened(id);
    } else if (part.id == MessageBubbleDelegate::kCard) {
        Q_EMIT cardOpened(id);
    }
}

void ChatScreen::onRowClicked(const QModelIndex &index)
{
    const MessageModel *message = m_chat->history().messageAt(index.row());
    // A system line is no message of anyone's and cannot be chosen.
    if (m_chat->isSelecting() && message && message->senderId)
        m_chat->toggleSelected(message->id);
}

bool ChatScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    const bool move = event->type() == QEvent::MouseMove;
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (!move && !press)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint point = mouse->position().toPoint();
    const QModelIndex index = m_list->indexAt(point);
    if (move) {
        std::optional<RowPart> part;
        if (index.isValid()) {
            const QRect row = m_list->visualRect(index);
            // The hit test takes the point relative to the row's top-left corner, the coordinates
            // the delegate lays its parts out in.
            part = m_delegate->hitTest(index, row.width(), m_list, point - row.topLeft());
        }
        // Mentions are parts but not pressable, so they keep the arrow cursor; moves are never
        // consumed.
        const bool reacts = part && part->id != MessageBubbleDelegate::kMention;
        m_list->viewport()->setCursor(reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return false;
    }
    // A right-click on a sent message opens its actions and consumes the press; system lines,
    // empty space and selection mode let it through.
    if (mouse->button() == Qt::RightButton && !m_chat->isSelecting()) {
        const MessageModel *message
            = index.isValid() ? m_chat->history().messageAt(index.row()) : nullptr;
        if (message && message->senderId) {
            Q_EMIT actionsRequested(message->id);
            return true;
        }
    }
    return false;
}

void ChatScreen::showChat(OpenChatArgs args)
{
    m_chat->showChat(std::move(args));
}

// What the screen keeps of the chat it showed goes with it.
void ChatScreen::onChatSwitched()
{
    // Ends any pending older-page load of the previous chat and drops its expanded progress,
    // cached media and open composer panel before the new chat's backdrop loads.
    m_list->finishLoading();
    m_expandedProgressIds.clear();
    m_delegate->media().forgetAll();
    m_composer->setPanel(Composer::Panel::None);
    startDetached(_loadBackdrop(), QStringLiteral("ChatScreen._loadBackdrop"));
}

void ChatScreen::reloadFailed()
{
    m_chat->reloadFailed();
}

void ChatScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The draft is written out every time the screen is hidden, not only when it is destroyed.
    m_chat->flushDraft();
}

// ---- Background ----

QCoro::Task<> ChatScreen::_loadBackdrop()
{
    // The guard is taken before the await and checked after it; once it reads false the loaded
    // backdrop is discarded and the screen stays as it is.
    const OpenChatGuard shown(m_chat);
    // The id is read before the await, so the load is for the chat open when it began.
    const std::optional<QString> chatId = m_chat->chatId();
    ChatBackdropStore *store = m_context.program->backdrops;
    if (!store)
        co_return;
    const ChatBackdrop backdrop = co_await store->load(chatId);
    if (!shown)
        co_return;
    // The backdrop is kept so later look changes resolve colours against it too.
    m_backdrop = backdrop;
    const KitLook look = KitLook::at(this);
    m_delegate->setColors(ChatSurfaceColors::resolve(look.theme->brightness, m_backdrop));
    // The viewport is repainted at once with the new colours, and refresh updates the chrome.
    m_list->viewport()->update();
    refresh();
}

void ChatScreen::_onBackdropChanged()
{
    // Only a shown screen reloads; a hidden one keeps its current backdrop until its next load.
    if (isShown())
        startDetached(_loadBackdrop(), QStringLiteral("ChatScreen._loadBackdrop"));
}

} // namespace veyra
