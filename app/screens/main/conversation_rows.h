#pragma once

#include "models/conversation_model.h"
#include "widgets/list/keyed_list_model.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

namespace veyra {

class Clock;

// One row of the conversation list as it is painted: either the header that folds the pinned
// conversations, or one conversation with everything its row shows worked out, so that two
// snapshots compare by value and only rows that really changed are repainted.
struct ConversationRow
{
    enum class Kind
    {
        PinnedHeader,
        Conversation,
    };

    QString key;
    Kind kind = Kind::Conversation;
    // Header: how many conversations are pinned, and whether their rows are shown.
    int pinnedCount = 0;
    bool expanded = false;
    // Conversation.
    QString chatId {};
    QString type {};
    QString title {}; // as the server has it, possibly empty
    QString avatarUrl {};
    QString peerUserId {};
    QString preview {};
    QString time {};
    qint64 unread = 0;
    bool muted = false;
    bool pinned = false;
    bool deviceSync = false;
    bool mobilePeer = false; // device-sync rows: the paired device is a phone

    // The title as shown: "用户" for an empty one.
    QString shownTitle() const;
    // The header's text, e.g. "3个置顶聊天".
    QString headerText() const;

    bool operator==(const ConversationRow &) const = default;
};

// "convo:" + type + ":" + chat id: ties a row's swipe and press state to its conversation when
// the list changes order.
QString conversationRowKey(const ConversationModel &conversation);

// The list time label of an ISO-8601 time: today (or later) hours:minutes, then "昨天", the
// weekday within a week, month/day within the year, else year/month/day. Empty when absent or
// unreadable.
QString conversationTimeLabel(const std::optional<QString> &time, const Clock &clock);

// What the store knows of a device-sync chat's paired device.
using PairedDeviceType = std::function<std::optional<QString>(const QString &chatId)>;

ConversationRow conversationRow(
    const ConversationModel &conversation, const Clock &clock, const PairedDeviceType &paired);

// The rows of the list in the store's order: a header when anything is pinned, the pinned
// conversations only while that section is expanded, then the others.
QList<ConversationRow> conversationRows(const QList<ConversationModel> &conversations,
    bool pinnedExpanded, const Clock &clock, const PairedDeviceType &paired);

class ConversationRowModel : public KeyedRowModel<ConversationRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const ConversationRow &row) const override;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::ConversationRow)
