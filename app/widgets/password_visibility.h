#pragma once

#include <QColor>
#include <QObject>

class QAction;
class QLineEdit;

namespace veyra {

// The eye button at the end of a password field. While the text is hidden it shows the crossed
// eye; a press flips both. The icon takes the field-icon colour (the light theme's on paper) and
// follows the theme's changes.
class PasswordVisibility : public QObject
{
    Q_OBJECT

public:
    explicit PasswordVisibility(QLineEdit *field);

    bool isObscured() const { return m_obscured; }
    void toggle();
    QAction *action() const { return m_action; }

private:
    void apply();

    QLineEdit *m_field;
    QAction *m_action;
    bool m_obscured = true;
};

} // namespace veyra
