/*
 * A card for one bot: a header with its icon, name and status pill, the token preview with a copy
 * button, a row of action buttons, and a line of allowed chat ids when there are any. The card
 * does no work itself. Every button only emits actionTriggered with its Action, and the owner
 * reads bot() to know which bot that concerns. The icons are painted by applyLook, which
 * followLook runs, so they take the colours of the current look.
 */
#include "screens/bots/bot_card.h"

#include "l10n.h"
#include "screens/bots/monospace.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/tone_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// The labels are plain text, so a bot's name, token or ids show as typed and are never read as
// markup.
QLabel *plainLabel(const QString &text, const QString &objectName, VeyRole role)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(label, role);
    return label;
}

} // namespace

BotCard::BotCard(const BotModel &bot, QWidget *parent)
    : QFrame(parent)
    , m_bot(bot)
    , m_icon(new QLabel)
    , m_copy(new QToolButton)
{
    // The object name carries the bot's id; a bot with id "42" gives "botCard_42", so each card
    // can be found by name.
    setObjectName(QStringLiteral("botCard_") + bot.id);
    VeyTheme::setRole(this, VeyRole::Card);
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();

    auto *status = new TonePill;
    status->setObjectName(QStringLiteral("botStatus"));
    // An active bot gets a calm 活跃 pill and an inactive one an alert 停用 pill.
    status->setPill(bot.isActive ? QStringLiteral("活跃") : QStringLiteral("停用"),
        bot.isActive ? PillTone::Calm : PillTone::Alert);
    auto *name = plainLabel(bot.name, QStringLiteral("botName"), VeyRole::Title);
    // An Ignored horizontal policy lets a long name shrink to the room left between the icon and
    // the pill, instead of widening the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *head = new QHBoxLayout;
    head->setSpacing(int(metrics.chipSpacing));
    head->addWidget(m_icon);
    head->addWidget(name, 1);
    head->addWidget(status);

    auto *token = plainLabel(bot.tokenPreview(), QStringLiteral("tokenPreview"), VeyRole::Body);
    useMonospace(token);
    m_copy->setObjectName(QStringLiteral("copyTokenButton"));
    m_copy->setAutoRaise(true);
    m_copy->setToolTip(L10n::tr(QStringLiteral("n009")));
    connect(
        m_copy, &QToolButton::clicked, this, [this] { Q_EMIT actionTriggered(Action::CopyToken); });
    auto *tokenRow = new QHBoxLayout;
    tokenRow->addWidget(token);
    tokenRow->addWidget(m_copy);
    tokenRow->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    actions->addWidget(actionButton(
        L10n::tr(QStringLiteral("n064")), QStringLiteral("guideButton"), Action::Guide));
    actions->addWidget(actionButton(
        L10n::tr(QStringLiteral("n014")), QStringLiteral("resetButton"), Action::Reset));
    actions->addWidget(actionButton(
        L10n::tr(QStringLiteral("n079")), QStringLiteral("allowlistButton"), Action::Allowlist));
    actions->addWidget(
        actionButton(L10n::tr(QStringLiteral("n062")), QStringLiteral("chatButton"), Action::Chat));
    actions->addStretch(1);
    // The toggle names the opposite of the current state: 停用 for an active bot, 启用 for an inactive
    // one.
    actions->addWidget(actionButton(bot.isActive ? QStringLiteral("停用") : QStringLiteral("启用"),
        QStringLiteral("toggleButton"), Action::Toggle));
    QPushButton *remove = actionButton(
        L10n::tr(QStringLiteral("delete")), QStringLiteral("deleteButton"), Action::Delete);
    actions->addWidget(remove);

    auto *column = new QVBoxLayout(this);
    const int pad = int(metrics.compactGap);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(metrics.chipSpacing));
    column->addLayout(head);
    column->addLayout(tokenRow);
    column->addLayout(actions);
    // When the list is empty, no line is added at all.
    if (!bot.allowedChatIds.isEmpty()) {
        // A list of ten thousand ids would be laid out whole at every repaint of the list: the
        // card shows its start, the editor the whole.
        auto *allowed = plainLabel(
            shownText(QStringLiteral("允许发送: ") + bot.allowedChatIds.join(QStringLiteral(", "))),
            QStringLiteral("allowedLine"), VeyRole::Secondary);
        allowed->setWordWrap(true);
        column->addWidget(allowed);
    }
    followLook(this, &BotCard::applyLook);
}

// Each button captures its own action by value, so the same lambda shape serves all of them. The
// button joins the card through the layout it is added to.
QPushButton *BotCard::actionButton(const QString &text, const QString &objectName, Action action)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    VeyTheme::setRole(button, VeyRole::TextButton);
    button->setCursor(Qt::PointingHandCursor);
    connect(
        button, &QPushButton::clicked, this, [this, action] { Q_EMIT actionTriggered(action); });
    return button;
}

void BotCard::applyLook()
{
    const KitLook look = KitLook::at(this);
    // The robot icon's side is settingsRowIcon scaled for the current look.
    const int side = look.scaled(look.metrics.settingsRowIcon);
    // The robot icon is drawn in the primary colour and the copy icon in the secondary text
    // colour. Both are remade on every call, so a change of look recolours them.
    m_icon->setPixmap(kitIcon(KitIcon::Robot, look.palette().primary).pixmap(QSize(side, side)));
    m_copy->setIcon(kitIcon(KitIcon::Copy, look.palette().secondaryText));
}

} // namespace veyra
