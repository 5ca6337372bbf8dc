/*
 * Shows a list's empty placeholder: a faint icon centred above a wrapped message, held in the
 * middle by stretches above and below. applyLook draws the icon in the muted colour at reduced
 * alpha and sets the message's font and colour from the current look. setContent changes the text
 * and redraws the icon only when the icon itself changes.
 */
#include "screens/admin/admin_empty_state.h"

#include "screens/admin/admin_look.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

AdminEmptyState::AdminEmptyState(const QString &message, KitIcon icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_picture(new QLabel)
    , m_message(new QLabel(message))
{
    setObjectName(QStringLiteral("adminEmptyState"));
    m_picture->setObjectName(QStringLiteral("adminEmptyIcon"));
    m_message->setObjectName(QStringLiteral("adminEmptyText"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(int(AdminLook::kGap));
    // Equal stretches above and below keep the icon and text vertically centred.
    layout->addStretch(1);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_message);
    layout->addStretch(1);
    // The pixmap, font and colours are set by applyLook through followLook, not in the
    // constructor.
    followLook(this, &AdminEmptyState::applyLook);
}

QString AdminEmptyState::message() const
{
    return m_message->text();
}

void AdminEmptyState::setContent(const QString &message, KitIcon icon)
{
    m_message->setText(message);
    // The text is set every time, but the pixmap is redrawn only for a different icon, because its
    // colour and size do not depend on the message.
    if (icon != m_icon) {
        m_icon = icon;
        applyLook();
    }
}

void AdminEmptyState::applyLook()
{
    const KitLook look = KitLook::at(this);
    QColor faint = AdminLook::muted(look.palette());
    faint.setAlpha(AdminLook::kEmptyIconAlpha);
    // Rounded up, so a fractional size such as 47.5 gives a 48-pixel pixmap.
    const int side = qCeil(AdminLook::kEmptyIcon);
    m_picture->setPixmap(kitIcon(m_icon, faint).pixmap(side, side));
    m_message->setFont(look.font(look.theme->textTheme.bodyMedium));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, AdminLook::muted(look.palette()));
    m_message->setPalette(palette);
}

} // namespace veyra
