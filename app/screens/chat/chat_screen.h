#pragma once

#include "chat_appearance/chat_appearance.h"
#include "models/message_model.h"
#include "providers/app_lifecycle.h"
#include "providers/draft_store.h"
#include "screens/screen_context.h"
#include "services/api_response.h"
#include "services/push_event.h"
#include "utils/json.h"
#include "widgets/list/row_delegate.h"
#include "widgets/reloadable_page.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QToolButton;
class QStackedWidget;

namespace veyra {

class AppBar;
class ChatAnnouncementStrip;
class ChatApi;
class ChatFriendBanner;
class ChatFullscreenBar;
class ChatSelectionBar;
class ChatHistoryModel;
class MessageActions;
class Composer;
class MessageBubbleDelegate;
class EmptyState;
class MediaOutbox;
class PaintedListView;
class ReadMarkThrottle;
class ReplyBar;
enum class PlusAction;
struct SentMedia;
struct VoicePlayState;
class VoiceNotes;

// Which chat a chat screen shows.
struct ChatScreenArgs
{
    // Empty while the conversation does not exist yet (a bot's first chat).
    QString chatId;
    // Shown until the chat information names the chat.
    QString title;
    // Goes with every send when given: the other user's id, or "bot:" and the bot's id.
    std::optional<QString> toUserId;

    // From the route's arguments "chatId", "title" and "toUserId".
    static ChatScreenArgs fromArguments(const QVariantMap &arguments);
};

// The chat's own steps on the server, which tests replace; of() gives the program's, through the
// context's API and conversation store.
struct ChatScreenServices
{
    std::shared_ptr<ChatApi> api;
    // Marks a chat read on the server; the screen does not wait for it.
    std::function<void(const QString &chatId)> markRead;

    static ChatScreenServices of(const ScreenContext &context);
};

// The screen of one conversation: its history in pages, live updates from the push channel, read
// marks while the user looks at it, and the unsent draft of its composer. The same screen can be
// handed another chat; every answer then applies only to the chat it was asked for.
class ChatScreen : public QWidget, public ReloadablePage
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 50;
    // The newest messages kept when the list goes to the newest end; the older ones come back
    // page by page when scrolled to. A page more may pile up before the window is cut again.
    static constexpr int kKeptAtNewestEnd = 200;

    ChatScreen(const ScreenContext &context, const QVariantMap &arguments);
    ChatScreen(const ScreenContext &context, ChatScreenArgs args, ChatScreenServices services);
    ~ChatScreen() override;

    const QString &chatId() const { return m_args.chatId; }
    // True after a wait only while the screen is still shown and still shows the chat it showed
    // when taken.
    StillShown chatGuard() { return StillShown::watching(this, m_switches); }
    const std::optional<QString> &toUserId() const { return m_args.toUserId; }
    // Shows another chat in this screen.
    void showChat(ChatScreenArgs args);
    // A first page, or the chat's information, that failed is asked for again (the error view's
    // retry).
    void reloadFailed() override;

    ChatHistoryModel &history() const { return *m_history; }
    const QList<MessageModel> &messages() const;
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &chatType() const { return m_chatType; }
    const std::optional<QString> &myRole() const { return m_myRole; }
    bool isMuted() const { return m_muted; }
    const std::optional<Json> &peer() const { return m_peer; }
    const std::optional<QString> &chatAvatarUrl() const { return m_chatAvatarUrl; }
    const std::optional<QString> &announcement() const { return m_announcement; }
    const QHash<QString, QString> &memberNames() const { return m_memberNames; }
    const QHash<QString, QString> &memberAvatars() const { return m_memberAvatars; }
    const ChatBackdrop &backdrop() const { return m_backdrop; }
    bool isGroupChat() const { return m_chatType == QStringLiteral("group"); }

    // The composer's reply target and mentions. Each change is kept in the draft after the delay.
    const std::optional<MessageModel> &replyTarget() const { return m_replyTarget; }
    void setReplyTarget(std::optional<MessageModel> target);
    const QSet<QString> &mentionIds() const { return m_mentionIds; }
    void setMentionIds(QSet<QString> ids);
    // While a voice note is being recorded no draft is kept.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    // Makes the message the reply target and puts the caret into the input.
    void startReply(const MessageModel &message);
    Composer &composer() const { return *m_composer; }
    bool isSending() const { return m_sending; }
    VoiceNotes &voice() const { return *m_voice; }

