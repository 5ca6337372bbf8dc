#pragma once

#include "providers/bot_chat_histories.h"
#include "screens/message_center/center_item.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace veyra {

class MessageCenterUnread;

// The items of the message center and the user's marks on them, without any widget: which bot
// texts are fetched and how a load is guarded, what each item is (pending, replied, handled, in
// progress) and who may act on them. The unread counts belong to the unread store; this model
// reads it, updates it and adopts its marks after every load, but counts nothing itself.
//
// Loads may overlap: each takes a generation, and only the newest one's result is kept. A load
// that outlives the model, or the screen it serves, changes nothing. The bot conversations are
// read through the unread store's holder, so a load asks only for what changed since the store's
// last run, and a load and the run that follows it are one read.
class MessageCenterModel : public QObject
{
    Q_OBJECT

public:
    // Reads the account, conversations, API, unread store, preferences and clock of `context`.
    // `shown` tells whether the screen is still shown; a load that ends after it is closed is
    // dropped.
    MessageCenterModel(
        const ScreenContext &context, std::function<bool()> shown, QObject *parent = nullptr);

    static constexpr std::chrono::seconds kLoadLimit { 8 };

    // The bot conversations of the store, newest 100 messages each, read through the unread
    // store's holder. One failing conversation fails the whole fetch.
    static QCoro::Task<CenterData> _fetchCenterData(QPointer<MessageCenterUnread> unread,
        BotChatSources sources, BotChatHistories::Renewal renewal);

    // At opening what is held and unchanged is taken; a pull or a retry asks for everything.
    QCoro::Task<> _load(BotChatHistories::Renewal renewal = BotChatHistories::Renewal::KeepHeld);
    void _restorePrefs();
    void _savePrefs();

    bool _isOperator() const;
    QList<CenterItem> _of(VeyMessageCategory category) const;
    bool _replied(const CenterItem &item) const;
    bool _isTodo(const CenterItem &item) const;
    // The newest pending consultation.
    std::optional<CenterItem> _quickReplyTarget() const;
    void _toggleHandled(const CenterItem &item);
    void _toggleInProgress(const CenterItem &item);
    void setReceiptsInCenter(bool on);

    const QList<CenterItem> &items() const { return _items; }
    const QSet<QString> &handled() const { return _handled; }
    const QSet<QString> &inProgress() const { return _inProgress; }
    bool receiptsInCenter() const { return _receiptsInCenter; }
    bool loading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    int loadSeq() const { return _loadSeq; }

Q_SIGNALS:
    // Something shown changed: redraw.
    void changed();

private:
    bool isShown() const;
    // The key an account's own marks are stored under; the bare key for marks of the account
    // that an older version stored without one.
    QString storedKey(const QString &key) const;
    // Flips the item's mark in `marks`, taking it out of `exclusive` when it is set, and mirrors
    // the new mark to the unread store.
    void toggleMark(QSet<QString> &marks, QSet<QString> &exclusive, const CenterItem &item,
        void (MessageCenterUnread::*mirror)(const QString &, bool));
    BotChatSources sources() const;

    ScreenContext m_context;
    MessageCenterUnread *m_unread;
    std::function<bool()> m_shown;
    QList<CenterItem> _items;
    QHash<QString, OperatorAnswer> _replies;
    QSet<QString> _handled;
    QSet<QString> _inProgress;
    bool _receiptsInCenter = true;
    bool _loading = true;
    std::optional<QString> _error;
    int _loadSeq = 0;
};

} // namespace veyra
