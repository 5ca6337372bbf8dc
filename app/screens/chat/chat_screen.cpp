#include "screens/chat/chat_screen.h"

#include "chat_appearance/chat_appearance_store.h"
#include "l10n.h"
#include "models/group_member_model.h"
#include "models/message_model.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "providers/push_event_router.h"
#include "screens/chat/chat_api.h"
#include "screens/chat/chat_history_model.h"
#include "screens/chat/chat_openers.h"
#include "screens/chat/chat_screen_guard.h"
#include "screens/chat/composer.h"
#include "screens/chat/forward_actions.h"
#include "screens/chat/message_actions.h"
#include "screens/chat/message_bubble_delegate.h"
#include "screens/chat/read_mark_throttle.h"
#include "screens/chat/reply_bar.h"
#include "screens/chat/voice_notes.h"
#include "screens/page/server_step.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/media_outbox.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/media_image_services.h"
#include "widgets/navigator.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace veyra {

ChatScreenArgs ChatScreenArgs::fromArguments(const QVariantMap &arguments)
{
    ChatScreenArgs args;
    args.chatId = arguments.value(QStringLiteral("chatId")).toString();
    args.title = arguments.value(QStringLiteral("title")).toString();
    const QVariant toUserId = arguments.value(QStringLiteral("toUserId"));
    if (toUserId.isValid() && !toUserId.isNull())
        args.toUserId = toUserId.toString();
    return args;
}

namespace {

// Where the bubbles of the history get their pictures.
BubbleMedia bubbleMediaOf(const ScreenContext &context)
{
    return BubbleMedia { *context.pictures, *context.media, *context.sentFiles };
}

} // namespace

ChatScreenServices ChatScreenServices::of(const ScreenContext &context)
{
    ChatScreenServices services;
    services.api = std::make_shared<RestChatApi>(*context.api);
    services.markRead = [conversations = QPointer(context.conversations)](const QString &chatId) {
        if (conversations)
            startDetached(conversations->markRead(chatId), QStringLiteral("ChatScreen.markRead"));
    };
    return services;
}

ChatScreen::ChatScreen(const ScreenContext &context, const QVariantMap &arguments)
    : ChatScreen(context, ChatScreenArgs::fromArguments(arguments), ChatScreenServices::of(context))
{ }

