#pragma once

#include "models/message_model.h"
#include "providers/app_lifecycle.h"
#include "providers/draft_store.h"
#include "screens/screen_context.h"
#include "services/push_event.h"
#include "utils/json.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace veyra {

class ChatApi;
class ChatHistoryModel;
class ChatHistoryWindow;
class MessageOutbox;
class ReadMarkThrottle;
struct OutgoingMedia;
struct OutgoingMessage;
struct SendOutcome;
struct SentMedia;
struct ServerCheck;

// Which chat is open.
struct OpenChatArgs
{
    // Empty while the conversation does not exist yet (a bot's first chat).
    QString chatId;
    // Shown until the chat information names the chat.
    QString title;
    // Goes with every send when given: the other user's id, or "bot:" and the bot's id.
    std::optional<QString> toUserId;

    // From the route's arguments "chatId", "title" and "toUserId".
    static OpenChatArgs fromArguments(const QVariantMap &arguments);
};

// The open chat's own steps on the server, which tests replace; of() gives the program's, through
// the context's API and conversation store.
struct OpenChatServices
{
    std::shared_ptr<ChatApi> api;
    // Marks a chat read on the server; the chat does not wait for it.
    std::function<void(const QString &chatId)> markRead;

    static OpenChatServices of(const ScreenContext &context);
};

// The chat the user has open, without any of its widgets: the history (a ChatHistoryWindow), the
// chat's details (title, kind, the user's role, members, announcement), the composer's draft
// (text, reply target, mentions), read marks while the user looks at it, the chosen messages, and
// the chat's push events. Every message it sends goes
// through the program's outbox. The same object can be handed another chat; every answer then
// applies only to the chat it was asked for.
//
// Its screen owns it and tells it whether the chat is on screen; it answers with signals the
// screen draws from.
class OpenChat : public QObject
{
    Q_OBJECT

public:
    OpenChat(const ScreenContext &context, OpenChatArgs args, OpenChatServices services,
        QObject *parent = nullptr);
    ~OpenChat() override;

    // Whether the chat is on screen now; without one it always is. Events, answers and marks
    // that come while it is not are passed over.
    void setShownCheck(std::function<bool()> shown);
    bool isShown() const;
    // Whether the reader is at the newest message; without one they count as scrolled back, and
    // only the way to the newest end lets older messages go.
    void setReaderAtNewestCheck(std::function<bool()> atNewest);
    // The history row heading the reader's view (-1 for none); without one a catch-up reads
    // around no reader's place.
    void setReaderRowCheck(std::function<int()> firstRow);
    // Restores the draft, follows this device's lock and asks for the newest page; then, once
    // the screen had its first frame, listens to the push channel and the outbox, marks the chat
    // read and asks for its information.
    void start();
    // Shows another chat: what belonged to the old one goes, its draft is stored.
    void showChat(OpenChatArgs args);
    // Raised by every chat switch; an answer taken before it lands nowhere.
    quint64 switches() const { return m_switches.current(); }

    const QString &chatId() const { return m_args.chatId; }
    const std::optional<QString> &toUserId() const { return m_args.toUserId; }

    // ---- History ----
    ChatHistoryModel &history() const;
    // Newest first.
    const QList<MessageModel> &messages() const;
    bool isLoading() const;
    bool hasMore() const;
    bool firstPageFailed() const;
    // The next older page, when there is one; one page at a time.
    void loadOlder();
    // A first page, or the chat's information, that failed is asked for again.
    void reloadFailed();
    // Keeps the window of the newest messages and asks the screen to show the newest end.
    void showNewest();
    // The server agreed: the message leaves the list, or the whole history does.
    void removeMessage(const QString &messageId);
    void clearMessages();
    // A failed picture or video is sent again.
    void retry(const std::shared_ptr<OutgoingMedia> &item);
    // Before listed messages leave the chat by their content: the server's word on those whose
    // changes the list may have missed (ChatHistoryWindow::checkWithServer).
    QCoro::Task<ServerCheck> checkWithServer(QSet<QString> ids);

    // ---- Details ----
    const QString &title() const { return m_title; }
    const std::optional<QString> &chatType() const { return m_chatType; }
    bool isGroupChat() const { return m_chatType == QStringLiteral("group"); }
    const std::optional<QString> &myRole() const { return m_myRole; }
    bool canMentionAll() const;
    bool isMuted() const { return m_muted; }
    const std::optional<Json> &peer() const { return m_peer; }
    const std::optional<QString> &chatAvatarUrl() const { return m_chatAvatarUrl; }
    const std::optional<QString> &announcement() const { return m_announcement; }
    const QHash<QString, QString> &memberNames() const { return m_memberNames; }
    const QHash<QString, QString> &memberAvatars() const { return m_memberAvatars; }
    // Whether the friend banner offers the peer: a private chat whose peer is no friend.
    bool peerIsStranger() const;
    // The other user of a private chat, from its id; none otherwise.
    std::optional<QString> _getPeerUserId() const;
    std::optional<QString> ownUserId() const;
    QCoro::Task<> toggleMute();
    // After the chat's information page: the conversation list, the group's information and the
    // history from the newest page again.
    QCoro::Task<> reloadAfterInfo(bool group);
    // The members to offer for a mention, when the chat is a group the list knows; none when
    // there is nothing to offer or the chat moved on meanwhile.
    QCoro::Task<std::optional<QList<Json>>> mentionCandidates();

