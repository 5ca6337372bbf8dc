/*
 * Pure functions with no widget state: what unread mark a conversation row shows, and what its
 * long-press sheet offers. Both return plain values with equality; the delegate uses the mark, and
 * the chats tab builds its sheet from the entries.
 */
#include "screens/main/chats_rules.h"

namespace veyra {

UnreadMark unreadMarkOf(qint64 unread, bool muted)
{
    // A count of zero or below shows nothing, muted or not; for example, unread 0 and muted gives
    // the all-false default.
    if (unread <= 0)
        return {};
    if (muted)
        return { true, true };
    // The count is capped as text only: 99 reads "99", 100 reads "99+".
    return { true, false, unread > 99 ? QStringLiteral("99+") : QString::number(unread) };
}

QList<ChatSheetEntry> chatSheetEntries(bool pinned, bool muted)
{
    // Titles are literal strings rather than L10n lookups. The pin icon turns accent while pinned,
    // and mute swaps the bell for the crossed bell; each entry carries its ChatSheetAction, so the
    // caller goes by that value, not by position.
    return {
        { ChatSheetAction::MarkRead, QStringLiteral("标为已读"), KitIcon::MarkRead,
            IconRole::Normal, QStringLiteral("actionMarkRead") },
        { ChatSheetAction::Pin,
            pinned ? QStringLiteral("取消置顶该聊天") : QStringLiteral("置顶该聊天"), KitIcon::Pin,
            pinned ? IconRole::Accent : IconRole::Normal, QStringLiteral("actionPin") },
        { ChatSheetAction::Mute,
            muted ? QStringLiteral("取消消息免打扰") : QStringLiteral("消息免打扰"),
            muted ? KitIcon::BellOff : KitIcon::Bell, IconRole::Normal,
            QStringLiteral("actionMute") },
        { ChatSheetAction::Hide, QStringLiteral("不显示该聊天"), KitIcon::EyeOff, IconRole::Normal,
            QStringLiteral("actionHide") },
    };
}

} // namespace veyra
