/*
 * Builds the multi-select bar's widgets, lays them out in a row, and turns their clicks into the
 * bar's three signals. setCount is the one way the count changes, and it keeps the forward
 * buttons' enabled state and the title text in step with it.
 */
#include "screens/chat/multi_select_bar.h"

#include "l10n.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace veyra {

MultiSelectBar::MultiSelectBar(QWidget *parent)
    : QWidget(parent)
    , m_close(new QToolButton)
    , m_title(new QLabel)
    , m_forward(new QPushButton)
    , m_merge(new QPushButton)
{
    setObjectName(QStringLiteral("multiSelectBar"));
    VeyTheme::setRole(this, VeyRole::AppBar);
    // Without this attribute a plain QWidget subclass does not paint the background that its style
    // sheet or role gives it.
    setAttribute(Qt::WA_StyledBackground);
    m_close->setObjectName(QStringLiteral("multiSelectClose"));
    m_close->setAutoRaise(true);
    m_title->setObjectName(QStringLiteral("multiSelectTitle"));
    m_title->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_title, VeyRole::AppBarTitle);
    m_forward->setObjectName(QStringLiteral("multiSelectForward"));
    m_merge->setObjectName(QStringLiteral("multiSelectMerge"));
    VeyTheme::setRole(m_forward, VeyRole::TextButton);
    VeyTheme::setRole(m_merge, VeyRole::TextButton);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_close);
    // The stretch on the title pushes the two forward buttons to the right edge.
    layout->addWidget(m_title, 1);
    layout->addWidget(m_forward);
    layout->addWidget(m_merge);

    connect(m_close, &QToolButton::clicked, this, &MultiSelectBar::closeRequested);
    connect(m_forward, &QPushButton::clicked, this, &MultiSelectBar::forwardRequested);
    connect(m_merge, &QPushButton::clicked, this, &MultiSelectBar::mergeForwardRequested);
    followLook(this, &MultiSelectBar::applyLook, &MultiSelectBar::retranslate);
    // Leaves both forward buttons disabled and puts the first title text in place before the bar
    // is shown.
    setCount(0);
}

void MultiSelectBar::setCount(int count)
{
    m_count = count;
    m_forward->setEnabled(count > 0);
    m_merge->setEnabled(count > 0);
    retranslate();
}

void MultiSelectBar::applyLook()
{
    m_close->setIcon(kitIcon(KitIcon::Close, IconRole::Normal, this));
}

void MultiSelectBar::retranslate()
{
    m_close->setToolTip(L10n::tr(QStringLiteral("back")));
    // The title shows the count as a number after the translated word, for example "selected 3"
    // when three messages are chosen.
    m_title->setText(
        L10n::tr(QStringLiteral("selected")) + QLatin1Char(' ') + QString::number(m_count));
    m_forward->setText(L10n::tr(QStringLiteral("forward")));
    m_merge->setText(QStringLiteral("合并转发"));
}

} // namespace veyra
