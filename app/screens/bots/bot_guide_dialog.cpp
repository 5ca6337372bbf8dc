/*
 * A ContentDialog whose content is a scroll area. It holds the token section with a selectable
 * monospace token and a copy icon, then the guide sections for the given server host. The copy
 * icon emits tokenCopyRequested and leaves the dialog open. The primary button answers
 * kCopyAnswer, and the close button answers an empty QVariant. applyTheme recolours the link icon
 * in the title row and the copy icon beside the token.
 */
#include "screens/bots/bot_guide_dialog.h"

#include "l10n.h"
#include "screens/bots/bot_rules.h"
#include "screens/bots/monospace.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Each section is a plain-text title above a VeyTextLabel body in the secondary role.
QWidget *sectionWidget(const BotGuideSection &section)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(section.title);
    title->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(title, VeyRole::Title);
    auto *body = new VeyTextLabel(section.body);
    VeyTheme::setRole(body, VeyRole::Secondary);
    column->addWidget(title);
    column->addWidget(body);
    return box;
}

} // namespace

const QString BotGuideDialog::kCopyAnswer = QStringLiteral("copy");

BotGuideDialog::BotGuideDialog(
    const QString &name, const QString &token, const QString &serverHost, QWidget *parent)
    : ContentDialog(QStringLiteral("对接指南 - ") + name, new QScrollArea, parent)
    , m_linkIcon(new QLabel)
    , m_token(new QLabel(token))
{
    setObjectName(QStringLiteral("botGuideDialog"));
    // The link icon goes before the title, at the start of the title row.
    titleRow()->insertWidget(0, m_linkIcon);

    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionWidget(botGuideTokenSection()));

    auto *tokenBox = new QFrame;
    tokenBox->setObjectName(QStringLiteral("guideTokenBox"));
    VeyTheme::setRole(tokenBox, VeyRole::SectionCard);
    auto *tokenRow = new QHBoxLayout(tokenBox);
    m_token->setObjectName(QStringLiteral("guideToken"));
    m_token->setTextFormat(Qt::PlainText);
    m_token->setWordWrap(true);
    // The token is selectable, so it can also be copied by hand.
    m_token->setTextInteractionFlags(Qt::TextSelectableByMouse);
    VeyTheme::setRole(m_token, VeyRole::Secondary);
    useMonospace(m_token);
    auto *copy = new QToolButton;
    copy->setObjectName(QStringLiteral("guideCopyIcon"));
    copy->setAutoRaise(true);
    copy->setToolTip(L10n::tr(QStringLiteral("n009")));
    tokenRow->addWidget(m_token, 1);
    tokenRow->addWidget(copy);
    column->addWidget(tokenBox);
    connect(copy, &QToolButton::clicked, this, &BotGuideDialog::tokenCopyRequested);

    // The host goes into botGuideSections, and the sections follow the token box in the order they
    // are returned.
    for (const BotGuideSection &section : botGuideSections(serverHost))
        column->addWidget(sectionWidget(section));
    column->addStretch(1);

    // The static_cast holds because the constructor passed a QScrollArea as the content.
    auto *scroll = static_cast<QScrollArea *>(content());
    scroll->setObjectName(QStringLiteral("guideScroll"));
    // Resizable with no horizontal bar: the inner column takes the viewport's width, so wrapped
    // text breaks into lines instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);

    addAnswerButton(L10n::tr(QStringLiteral("n070")), ButtonKind::Text,
        QStringLiteral("guideCloseButton"), QVariant());
    addAnswerButton(L10n::tr(QStringLiteral("n009")), ButtonKind::Primary,
        QStringLiteral("guideCopyButton"), kCopyAnswer);
}

void BotGuideDialog::applyTheme()
{
    ContentDialog::applyTheme();
    const KitLook look = KitLook::at(this);
    const int side = look.scaled(look.metrics.appBarIcon);
    m_linkIcon->setPixmap(kitIcon(KitIcon::Link, look.palette().primary).pixmap(QSize(side, side)));
    // The copy icon is a local of the constructor, so it is found again by its object name. If it
    // is not found, only the link icon is set.
    if (auto *copy = findChild<QToolButton *>(QStringLiteral("guideCopyIcon")))
        copy->setIcon(kitIcon(KitIcon::Copy, look.palette().secondaryText));
}

} // namespace veyra
