#pragma once

#include "chat_appearance/chat_appearance.h"
#include "models/message_model.h"
#include "screens/chat/open/open_chat.h"
#include "screens/screen_context.h"
#include "widgets/list/row_delegate.h"
#include "widgets/multi_line_field.h"
#include "widgets/reloadable_page.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <chrono>

class QKeyEvent;
class QLabel;
class QPainter;
class QToolButton;
class QStackedWidget;

namespace veyra {

class AppBar;
class ChatAnnouncementStrip;
class ChatFriendBanner;
class ChatFullscreenBar;
class ChatSelectionBar;
class MessageActions;
class Composer;
class MessageBubbleDelegate;
class EmptyState;
class PaintedListView;
class ReplyBar;
enum class PlusAction;
struct VoicePlayState;
class VoiceNotes;

// The screen of one conversation: the bars, the history list, the composer and the overlays,
// wired to the open chat that holds the chat's state. The same screen can be handed another
// chat.
class ChatScreen : public QWidget, public ReloadablePage
{
    Q_OBJECT

public:
    ChatScreen(const ScreenContext &context, const QVariantMap &arguments);
    ChatScreen(const ScreenContext &context, OpenChatArgs args, OpenChatServices services);
    ~ChatScreen() override;

    // The chat shown, its history, details, draft and the messages chosen.
    OpenChat &chat() const { return *m_chat; }
    // Shows another chat in this screen.
    void showChat(OpenChatArgs args);
    // A first page, or the chat's information, that failed is asked for again (the error view's
    // retry).
    void reloadFailed() override;

    const ChatBackdrop &backdrop() const { return m_backdrop; }
    // Makes the message the reply target and puts the caret into the input.
    void startReply(const MessageModel &message);
    Composer &composer() const { return *m_composer; }
    VoiceNotes &voice() const { return *m_voice; }

    // The actions of a message's sheet and the forwards.
    MessageActions &actions() const { return *m_actions; }

    // Full-screen reading: no app bar, reply bar, typing line or composer.
    bool isFullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen);
    bool isAnnouncementExpanded() const { return m_announcementExpanded; }
    // What the voice bubbles show of the chat's voice player.
    void setVoicePlayState(const VoicePlayState &state);

Q_SIGNALS:
    // What the screen draws changed; the parts drawn from it follow.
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
    bool isShown() const;

    void buildLayout();
    void wireChat();
    void retranslate();
    void refresh();
    void onChatSwitched();
    void updateRowContext();
    void onPartClicked(const QModelIndex &index, const RowPart &part);
    void onRowClicked(const QModelIndex &index);
    void scrollToNewest();
    void updateTypingLine();
    void showNotice(
        const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    void leaveRemovedChat();

    // ---- Bars, banner, strip and ground (chat_screen_chrome.cpp) ----
    void buildChrome();
    void updateChrome();
    void placeOverlays();
    void _handleBackShortcut();
    QCoro::Task<> _openChatInfo();
    void paintGround(QPainter &painter, const QRect &rect) const;
    QCoro::Task<> _loadBackdrop();
    void _onBackdropChanged();

    // ---- Composer (chat_screen_composer.cpp, chat_screen_plus.cpp) ----
    void buildComposer();
    void updateComposer();
    void _onInputEdited();
    QCoro::Task<> _showMentionPicker();
    void _onPlusChosen(PlusAction action);
    QCoro::Task<> _sendMedia(bool isVideo);
    QCoro::Task<> _captureMedia();
    QCoro::Task<> _pickAndSendFile();
    QCoro::Task<> _sendContactCard();

    ScreenContext m_context;
    OpenChat *m_chat;
    ChatBackdrop m_backdrop;
    // The progress lines of bot messages opened to their full length.
    QSet<QString> m_expandedProgressIds;
    bool m_fullscreen = false;
    bool m_announcementExpanded = false;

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
    VeyPlainTextEdit *m_input;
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