ChatScreen::ChatScreen(
    const ScreenContext &context, ChatScreenArgs args, ChatScreenServices services)
    : m_context(context)
    , m_services(std::move(services))
    , m_args(std::move(args))
    , m_history(new ChatHistoryModel(this))
    , m_appBar(new AppBar(QString(), AppBar::Leading::Back))
    , m_body(new QStackedWidget)
    , m_spinnerPage(new QWidget)
    , m_errorView(new EmptyState(KitIcon::Info, QString()))
    , m_list(new PaintedListView)
    , m_delegate(new MessageBubbleDelegate(*context.clock, bubbleMediaOf(context), this))
    , m_composerArea(new QWidget)
    , m_typingLine(new QLabel)
    , m_replyBar(new ReplyBar)
    , m_composer(new Composer)
    , m_input(m_composer->field())
    , m_actions(nullptr)
{
    m_drafts = std::make_unique<DraftStore>(*m_context.clock, *m_context.preferences);
    m_readMarks = std::make_unique<ReadMarkThrottle>(
        *m_context.clock, [this](const QString &chatId) { m_services.markRead(chatId); });

    m_actions = new MessageActions(m_context, this);
    buildLayout();
    auto *openers = new ChatOpeners(m_context, this);
    const auto withMessage = [this](auto open) {
        return [this, open](const QString &id) {
            if (const MessageModel *message = m_history->find(id))
                open(*message);
        };
    };
    connect(this, &ChatScreen::mediaOpened, openers,
        withMessage([openers](const MessageModel &message) { openers->openMedia(message); }));
    connect(this, &ChatScreen::cardOpened, openers,
        withMessage([openers](const MessageModel &message) { openers->_openCard(message); }));
    connect(
        this, &ChatScreen::fileOpened, openers, withMessage([openers](const MessageModel &message) {
            startDetached(openers->_openFile(message), QStringLiteral("ChatScreen._openFile"));
        }));
    m_voice = new VoiceNotes(this, m_composer, m_context);
    connect(&m_voice->recorder(), &VoiceRecorderController::recordingChanged, this,
        &ChatScreen::setRecording);
    connect(&m_voice->recorder(), &VoiceRecorderController::messageSent, this,
        [this](const MessageModel &message) {
            if (message.chatId == m_args.chatId && m_history->insertNewest(message)) {
                refresh();
                _scrollToBottom();
            }
        });

    m_title = m_args.title;
    if (const auto &user = m_context.account->currentUser())
        m_draftUserId = user->id;
    connect(m_input, &QPlainTextEdit::textChanged, this, &ChatScreen::_onDraftTextChanged);
    connect(
        m_input, &QPlainTextEdit::cursorPositionChanged, this, &ChatScreen::_onDraftTextChanged);
    _restoreDraft(m_args.chatId);
    connect(m_context.lifecycle, &AppLifecycleSource::stateChanged, this,
        &ChatScreen::didChangeAppLifecycleState);
    startDetached(_loadBackdrop(), QStringLiteral("ChatScreen._loadBackdrop"));
    // Without a store of backgrounds the chat keeps the default one.
    if (ChatBackdropStore *backdrops = m_context.settings.backdrops)
        connect(backdrops, &ChatBackdropStore::changed, this, &ChatScreen::_onBackdropChanged);
    startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
    connect(m_context.conversations, &ConversationStore::conversationsChanged, this,
        &ChatScreen::updateTypingLine);
    connect(m_context.account, &AccountState::accountChanged, this, &ChatScreen::refresh);
    QTimer::singleShot(0, this, &ChatScreen::afterFirstFrame);
    refresh();
}

