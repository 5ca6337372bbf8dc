/*
 * Builds the console's failed-load panel: an error icon, a wrapped plain-text reason and an
 * outlined retry button, stacked in a column. The constructor wires the button to the stored
 * callback and hands applyLook to followLook. The icon's pixmap, the text font and its secondary
 * colour are set only in applyLook, so the icon stays empty until that runs. message and
 * setMessage only read and write the reason label.
 */
#include "screens/admin/admin_error_state.h"

#include "screens/admin/admin_look.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

AdminErrorState::AdminErrorState(
    const QString &message, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
    , m_picture(new QLabel)
    , m_message(new QLabel(message))
    , m_retry(new QPushButton(QStringLiteral("重试")))
{
    setObjectName(QStringLiteral("adminErrorState"));
    m_picture->setObjectName(QStringLiteral("adminErrorIcon"));
    m_message->setObjectName(QStringLiteral("adminErrorText"));
    // Plain text keeps a reason that contains markup characters from being rendered as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);
    m_retry->setObjectName(QStringLiteral("adminRetryButton"));
    VeyTheme::setRole(m_retry, VeyRole::OutlinedButton);
    // The callback is checked on each click because an empty std::function throws
    // std::bad_function_call when called.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });

    auto *layout = new QVBoxLayout(this);
    const int padding = int(AdminLook::kErrorPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(int(AdminLook::kGap));
    // Equal stretches above and below keep the three widgets centred vertically when the panel is
    // taller than they need.
    layout->addStretch(1);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_message);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    followLook(this, &AdminErrorState::applyLook);
}

QString AdminErrorState::message() const
{
    return m_message->text();
}

void AdminErrorState::setMessage(const QString &message)
{
    m_message->setText(message);
}

void AdminErrorState::applyLook()
{
    const KitLook look = KitLook::at(this);
    // The icon size is a double; qCeil rounds it up to whole pixels for the square pixmap.
    const int side = qCeil(AdminLook::kErrorIcon);
    m_picture->setPixmap(
        kitIcon(KitIcon::Error, AdminLook::warning(look.palette())).pixmap(side, side));
    m_message->setFont(look.font(look.theme->textTheme.bodyMedium));
    // The label's current palette is copied and only WindowText is changed, so its other roles
    // keep their values.
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, look.palette().secondaryText);
    m_message->setPalette(palette);
}

} // namespace veyra
