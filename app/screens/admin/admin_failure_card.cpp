/*
 * Builds the card shown when a console action fails: an error icon, a heading in the error role,
 * the selectable plain-text reason and an outlined retry button. They are packed from the top,
 * with no stretches. The retry callback is moved into the click lambda instead of being kept as a
 * member. message and setMessage only touch the reason label, and applyLook sets just the icon's
 * pixmap from the look's warning colour.
 */
#include "screens/admin/admin_failure_card.h"

#include "screens/admin/admin_look.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

AdminFailureCard::AdminFailureCard(
    const QString &title, std::function<void()> onRetry, QWidget *parent)
    : QFrame(parent)
    , m_picture(new QLabel)
    , m_message(new QLabel)
{
    setObjectName(QStringLiteral("adminFailureCard"));
    VeyTheme::setRole(this, VeyRole::Card);
    m_picture->setObjectName(QStringLiteral("adminFailureIcon"));
    // The heading is not kept as a member: its text is fixed at construction and the layout owns
    // it.
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("adminFailureTitle"));
    VeyTheme::setRole(heading, VeyRole::Error);
    m_message->setObjectName(QStringLiteral("adminFailureText"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);
    // Mouse selection lets the reason be copied out of the card.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("adminFailureRetry"));
    VeyTheme::setRole(retry, VeyRole::OutlinedButton);
    // The lambda owns the moved callback; the check skips an empty std::function, which would
    // throw if called.
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });

    auto *layout = new QVBoxLayout(this);
    const int padding = int(AdminLook::kErrorPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(int(AdminLook::kGap));
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(m_message);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    followLook(this, &AdminFailureCard::applyLook);
}

QString AdminFailureCard::message() const
{
    return m_message->text();
}

void AdminFailureCard::setMessage(const QString &message)
{
    m_message->setText(message);
}

void AdminFailureCard::applyLook()
{
    const KitLook look = KitLook::at(this);
    // Only the pixmap follows the look here; the reason label's font and colour are not set by
    // this class, unlike the error panel.
    const int side = qCeil(AdminLook::kErrorIcon);
    m_picture->setPixmap(
        kitIcon(KitIcon::Error, AdminLook::warning(look.palette())).pixmap(side, side));
}

} // namespace veyra
