/*
 * Builds the bottom sheet in which the user picks the conversation to forward to. Every
 * conversation except the current one becomes a row with a letter avatar tinted by the theme's
 * accent. When no other conversation is left, the sheet shows a centred note instead. The answer
 * is the chosen row's chat id.
 */
#include "screens/chat/forward_picker.h"

#include "l10n.h"
#include "theme/theme.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_look.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace veyra {

QIcon letterAvatarIcon(const QString &name, const QWidget *place)
{
    const KitLook look = KitLook::at(place);
    const QColor accent = look.palette().primary;
    // Drawn as a fixed 64 px square. The circle is the accent at 15% opacity, and the letter is
    // half the side (32 px) in full accent, centred.
    constexpr int kSide = 64;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = accent;
    tint.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(0, 0, kSide, kSide));
    QFont font = look.font(look.theme->textTheme.titleMedium);
    font.setPixelSize(kSide / 2);
    painter.setFont(font);
    painter.setPen(accent);
    painter.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, Avatar::letterFor(name));
    return QIcon(pixmap);
}

QList<ConversationModel> forwardTargets(
    const QList<ConversationModel> &conversations, const QString &currentChatId)
{
    QList<ConversationModel> targets;
    for (const ConversationModel &conversation : conversations) {
        // Only the current id is dropped; every other conversation stays, in the given order.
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
        row.icon = letterAvatarIcon(target.title, context);
        // The object name carries the chat id, so each row can be found by name.
        row.objectName = QStringLiteral("forwardTarget_") + target.chatId;
        options.rows.append(row);
    }
    if (targets.isEmpty()) {
        auto *none = new QLabel(L10n::tr(QStringLiteral("no_other_chat")));
        none->setObjectName(QStringLiteral("noOtherChat"));
        none->setAlignment(Qt::AlignCenter);
        VeyTheme::setRole(none, VeyRole::Secondary);
        // With no rows, this label becomes the sheet's content.
        options.content = none;
    }
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("forwardPicker"));
    const std::optional<QVariant> chosen = co_await sheet->open(context);
    // A sheet closed without a choice answers none.
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

} // namespace veyra
