#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QWidget;

namespace veyra {

// The line icons the sign-in and registration fields carry, drawn as paths in any colour.
enum class FieldIcon
{
    Person,
    Lock,
    Eye,
    EyeOff,
};
QIcon fieldIcon(FieldIcon icon, const QColor &color);

// A field with its label above it, as both forms lay them out.
QWidget *labelledField(const QString &label, QLineEdit *field);

// The forms' page body: the column centred across the page, scrolled when the window is too low
// for it. The page's own background shows around it.
QWidget *centredScrollingColumn(QWidget *column);

// The error line under a form: plain text, shown only while it holds a text.
QLabel *formErrorLabel();
void showFormError(QLabel *label, const std::optional<QString> &text);

// The eye button at the end of a password field. While the text is hidden it shows the crossed
// eye; a press flips both.
class PasswordVisibility : public QObject
{
    Q_OBJECT

public:
    explicit PasswordVisibility(QLineEdit *field);

    bool isObscured() const { return m_obscured; }
    void toggle();
    QAction *action() const { return m_action; }
    // Redraws the icon in the colour of the theme now in force.
    void setIconColor(const QColor &color);

private:
    void apply();

    QLineEdit *m_field;
    QAction *m_action;
    QColor m_color;
    bool m_obscured = true;
};

} // namespace veyra
