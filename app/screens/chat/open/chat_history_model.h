#pragma once

#include "models/message_model.h"
#include "screens/chat/bubbles/bubble_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

struct OutgoingMedia;

// The history of the chat on screen: the loaded messages, newest first with no id twice, each with
// the texts its bubble shows, and the chat's pictures and videos still on their way out. Rows run
// top to bottom as the list shows them: the oldest loaded message first, then the newer ones, then
// the pending items, the newest of them last. Every change is reported as the rows it touches, so a
// view keeps its place when an older page comes in above it; a message whose older neighbour
// changes is among them, since whether its row opens with a time divider goes by that neighbour.
class ChatHistoryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The key role is the kit's, so the kit's delegates and view state follow rows by key.
    enum Role
    {
        KeyRole = Qt::UserRole + 1,
    };

    explicit ChatHistoryModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Newest first.
    const QList<MessageModel> &messages() const { return m_messages; }
    const QList<std::shared_ptr<OutgoingMedia>> &pending() const { return m_pending; }
    bool contains(const QString &messageId) const { return m_ordinals.contains(messageId); }
    // The first message with the id; none when it is not loaded.
    const MessageModel *find(const QString &messageId) const;
    // Where the message with the id lies in messages(); -1 when it is not loaded.
    qsizetype indexOf(const QString &messageId) const;

    // The message of a row, or none for a pending row.
    const MessageModel *messageAt(int row) const;
    // What the bubble of a message row shows of its texts, cut when the message came; none for a
    // pending row.
    const BubbleTexts *bubbleTextsAt(int row) const;
    // The message shown just above the row's message (the older neighbour), or none.
    const MessageModel *olderNeighbourAt(int row) const;
    // The pending item of a row, or none for a message row.
    std::shared_ptr<OutgoingMedia> pendingAt(int row) const;
    int rowOfMessage(const QString &messageId) const;

    void clear();
    // An older page, newest first: appends, in order, the messages whose ids are neither loaded
    // nor earlier in the page. Answers how many were added.
    qsizetype appendOlderPage(const QList<MessageModel> &page);
    // Puts the message at the newest end unless its id is loaded; true when it was put there.
    bool insertNewest(const MessageModel &message);
    // Puts the messages, newest first, below the `above` newest ones (which came after them),
    // those whose ids are neither loaded nor earlier in the list. Answers how many were put in.
    qsizetype insertBelowNewest(const QList<MessageModel> &newestFirst, qsizetype above);
    // What a catch-up read back from the newest end, newest first, down to the messages the list
    // held before: a message of it that is not loaded goes right below the nearest newer one of
    // it that is, or below the `above` newest (which came after all of it) when none is. So
    // messages shown while the list was behind keep their places among those it missed. Answers
    // how many were put in.
    qsizetype insertMissed(const QList<MessageModel> &newestFirst, qsizetype above);
    // Replaces the first message with that id; false when none is loaded.
    bool replaceMessage(const QString &messageId, const MessageModel &replacement);
    // Takes the message with that id out; false when none is loaded.
    bool removeMessage(const QString &messageId);
    // Keeps the newest `kept` messages and lets the older ones go. Answers how many went.
    qsizetype dropOldestBeyond(qsizetype kept);
    // Marks read every unread message of the user. Answers how many changed.
    qsizetype markOwnMessagesRead(const std::optional<QString> &userId);
    // The chat's pending items, newest first, as the outbox now holds them.
    void setPending(const QList<std::shared_ptr<OutgoingMedia>> &newestFirst);
    // Every row is to be drawn anew: what the rows show besides their own data changed.
    void touchAll();
    void touchMessage(const QString &messageId);

private:
    int rowOfIndex(qsizetype messageIndex) const;
    // The message at the index (if any) lies next to another older message now: its row is to be
    // measured and drawn anew.
    void olderNeighbourChanged(qsizetype messageIndex);
    // The messages whose ids are neither loaded nor earlier in the list.
    QList<const MessageModel *> unloaded(const QList<MessageModel> &messages) const;
    static QString pendingKey(const OutgoingMedia *item);

    QList<MessageModel> m_messages;
    // The bubble texts of each message, in the same order.
    QList<BubbleTexts> m_texts;
    // Each loaded id's place, counted down from the newest message's ordinal: older pages take
    // the next lower numbers and newer messages the next higher, so neither renumbers the rest
    // and looking a message up costs the same at any length of the chat.
    QHash<QString, qint64> m_ordinals;
    qint64 m_newestOrdinal = 0;
    QList<std::shared_ptr<OutgoingMedia>> m_pending;
};

} // namespace veyra
