/*
 * Bar shown while chat messages are chosen. It has a close button, a title with the count, and two
 * forward buttons, and it only re-emits their clicks as its own signals. setCount is the one
 * input: it stores the count, enables both forward buttons only above zero and rebuilds the texts.
 * Icons and texts are refreshed again on each look or language change.
 */
#include "screens/chat/actions/chat_selection_bar.h"

#include "l10n.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace veyra {

ChatSelectionBar::ChatSelectionBar(QWidget *parent)
    : QWidget(parent)
    , m_close(new QToolButton)
    , m_title(new QLabel)
    , m_forward(new QPushButton)
    , m_mergeForward(new QPushButton)
{
    setObjectName(QStringLiteral("chatSelectionBar"));
    VeyTheme::setRole(this, VeyRole::AppBar);
    // Without this a plain QWidget would not paint the AppBar role's styled background.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_close->setObjectName(QStringLiteral("chatSelectionClose"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_title->setObjectName(QStringLiteral("chatSelectionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_title, VeyRole::AppBarTitle);
    m_forward->setObjectName(QStringLiteral("chatForwardSelected"));
    m_mergeForward->setObjectName(QStringLiteral("chatMergeForwardSelected"));
    for (QPushButton *button : { m_forward, m_mergeForward }) {
        VeyTheme::setRole(button, VeyRole::TextButton);
        button->setCursor(Qt::PointingHandCursor);
    }

    auto *row = new QHBoxLayout(this);
    row->addWidget(m_close);
    row->addWidget(m_title, 1);
    row->addWidget(m_forward);
    row->addWidget(m_mergeForward);

    connect(m_close, &QToolButton::clicked, this, &ChatSelectionBar::closeRequested);
    connect(m_forward, &QPushButton::clicked, this, &ChatSelectionBar::forwardRequested);
    connect(m_mergeForward, &QPushButton::clicked, this, &ChatSelectionBar::mergeForwardRequested);
    // Starts at zero chosen: both forward buttons disabled and the title set.
    setCount(0);
    LookFollower::follow(
        this, [this] { applyLook(); }, [this] { retranslate(); });
}

void ChatSelectionBar::setCount(int count)
{
    m_count = count;
    m_forward->setEnabled(count > 0);
    m_mergeForward->setEnabled(count > 0);
    // The title carries the count, so it is rebuilt here as well as on a language change.
    retranslate();
}

void ChatSelectionBar::retranslate()
{
    m_close->setToolTip(L10n::tr(QStringLiteral("back")));
    // With 3 chosen: the translated "selected" text, a space, then "3".
    m_title->setText(
        L10n::tr(QStringLiteral("selected")) + QLatin1Char(' ') + QString::number(m_count));
    m_forward->setText(L10n::tr(QStringLiteral("forward")));
    // This label is fixed and does not change with the language.
    m_mergeForward->setText(QStringLiteral("合并转发"));
}

void ChatSelectionBar::applyLook()
{
    // The close icon is fetched for the current look, so it follows theme changes.
    m_close->setIcon(kitIcon(KitIcon::Close, IconRole::Normal, this));
}

} // namespace veyra