    // ---- Composer and draft ----
    const QString &composerText() const { return m_composerText; }
    // The user changed the composer's text (or moved its caret); the draft follows after the
    // delay.
    void composerEdited(const QString &text);
    // Puts text into the composer for the user, as a mention does; the draft follows.
    void replaceComposerText(const QString &text, int caret);
    const std::optional<MessageModel> &replyTarget() const { return m_replyTarget; }
    void setReplyTarget(std::optional<MessageModel> target);
    // Makes the message the reply target; the screen puts the caret into the input.
    void startReply(const MessageModel &message);
    const QSet<QString> &mentionIds() const { return m_mentionIds; }
    void setMentionIds(QSet<QString> ids);
    void addMention(const QString &userId);
    // While a voice note is being recorded no draft is kept.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    // Stores the draft at once, as leaving the chat does.
    void flushDraft();

    // ---- Sending ----
    bool isSending() const { return m_sending; }
    // The composer's text, with its reply target and mentions.
    QCoro::Task<> sendText();
    QCoro::Task<> sendFile(QString path);
    QCoro::Task<> sendCard(Json payload);
    // A picture or video: pending in the list until the server's message takes its place.
    void sendMedia(const QString &path, bool isVideo);
    // A message sent for this chat by another part of the screen (a voice note).
    void showSent(const MessageModel &message);

    // ---- Choosing ----
    bool isSelecting() const { return m_selecting; }
    void setSelecting(bool selecting);
    const QSet<QString> &selectedIds() const { return m_selectedIds; }
    void toggleSelected(const QString &messageId);
    // Enters multi-select mode with that message as the only one chosen.
    void startSelecting(const QString &messageId);

Q_SIGNALS:
    // Any field the screen draws changed.
    void changed();
    // The chat shown is another one now.
    void chatSwitched();
    // The composer's text was put there by the chat (a restored draft, a send); the screen shows
    // it without taking it for an edit.
    void composerTextReplaced(const QString &text, int caret);
    void replyStarted();
    void sendingChanged(bool sending);
    // The list is to go to its newest end.
    void newestShown();
    // The first page is in.
    void firstPageShown();
    // An older page came, failed or is no longer awaited; `failed` offers to try again.
    void olderPageSettled(bool failed);
    // The server answers again: an older page that failed is worth asking for once more.
    void olderPagesRetryable();
    // A recalled message's media are no longer to be kept.
    void mediaRecalled(const QString &url);
    // The user was taken out of the chat.
    void removed();
    void noticeRequested(const QString &text, std::chrono::milliseconds duration);

private:
    void notice(const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    void listen();
    void lookUpConversationRow();
    MessageOutbox *outbox();

    // History.
    void onFirstPageAnswered();
    void onCaughtUp();
    QCoro::Task<> _loadGroupMeta();
    void _onOutboxChanged();
    void _onOutboxSent(const SentMedia &sent);
    void pruneOutbox();

    // Push events and read marks.
    void _onWsEvent(const PushEvent &event);
    void _onNewMessage(const MessageModel &message);
    void _onWsReconnected();
    void onDevicesChanged();
    void _handleChatRemoved();
    void _handleGroupInfoUpdated(const push::GroupInfoUpdated &update);
    void didChangeAppLifecycleState(AppLifecycleState state);
    void _markReadInOpenChat();
    // Where every read mark of the throttle goes.
    void sendReadMark(const QString &chatId);

    // Drafts.
    bool canKeepDrafts() const;
    DraftSnapshot _draftSnapshot() const;
    void _scheduleDraftSave();
    void _flushDraftNow(const std::optional<QString> &chatId = std::nullopt);
    void _restoreDraft(const QString &chatId);
    void _applyRestoredDraftReply();
    void _applyRestoredDraftMentions();
    void setComposerTextSilently(const QString &text, int caret = -1);

    // Sending.
    OutgoingMessage outgoing(const QString &contentType) const;
    // What a failed send tells, by how far it got.
    struct FailureTexts
    {
        // Put before the reason when no answer came; none tells `sendFailed` instead.
        std::optional<QString> fault;
        QString uploadFailed;
        QString sendFailed;
    };
    // Sends the message and shows it once the server has it, while the chat shows the chat it
    // was sent in.
    QCoro::Task<> sendAndShow(OutgoingMessage message, FailureTexts texts);
    struct SentText
    {
        QString text;
        std::optional<MessageModel> target;
        QSet<QString> mentions;
    };
    void saveDraftBeforeSend(const SentText &sent);
    void applySentText(const SentText &sent, const MessageModel &created,
        const std::function<void()> &clearSentDraft);
    void _restoreDraftAfterSendFailure(const SentText &sent);
    void setSending(bool sending);

    ScreenContext m_context;
    OpenChatServices m_services;
    OpenChatArgs m_args;
    std::function<bool()> m_shown;
    std::function<bool()> m_readerAtNewest;
    std::function<int()> m_readerRow;
    RequestGeneration m_switches;

    ChatHistoryWindow *m_window;
    QPointer<MessageOutbox> m_outbox;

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
    bool m_removedHandled = false;

    // A read mark covers the whole chat on the server, so none goes out while the list may lack
    // messages (its window is behind); one asked for meanwhile goes once it has caught up.
    bool m_markWithheld = false;

    std::unique_ptr<DraftStore> m_drafts;
    std::optional<QString> m_draftUserId;
    QString m_composerText;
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

    std::unique_ptr<ReadMarkThrottle> m_readMarks;
};

// Taken before a wait: afterwards true only while the chat is still on screen and still the chat
// it was when taken.
class OpenChatGuard
{
public:
    explicit OpenChatGuard(const OpenChat *chat)
        : m_chat(chat)
        , m_switches(chat ? chat->switches() : 0)
    { }

    explicit operator bool() const
    {
        return m_chat && m_chat->isShown() && m_chat->switches() == m_switches;
    }

private:
    QPointer<const OpenChat> m_chat;
    quint64 m_switches;
};

} // namespace veyra
