/*
 * Adds an eye action to a line field and keeps the field's echo mode and the action's icon in step
 * with one obscured flag. toggle() flips the flag and apply() writes both; apply() also runs on
 * each change of the field's look.
 */
#include "widgets/password_visibility.h"

#include "widgets/field_icons.h"
#include "widgets/look_follower.h"

#include <QAction>
#include <QLineEdit>

namespace veyra {

PasswordVisibility::PasswordVisibility(QLineEdit *field)
    : QObject(field)
    , m_field(field)
    , m_action(field->addAction(QIcon(), QLineEdit::TrailingPosition))
{
    m_action->setObjectName(QStringLiteral("togglePasswordVisibility"));
    connect(m_action, &QAction::triggered, this, &PasswordVisibility::toggle);
    LookFollower::follow(field, [this] { apply(); });
}

void PasswordVisibility::toggle()
{
    m_obscured = !m_obscured;
    apply();
}

void PasswordVisibility::apply()
{
    m_field->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    m_action->setIcon(
        fieldIcon(m_obscured ? FieldIcon::EyeOff : FieldIcon::Eye, fieldIconColor(m_field)));
}

} // namespace veyra