    // The other user of a private chat, from its id; none otherwise.
    std::optional<QString> _getPeerUserId() const;

    // Multi-select mode: a press on a message row toggles it.
    bool isSelecting() const { return m_selecting; }
    void setSelecting(bool selecting);
    const QSet<QString> &selectedIds() const { return m_selectedIds; }
    void toggleSelected(const QString &messageId);
    // Enters multi-select mode with that message as the only one chosen.
    void startSelecting(const QString &messageId);

    // The actions of a message's sheet and the forwards.
    MessageActions &actions() const { return *m_actions; }
    // The server agreed: the message leaves the list, or the whole history does.
    void removeMessage(const QString &messageId);
    void clearMessages();

    // Full-screen reading: no app bar, reply bar, typing line or composer.
    bool isFullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen);
    bool isAnnouncementExpanded() const { return m_announcementExpanded; }
    // What the voice bubbles show of the chat's voice player.
    void setVoicePlayState(const VoicePlayState &state);

Q_SIGNALS:
    // The screen's fields changed; the parts drawn from them follow.
    void stateChanged();
    // A press on a message's picture, video or voice body, its file or its card.
    void mediaOpened(const QString &messageId);
    void fileOpened(const QString &messageId);
    void cardOpened(const QString &messageId);
    // A right-click on a message asks for its actions.
    void actionsRequested(const QString &messageId);
    // The selection bar's two ways to forward the chosen messages.
    void forwardSelectedRequested();
    void mergeForwardSelectedRequested();

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // True while the screen is shown and still shows the chat it was taken for.
    bool isShown() const;

    void buildLayout();
    void retranslate();
    void refresh();
    void afterFirstFrame();
    void updateRowContext();
    void onPartClicked(const QModelIndex &index, const RowPart &part);
    void onRowClicked(const QModelIndex &index);
    void lookUpConversationRow();
    std::optional<QString> ownUserId() const;

    // ---- Bars, banner, strip and ground (chat_screen_chrome.cpp) ----
    void buildChrome();
    void updateChrome();
    void placeOverlays();
    void _handleBackShortcut();
    QCoro::Task<> _toggleMute();
    QCoro::Task<> _openChatInfo();
    bool showsFriendBanner() const;
    void paintGround(QPainter &painter, const QRect &rect) const;

    // ---- History (chat_screen.cpp) ----
    QCoro::Task<> _loadBackdrop();
    void _onBackdropChanged();
    QCoro::Task<> _loadHistory();
    void loadOlderWhenAsked();
    void applyPage(const QList<MessageModel> &newestFirst, bool firstLoad);
    QCoro::Task<> _syncNewMessages();
    QCoro::Task<> _reloadFromFirstPage();
    QCoro::Task<> _loadGroupMeta();
    void _scrollToBottom();
    void keepNewestWindow();
    void _onOutboxChanged();
    void _onOutboxSent(const SentMedia &sent);
    void pruneOutbox();

    // ---- Live updates (chat_screen_events.cpp) ----
    void _onWsEvent(const PushEvent &event);
    void _onNewMessage(const MessageModel &message);
    void _onRecalled(const QString &messageId);
    void _onWsReconnected();
    void _handleChatRemoved();
    void _handleGroupInfoUpdated(const push::GroupInfoUpdated &update);
    void didChangeAppLifecycleState(AppLifecycleState state);
    void _markReadInOpenChat();
    void updateTypingLine();

    // ---- Drafts (chat_screen_drafts.cpp) ----
    DraftSnapshot _draftSnapshot() const;
    void _scheduleDraftSave();
    void _flushDraftNow(const std::optional<QString> &chatId = std::nullopt);
    void _onDraftTextChanged();
    void _restoreDraft(const QString &chatId);
    void _applyRestoredDraftReply();
    void _applyRestoredDraftMentions();
    void setInputSilently(const QString &text);
    bool canKeepDrafts() const;

    // ---- Composer (chat_screen_composer.cpp, chat_screen_plus.cpp) ----
    void buildComposer();
    void updateComposer();
    void showNotice(
        const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    void setInputWithCaret(const QString &text, int caret);
    void _onInputEdited();
    bool _canMentionAll() const;
    // What one send took from the composer.
    struct SentText
    {
        QString text;
        std::optional<MessageModel> target;
        QSet<QString> mentions;
    };
    QCoro::Task<> _sendText();
    void saveDraftBeforeSend(const SentText &sent);
    void applySentText(const SentText &sent, const MessageModel &created,
        const std::function<void()> &clearSentDraft);
    void showSendFailure(const SentText &sent, const std::optional<ApiResponse> &response);
    void _restoreDraftAfterSendFailure(const QSet<QString> &sentMentions, const QString &sentText,
        const std::optional<MessageModel> &sentTarget);
    QCoro::Task<> _showMentionPicker();
    void _onPlusChosen(PlusAction action);
    QCoro::Task<> _sendMedia(bool isVideo);
    QCoro::Task<> _captureMedia();
    void _uploadAndSendMedia(const QString &path, bool isVideo);
    QCoro::Task<> _pickAndSendFile();
    QCoro::Task<> _sendContactCard();

    ScreenContext m_context;
    ChatScreenServices m_services;
    ChatScreenArgs m_args;
    // Raised by every chat switch; an answer taken before it lands nowhere.
    RequestGeneration m_switches;

    // Conversation and list.
    ChatHistoryModel *m_history;
    bool m_loading = true;
    bool m_hasMore = true;
    bool m_firstPageFailed = false;
    int m_historyLoads = 0; // in flight
    // Raised by every reload from the newest page; a page asked for before it lands nowhere.
    quint64 m_pageGeneration = 0;
    bool m_olderWanted = false;
    std::optional<QString> m_beforeCursor;
    ChatBackdrop m_backdrop;
    QString m_title;
    std::optional<QString> m_chatType;
    std::optional<QString> m_myRole;
    bool m_muted = false;
    std::optional<Json> m_peer;
    std::optional<QString> m_chatAvatarUrl;
    QHash<QString, QString> m_memberNames;
    QHash<QString, QString> m_memberAvatars;
    std::optional<QString> m_announcement;
    // The chat's information or its members could not be had; a reload asks again.
    bool m_groupMetaFailed = false;
    // The program left the foreground after the newest page was last asked for.
    bool m_awaySinceNewestPage = false;
    bool m_removedHandled = false;
    QPointer<MediaOutbox> m_outbox;

    // Composer and drafts.
    std::unique_ptr<DraftStore> m_drafts;
    std::optional<QString> m_draftUserId;
    bool m_suppressDraftListener = false;
    std::optional<QString> m_pendingDraftReplyId;
    QSet<QString> m_pendingDraftMentionIds;
    bool m_firstPageDone = false;
    bool m_groupMetaDone = false;
    std::optional<MessageModel> m_replyTarget;
    QSet<QString> m_mentionIds;
    bool m_recording = false;
    bool m_sending = false;
    bool m_selecting = false;
    QSet<QString> m_selectedIds;
    QSet<QString> m_expandedProgressIds;

    bool m_fullscreen = false;
    bool m_announcementExpanded = false;

    // Read marks.
    std::unique_ptr<ReadMarkThrottle> m_readMarks;

    // Widgets.
    AppBar *m_appBar;
    QStackedWidget *m_body;
    QWidget *m_spinnerPage;
    EmptyState *m_errorView;
    PaintedListView *m_list;
    MessageBubbleDelegate *m_delegate;
    // The reply bar, the typing line and the composer.
    QWidget *m_composerArea;
    QLabel *m_typingLine;
    ReplyBar *m_replyBar;
    Composer *m_composer;
    // The composer's field.
    QPlainTextEdit *m_input;
    MessageActions *m_actions;
    ChatSelectionBar *m_selectionBar = nullptr;
    ChatFullscreenBar *m_fullscreenBar = nullptr;
    ChatFriendBanner *m_friendBanner = nullptr;
    ChatAnnouncementStrip *m_announcementStrip = nullptr;
    QToolButton *m_fullscreenAction = nullptr;
    QToolButton *m_muteAction = nullptr;
    QToolButton *m_moreAction = nullptr;
    QToolButton *m_exitFullscreen = nullptr;
    // The chat's image ground, decoded once per path and size.
    mutable QImage m_groundImage;
    mutable QString m_groundKey;
    VoiceNotes *m_voice;
};

} // namespace veyra
