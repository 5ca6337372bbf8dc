#pragma once

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

namespace veyra {

// A field with its label above it, as both forms lay them out.
QWidget *labelledField(const QString &label, QLineEdit *field);

// The forms' page body: the column centred across the page, scrolled when the window is too low
// for it. The page's own background shows around it.
QWidget *centredScrollingColumn(QWidget *column);

// The error line under a form: plain text, shown only while it holds a text.
QLabel *formErrorLabel();
void showFormError(QLabel *label, const std::optional<QString> &text);

} // namespace veyra