ChatScreen::~ChatScreen()
{
    disconnect(m_input, nullptr, this, nullptr);
    _flushDraftNow();
    m_drafts->cancelPending();
    m_readMarks.reset();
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
    m_list->setModel(m_history);
    m_list->setDelegate(m_delegate);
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
    connect(m_list, &PaintedListView::moreRequested, this, &ChatScreen::loadOlderWhenAsked);
    connect(m_list, &PaintedListView::partClicked, this, &ChatScreen::onPartClicked);
    connect(m_list, &PaintedListView::rowClicked, this, &ChatScreen::onRowClicked);
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    connect(m_errorView, &EmptyState::actionTriggered, this, &ChatScreen::reloadFailed);
    LookFollower::follow(
        this,
        [this] {
            const KitLook look = KitLook::at(this);
            m_delegate->setColors(ChatSurfaceColors::resolve(look.theme->brightness, m_backdrop));
            m_delegate->clearCache();
            m_history->touchAll();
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
    m_appBar->setTitle(m_title);
    updateRowContext();
    QWidget *shown = m_list;
    if (m_loading)
        shown = m_firstPageFailed ? static_cast<QWidget *>(m_errorView) : m_spinnerPage;
    m_body->setCurrentWidget(shown);
    m_list->setHasMore(m_hasMore);
    updateTypingLine();
    updateChrome();
    Q_EMIT stateChanged();
}

bool ChatScreen::isShown() const
{
    return StillShown::isStillPlaced(this);
}

std::optional<QString> ChatScreen::ownUserId() const
{
    if (const auto &user = m_context.account->currentUser())
        return user->id;
    return std::nullopt;
}

const QList<MessageModel> &ChatScreen::messages() const
{
    return m_history->messages();
}

std::optional<QString> ChatScreen::_getPeerUserId() const
{
    const std::optional<QString> own = ownUserId();
    if (!own)
        return std::nullopt;
    const QStringList parts = m_args.chatId.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    return parts.at(0) == *own ? parts.at(1) : parts.at(0);
}

void ChatScreen::updateRowContext()
{
    ChatRowContext context;
    AvatarSources &avatars = context.avatars;
    if (const auto &user = m_context.account->currentUser()) {
        avatars.ownUserId = user->id;
        avatars.ownAvatarUrl = user->avatarUrl;
        avatars.ownName = user->nickname.value_or(user->loginId);
    }
    avatars.memberNames = m_memberNames;
    avatars.memberAvatars = m_memberAvatars;
    if (m_peer) {
        avatars.peerAvatarUrl = json::lenientString(*m_peer, "avatar_url");
        avatars.peerNickname = json::lenientString(*m_peer, "nickname");
    }
    avatars.chatAvatarUrl = m_chatAvatarUrl;
    context.isGroup = isGroupChat();
    context.selecting = m_selecting;
    context.selectedIds = m_selectedIds;
    context.expandedIds = m_expandedProgressIds;
    context.voice = m_delegate->context().voice;
    if (context == m_delegate->context())
        return;
    m_delegate->setContext(std::move(context));
    m_history->touchAll();
}

void ChatScreen::setSelecting(bool selecting)
{
    m_selecting = selecting;
    if (!selecting)
        m_selectedIds.clear();
    refresh();
}

void ChatScreen::toggleSelected(const QString &messageId)
{
    if (!m_selectedIds.remove(messageId))
        m_selectedIds.insert(messageId);
    refresh();
}

void ChatScreen::startSelecting(const QString &messageId)
{
    m_selecting = true;
    m_selectedIds = { messageId };
    refresh();
}

void ChatScreen::removeMessage(const QString &messageId)
{
    if (m_history->removeMessage(messageId))
        refresh();
}

void ChatScreen::clearMessages()
{
    m_history->clear();
    // Nothing older is left to fetch on the server either.
    m_hasMore = false;
    refresh();
}

void ChatScreen::onPartClicked(const QModelIndex &index, const RowPart &part)
{
    if (part.kind == RowPart::Kind::Link) {
        const QUrl url(part.id, QUrl::StrictMode);
        if (url.isValid())
            m_context.system.openUrl(url);
        return;
    }
    if (part.kind == RowPart::Kind::Avatar) {
        pushPage(m_context, Route::UserProfile, { { QStringLiteral("userId"), part.id } });
        return;
    }
    if (part.id == MessageBubbleDelegate::kMediaRetry) {
        if (const MessageModel *message = m_history->messageAt(index.row()))
            m_delegate->media().retryManually(message->id);
        return;
    }
    if (part.id == MessageBubbleDelegate::kRetry) {
        if (const auto item = m_history->pendingAt(index.row()); item && m_outbox)
            startDetached(m_outbox->retry(item), QStringLiteral("ChatScreen.retry"));
        return;
    }
    const MessageModel *message = m_history->messageAt(index.row());
    if (!message)
        return;
    const QString id = message->id;
    if (part.id == MessageBubbleDelegate::kProgress) {
        if (!m_expandedProgressIds.remove(id))
            m_expandedProgressIds.insert(id);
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
    const MessageModel *message = m_history->messageAt(index.row());
    // A system line is no message of anyone's and cannot be chosen.
    if (m_selecting && message && message->senderId)
        toggleSelected(message->id);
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
            part = m_delegate->hitTest(index, row.width(), m_list, point - row.topLeft());
        }
        const bool reacts = part && part->id != MessageBubbleDelegate::kMention;
        m_list->viewport()->setCursor(reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return false;
    }
    if (mouse->button() == Qt::RightButton && !m_selecting) {
        const MessageModel *message = index.isValid() ? m_history->messageAt(index.row()) : nullptr;
        if (message && message->senderId) {
            Q_EMIT actionsRequested(message->id);
            return true;
        }
    }
    return false;
}

void ChatScreen::afterFirstFrame()
{
    connect(m_context.events, &PushEventRouter::pushed, this, &ChatScreen::_onWsEvent);
    m_services.markRead(m_args.chatId);
    lookUpConversationRow();
    startDetached(_loadGroupMeta(), QStringLiteral("ChatScreen._loadGroupMeta"));

    m_outbox = m_context.outbox();
    connect(m_outbox, &MediaOutbox::changed, this, &ChatScreen::_onOutboxChanged);
    connect(m_outbox, &MediaOutbox::onSent, this, &ChatScreen::_onOutboxSent);
    pruneOutbox();
    _onOutboxChanged();
    refresh();
}

void ChatScreen::lookUpConversationRow()
{
    for (const ConversationModel &row : m_context.conversations->list()) {
        if (row.chatId == m_args.chatId) {
            m_muted = row.isMuted;
            m_chatType = row.type;
            refresh();
            return;
        }
    }
}

void ChatScreen::showChat(ChatScreenArgs args)
{
    if (args.chatId == m_args.chatId)
        return;
    _flushDraftNow(m_args.chatId);
    m_drafts->cancelPending();
    m_args = std::move(args);
    ++m_switches;
    m_historyLoads = 0;
    m_olderWanted = false;
    m_list->finishLoading();
    setInputSilently(QString());

    m_pendingDraftReplyId.reset();
    m_pendingDraftMentionIds.clear();
    m_firstPageDone = false;
    m_groupMetaDone = false;
    m_title = m_args.title;
    m_removedHandled = false;
    m_selecting = false;
    m_selectedIds.clear();
    m_expandedProgressIds.clear();
    m_history->clear();
    m_delegate->media().forgetAll();
    m_memberNames.clear();
    m_memberAvatars.clear();
    m_mentionIds.clear();
    m_replyTarget.reset();
    m_composer->setPanel(Composer::Panel::None);
    m_peer.reset();
    m_chatAvatarUrl.reset();
    m_chatType.reset();
    m_myRole.reset();
    m_announcement.reset();
    m_muted = false;
    m_beforeCursor.reset();
    m_hasMore = true;
    m_loading = true;
    m_firstPageFailed = false;
    _onOutboxChanged();
    refresh();

    startDetached(_loadBackdrop(), QStringLiteral("ChatScreen._loadBackdrop"));
    _restoreDraft(m_args.chatId);
    startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
    QTimer::singleShot(0, this, [this, switches = m_switches] {
        if (!isShown() || switches != m_switches)
            return;
        m_services.markRead(m_args.chatId);
        lookUpConversationRow();
        startDetached(_loadGroupMeta(), QStringLiteral("ChatScreen._loadGroupMeta"));
    });
}

void ChatScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _flushDraftNow();
}

// ---- Background ----

QCoro::Task<> ChatScreen::_loadBackdrop()
{
    const ChatGuard shown(this);
    const std::optional<QString> chatId = m_args.chatId;
    ChatBackdropStore *store = m_context.settings.backdrops;
    if (!store)
        co_return;
    const ChatBackdrop backdrop = co_await store->load(chatId);
    if (!shown)
        co_return;
    m_backdrop = backdrop;
    const KitLook look = KitLook::at(this);
    m_delegate->setColors(ChatSurfaceColors::resolve(look.theme->brightness, m_backdrop));
    m_list->viewport()->update();
    refresh();
}

void ChatScreen::_onBackdropChanged()
{
    if (isShown())
        startDetached(_loadBackdrop(), QStringLiteral("ChatScreen._loadBackdrop"));
}

// ---- History ----

QCoro::Task<> ChatScreen::_loadHistory()
{
    const ChatGuard shown(this);
    const quint64 generation = m_pageGeneration;
    const bool firstLoad = !m_beforeCursor;
    const QString chatId = m_args.chatId;
    const std::optional<QString> before = m_beforeCursor;
    const std::shared_ptr<ChatApi> api = m_services.api;
    ++m_historyLoads;
    // A page that could not be fetched changes nothing; the loader asks again later.
    QCoro::Task<std::optional<ApiResponse>> request
        = answerIfReached(api->getHistory(chatId, kPageSize, before));
    std::optional<ApiResponse> response = co_await std::move(request);
    if (!shown || generation != m_pageGeneration)
        co_return;
    --m_historyLoads;

    bool applied = false;
    if (response && response->isSuccess() && response->body) {
        try {
            QList<MessageModel> page = ApiService::historyPageOf(*response->body);
            std::reverse(page.begin(), page.end());
            applyPage(page, firstLoad);
            applied = true;
        } catch (const ApiException &) {
            // A page that is not JSON counts as one that never came.
            response.reset();
        } catch (const DecodeError &error) {
            reportError(QStringLiteral("ChatScreen._loadHistory"), error);
        }
    }
    if (!applied && firstLoad && m_loading) {
        m_firstPageFailed = true;
        refresh();
    }
    if (firstLoad && !m_firstPageDone && response) {
        m_firstPageDone = true;
        _applyRestoredDraftReply();
    }
    if (m_historyLoads == 0) {
        // The list's loader row stands for a page that failed while the list shows; it offers
        // to try again.
        if (!applied && !m_loading)
            m_list->failLoading();
        else
            m_list->finishLoading();
        if (applied && m_olderWanted && m_hasMore && !m_loading) {
            m_olderWanted = false;
            startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
        }
    }
}

void ChatScreen::reloadFailed()
{
    if (!m_firstPageFailed)
        return;
    m_firstPageFailed = false;
    refresh();
    startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
}

void ChatScreen::loadOlderWhenAsked()
{
    if (m_loading || !m_hasMore) {
        m_list->finishLoading();
        return;
    }
    // One page at a time: a second request for the same cursor would only bring duplicates.
    if (m_historyLoads > 0) {
        m_olderWanted = true;
        return;
    }
    startDetached(_loadHistory(), QStringLiteral("ChatScreen._loadHistory"));
}

void ChatScreen::applyPage(const QList<MessageModel> &newestFirst, bool firstLoad)
{
    m_history->appendOlderPage(newestFirst);
    const QList<MessageModel> &loaded = m_history->messages();
    if (!loaded.isEmpty() && loaded.last().createdAt)
        m_beforeCursor = loaded.last().createdAt;
    m_hasMore = newestFirst.size() >= kPageSize;
    m_loading = false;
    m_firstPageFailed = false;
    pruneOutbox();
    refresh();
    if (firstLoad && !loaded.isEmpty())
        _scrollToBottom();
    if (firstLoad)
        m_voice->player()._prefetchRecentVoiceMessages(loaded);
}

QCoro::Task<> ChatScreen::_syncNewMessages()
{
    if (!isShown())
        co_return;
    const ChatGuard shown(this);
    const QString chatId = m_args.chatId;
    const std::shared_ptr<ChatApi> api = m_services.api;
    try {
        QCoro::Task<ApiResponse> request = api->getHistory(chatId, kPageSize, std::nullopt);
        const ApiResponse response = co_await std::move(request);
        if (!shown)
            co_return;
        if (!response.isSuccess() || !response.body)
            co_return;
        int inserted = 0;
        for (const MessageModel &message : ApiService::historyPageOf(*response.body)) {
            if (m_history->insertNewest(message))
                ++inserted;
        }
        if (inserted > 0) {
            refresh();
            pruneOutbox();
        }
        // The server answers again: a page that failed before is worth asking for once more.
        m_list->retryMore();
    } catch (const std::exception &error) {
        reportError(QStringLiteral("ChatScreen._syncNewMessages"), error);
    }
}

QCoro::Task<> ChatScreen::_reloadFromFirstPage()
{
    // An older page still on its way belongs to the list being dropped.
    ++m_pageGeneration;
    m_historyLoads = 0;
    m_olderWanted = false;
    m_list->finishLoading();
    m_history->clear();
    m_beforeCursor.reset();
    m_hasMore = true;
    refresh();
    co_await _loadHistory();
}

QCoro::Task<> ChatScreen::_loadGroupMeta()
{
    const ChatGuard shown(this);
    const QString chatId = m_args.chatId;
    const std::shared_ptr<ChatApi> api = m_services.api;
    QCoro::Task<std::optional<ApiResponse>> request = answerIfReached(api->getChatInfo(chatId));
    const std::optional<ApiResponse> info = co_await std::move(request);
    if (!shown || !info || !info->isSuccess() || !info->data)
        co_return;
    std::optional<QString> announcement, role, type, name, avatarUrl;
    try {
        const Json &data = *info->data;
        json::requireObject(data, "data");
        announcement = json::optString(data, "announcement");
        role = json::optString(data, "my_role");
        type = json::optString(data, "type");
        name = json::optString(data, "name");
        avatarUrl = json::optString(data, "avatar_url");
        if (data.contains("peer") && data["peer"].is_object())
            m_peer = data.at("peer");
    } catch (const DecodeError &error) {
        reportError(QStringLiteral("ChatScreen._loadGroupMeta"), error);
        co_return;
    }
    m_myRole = role;
    if (name && !name->isEmpty())
        m_title = *name;
    if (type && !type->isEmpty())
        m_chatType = type;
    m_chatAvatarUrl = avatarUrl;
    m_announcement = announcement && !announcement->isEmpty() ? announcement : std::nullopt;
    refresh();

    if (type == QStringLiteral("group")) {
        // Without an answer the member maps stay as they are.
        QCoro::Task<std::optional<ApiResponse>> asking
            = answerIfReached(api->getGroupMembers(chatId));
        const std::optional<ApiResponse> members = co_await std::move(asking);
        if (!shown)
            co_return;
        if (members && members->isSuccess() && members->data && members->data->is_array()) {
            QHash<QString, QString> names;
            QHash<QString, QString> avatars;
            for (const Json &item : *members->data) {
                if (!item.is_object())
                    continue;
                GroupMemberModel member;
                try {
                    member = GroupMemberModel::fromJson(item);
                } catch (const DecodeError &) {
                    continue;
                }
                if (member.userId.isEmpty())
                    continue;
                names.insert(member.userId,
                    member.alias.value_or(
                        member.nickname.value_or(member.loginId.value_or(QStringLiteral("未知")))));
                if (member.avatarUrl && !member.avatarUrl->isEmpty())
                    avatars.insert(member.userId, *member.avatarUrl);
            }
            if (!names.isEmpty()) {
                m_memberNames = names;
                m_memberAvatars = avatars;
                refresh();
            }
        }
    }
    m_groupMetaDone = true;
    _applyRestoredDraftMentions();
}

void ChatScreen::_scrollToBottom()
{
    keepNewestWindow();
    QTimer::singleShot(0, this, [this] { m_list->scrollToBottom(); });
}

void ChatScreen::keepNewestWindow()
{
    // At the newest end the older rows are out of sight; a chat left open for hours would
    // otherwise hold every message that arrived in it.
    // Messages being chosen stay, however old: the selection would lose what it counts.
    const QList<MessageModel> &loaded = m_history->messages();
    if (m_loading || m_selecting || loaded.size() <= kKeptAtNewestEnd + kPageSize)
        return;
    const std::optional<QString> cursor = loaded.at(kKeptAtNewestEnd - 1).createdAt;
    if (!cursor)
        return;
    // An older page on its way was asked for behind the messages let go; it would leave a gap.
    ++m_pageGeneration;
    m_historyLoads = 0;
    m_olderWanted = false;
    m_list->finishLoading();
    m_history->dropOldestBeyond(kKeptAtNewestEnd);
    m_beforeCursor = cursor;
    m_hasMore = true;
    m_list->setHasMore(true);
}

// ---- Outbox ----

void ChatScreen::_onOutboxChanged()
{
    if (!isShown() || !m_outbox)
        return;
    m_history->setPending(m_outbox->pendingFor(m_args.chatId));
}

void ChatScreen::_onOutboxSent(const SentMedia &sent)
{
    if (isShown() && sent.item && sent.item->chatId == m_args.chatId) {
        if (m_history->insertNewest(sent.message)) {
            refresh();
            _scrollToBottom();
        }
    }
    pruneOutbox();
}

void ChatScreen::pruneOutbox()
{
    if (m_outbox)
        m_outbox->pruneAgainst(m_args.chatId, m_history->messages());
}

} // namespace veyra
