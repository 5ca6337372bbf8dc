/*
 * Builds the list of chats a message can be forwarded to and offers it as a bottom sheet with one
 * row per chat other than the current one. forwardTargets does the filtering. pickForwardTarget
 * turns each target into a row whose value is its chat id, so the sheet's answer converts straight
 * back to that id. When nothing is left, the sheet shows a centred note instead of rows.
 */
#include "screens/chat/actions/forward_picker.h"

#include "l10n.h"
#include "theme/theme.h"
#include "widgets/bottom_sheet.h"
#include "widgets/list/row_painting.h"

#include <QLabel>

namespace veyra {

QList<ConversationModel> forwardTargets(
    const QList<ConversationModel> &conversations, const QString &currentChatId)
{
    QList<ConversationModel> targets;
    for (const ConversationModel &conversation : conversations) {
        // Only the chat id decides which chats are kept. Repeated entries of other chats stay as
        // they come, in the given order.
        if (conversation.chatId != currentChatId)
            targets.append(conversation);
    }
    return targets;
}

QCoro::Task<std::optional<QString>> pickForwardTarget(
    QWidget *context, QList<ConversationModel> conversations, QString currentChatId)
{
    SheetOptions options;
    options.title = L10n::tr(QStringLiteral("select_forward_target"));
    const QList<ConversationModel> targets = forwardTargets(conversations, currentChatId);
    for (const ConversationModel &target : targets) {
        SheetRow row;
        row.value = target.chatId;
        row.title = target.title;
        row.icon = RowPainting::letterAvatarIcon(target.title, context);
        // The id suffix gives each row its own object name, so a row can be found by chat.
        row.objectName = QStringLiteral("forwardTarget_") + target.chatId;
        options.rows.append(row);
    }
    // With no targets the sheet has no rows, so this label, passed in as the sheet's content, is
    // all it shows.
    if (targets.isEmpty()) {
        auto *none = new QLabel(L10n::tr(QStringLiteral("no_other_chat")));
        none->setObjectName(QStringLiteral("noOtherChat"));
        none->setAlignment(Qt::AlignCenter);
        VeyTheme::setRole(none, VeyRole::Secondary);
        options.content = none;
    }
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("forwardPicker"));
    const std::optional<QVariant> chosen = co_await sheet->open(context);
    // A dismissed sheet gives no value, and this returns nullopt rather than an empty id.
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

} // namespace veyra
