#pragma once

#include "models/message_model.h"
#include "screens/chat/actions/message_actions_rules.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace veyra {

class OpenChat;
class ExportSavePort;
class ForwardActions;
class StepGuard;

// What a press-and-hold (or right click) on a message offers: the actions sheet and every
// action in it, acting on the open chat. Each action applies only its own result, and only while
// the chat it was started in is still on screen. Lives as the page's child; its sheets, dialogs
// and notices belong to the page.
class MessageActions : public QObject
{
    Q_OBJECT

public:
    MessageActions(const ScreenContext &context, OpenChat &chat, QWidget *page);
    ~MessageActions() override;

    // Where exports are saved; the system's save dialog unless set.
    void setSavePort(std::shared_ptr<ExportSavePort> port);
    ForwardActions &forwarding() const { return *m_forwarding; }

    // The sheet for the loaded message with that id; completes once the chosen action has.
    QCoro::Task<> showActions(QString messageId);

    bool _canRecall(const MessageModel &message) const;
    QCoro::Task<> _recall(MessageModel message);
    void _copy(const MessageModel &message);
    void _reply(const MessageModel &message);
    void _multiSelect(const MessageModel &message);
    QCoro::Task<> _favorite(MessageModel message);
    QCoro::Task<> _deleteMessage(MessageModel message);
    QCoro::Task<> _showReadList(MessageModel message);
    QCoro::Task<> _exportChat();
    QCoro::Task<> _report(MessageModel message);
    QCoro::Task<> _clearHistory();

private:
    QCoro::Task<> run(MessageAction action, MessageModel message);
    std::optional<QString> ownUserId() const;
    void notify(const QString &text);
    // Holds while this and the chat it acts on are still shown.
    StepGuard stillActing() const;

    ScreenContext m_context;
    QPointer<OpenChat> m_chat;
    QPointer<QWidget> m_page;
    std::shared_ptr<ExportSavePort> m_savePort;
    ForwardActions *m_forwarding;
};

} // namespace veyra
