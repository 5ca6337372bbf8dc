/*
 * Stacks an icon, a wrapping centred message and an optional text button between two equal
 * stretches, which keep them in the middle of the space. The button's clicks go out as
 * actionTriggered. applyLook sets the icon's pixmap, the message's font and colour and the spacing
 * from the KitLook; followLook hooks it up, and setIcon runs it again when the icon changes.
 */
#include "widgets/empty_state.h"

#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

EmptyState::EmptyState(KitIcon icon, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_picture(new QLabel)
    , m_text(new QLabel(text))
    , m_action(new QPushButton)
{
    setObjectName(QStringLiteral("emptyState"));
    m_picture->setObjectName(QStringLiteral("emptyStateIcon"));
    m_text->setObjectName(QStringLiteral("emptyStateText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter);
    m_action->setObjectName(QStringLiteral("emptyStateAction"));
    VeyTheme::setRole(m_action, VeyRole::TextButton);
    // Hidden until setAction gives it text.
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, &EmptyState::actionTriggered);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_text);
    layout->addWidget(m_action, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    followLook(this, &EmptyState::applyLook);
}

void EmptyState::setText(const QString &text)
{
    m_text->setText(text);
}

QString EmptyState::text() const
{
    return m_text->text();
}

void EmptyState::setIcon(KitIcon icon)
{
    // The same icon returns early, sparing a pixmap rebuild.
    if (icon == m_icon)
        return;
    m_icon = icon;
    applyLook();
}

void EmptyState::setAction(const QString &text)
{
    m_action->setText(text);
    m_action->setVisible(!text.isEmpty());
}

void EmptyState::applyLook()
{
    const KitLook look = KitLook::at(this);
    // Rounded up, so a fractional metric never draws the icon smaller than asked.
    const int icon = qCeil(look.metrics.emptyIcon);
    m_picture->setPixmap(
        kitIcon(m_icon, look.palette().muted).pixmap(QSize(icon, icon), devicePixelRatioF()));
    m_text->setFont(look.font(look.theme->textTheme.bodyMedium));
    QPalette palette = m_text->palette();
    // Only the message's palette is changed, so the button keeps its own colours.
    palette.setColor(QPalette::WindowText, look.palette().secondaryText);
    m_text->setPalette(palette);
    layout()->setSpacing(qCeil(look.metrics.emptySpacing));
}

} // namespace veyra
