#pragma once

#include "models/message_model.h"
#include "screens/chat/merged/merged_payload.h"
#include "widgets/kit_icons.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// The entries of a message's actions sheet, in the order they are listed.
enum class MessageAction
{
    Recall,
    Copy,
    Reply,
    MultiSelect,
    Forward,
    Favorite,
    Delete,
    ReadBy,
    ExportChat,
    Report,
    ClearHistory,
};

// How long after sending a message its sender can still take it back, in whole seconds.
inline constexpr qint64 kRecallWindowSeconds = 120;

// Whether the signed-in user can still recall the message at `now`: an own message that is not
// recalled and at most two minutes old. A message without a time always can; one whose time does
// not read never can; one sent "in the future" (a clock ahead of ours) still can.
bool canRecall(
    const MessageModel &message, const std::optional<QString> &ownUserId, const QDateTime &now);

// The entries the sheet offers for the message, in order.
QList<MessageAction> visibleMessageActions(
    const MessageModel &message, const std::optional<QString> &ownUserId, const QDateTime &now);

// The text key of an entry.
QString messageActionKey(MessageAction action);

// How an entry is drawn: its icon, the icon's colour in the theme, and whether its text is in
// the error colour.
struct MessageActionLook
{
    KitIcon icon;
    IconRole tint;
    bool danger = false;
};

// Green-grey for the everyday entries, amber for recall, gold for the favourite, red for what
// removes or reports.
MessageActionLook messageActionLook(MessageAction action);

// The chosen messages as forwarded one by one: oldest first, so the target chat shows them in the
// order they were written. `newestFirst` is the order the chat holds them in.
QList<MessageModel> oneByOneForwardOrder(const QList<MessageModel> &newestFirst);

// What a forward of the chosen messages takes: those not recalled, in the order given, and how
// many it leaves out because their sender has recalled them since. A recalled message never
// leaves the chat again, whether its recall came before the choice or while it stood.
struct ForwardChoice
{
    QList<MessageModel> messages;
    qsizetype recalled = 0;
};
ForwardChoice forwardChoiceOf(const QList<MessageModel> &chosen);

// The notice after a forward that left recalled messages out: what it did, and how many of them
// did not go.
QString withRecalledLeftOut(const QString &notice, qsizetype recalled);

// The notice when every message a forward was to take has been recalled: nothing went.
QString allRecalledNotice(qsizetype recalled);

// Whether `chosen` messages whose card measures `size` go as one merged card within the server's
// `bound` of bytes: none when they do, else the notice that nothing went, why, and how many of the
// newest of them would go.
std::optional<QString> mergedCardRefusal(
    qsizetype chosen, const MergedCardSize &size, qsizetype bound);

// How a one-by-one forward went: the messages sent, the ones the server took, the text of the
// last refusal, and the recalled ones left out.
struct ForwardTally
{
    qsizetype total = 0;
    qsizetype successes = 0;
    QString lastFailure {};
    qsizetype recalled = 0;
};

// The notice after a one-by-one forward: the count when every message sent went, else the last
// refusal; then the recalled messages left out.
QString oneByOneForwardNotice(const ForwardTally &tally);

// The notice when the server refuses a report: the failure, with the server's reason where it gives
// one (too many reports still open).
QString reportRefusedNotice(const std::optional<QString> &reason);

} // namespace veyra
