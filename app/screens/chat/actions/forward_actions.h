#pragma once

#include "models/message_model.h"
#include "screens/screen_context.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace veyra {

class OpenChat;

// Forwarding from the open chat: one message, the chosen messages one by one, or the chosen
// messages as one merged card. Each first asks for the target chat. Lives as the page's child.
class ForwardActions : public QObject
{
    Q_OBJECT

public:
    ForwardActions(const ScreenContext &context, OpenChat &chat, QWidget *page);

    QCoro::Task<std::optional<QString>> _pickForwardTarget();
    QCoro::Task<> _forward(MessageModel message);
    QCoro::Task<> _forwardSelected();
    QCoro::Task<> _mergeForwardSelected();

private:
    // The chosen messages still loaded, newest first, as the chat holds them now.
    QList<MessageModel> selectedMessages() const;
    // The same of the messages with these ids.
    QList<MessageModel> loadedMessages(const QSet<QString> &ids) const;
    // Whether the message is recalled, or the chat has heard of its recall since it was taken.
    bool recalledSince(const MessageModel &message) const;
    // Asks the server about those of the chosen messages whose recall the chat may not have
    // heard of; the chat shows what it says. Answers whether its word on each is known; when not,
    // the user has been told and nothing is to go.
    QCoro::Task<bool> checkChosenWithServer(QSet<QString> chosen);
    // The merged card of the messages, as this chat names their senders.
    Json mergedCard(const QList<MessageModel> &messages) const;
    // Tells the user when the card is larger than the server takes a card: nothing goes. Answers
    // whether it told.
    bool toldTooLarge(qsizetype chosen, const Json &card);
    void notify(const QString &text);

    ScreenContext m_context;
    QPointer<OpenChat> m_chat;
    QPointer<QWidget> m_page;
};

} // namespace veyra
