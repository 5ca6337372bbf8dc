#pragma once

#include "widgets/kit_icons.h"

#include <QList>
#include <QString>

namespace veyra {

// The unread mark at the end of a conversation row's second line.
struct UnreadMark
{
    bool shown = false;
    // A muted chat shows a plain dot instead of the count.
    bool dot = false;
    QString text {}; // the pill's count, "99+" above 99; empty for the dot

    bool operator==(const UnreadMark &) const = default;
};

UnreadMark unreadMarkOf(qint64 unread, bool muted);

// The entries of a conversation's long-press sheet, in the order they are listed.
enum class ChatSheetAction
{
    MarkRead,
    Pin,
    Mute,
    Hide,
};

struct ChatSheetEntry
{
    ChatSheetAction action = ChatSheetAction::MarkRead;
    QString title {};
    KitIcon icon = KitIcon::MarkRead;
    IconRole role = IconRole::Normal;
    QString objectName {};

    bool operator==(const ChatSheetEntry &) const = default;
};

// The pin and mute entries offer the opposite of how the chat stands.
QList<ChatSheetEntry> chatSheetEntries(bool pinned, bool muted);

} // namespace veyra
