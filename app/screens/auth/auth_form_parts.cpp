/*
 * Builds the pieces the sign-in and registration pages share: a captioned field, the centred
 * scrolling page body, and an error line that showFormError fills and shows or hides in one step.
 */
#include "screens/auth/auth_form_parts.h"

#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "widgets/see_through_scroll_area.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace veyra {

QWidget *labelledField(const QString &label, QLineEdit *field)
{
    auto *box = new QWidget;
    auto *caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(caption, VeyRole::FieldLabel);
    caption->setBuddy(field);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption);
    layout->addWidget(field);
    return box;
}

// The column may shrink to formColumnMinWidth but grows no wider than formColumnWidth. The
// stretches above and below centre it vertically when the page is taller than it, and the scroll
// area takes over when the page is lower.
QWidget *centredScrollingColumn(QWidget *column)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    column->setMinimumWidth(int(metrics.formColumnMinWidth));
    column->setMaximumWidth(int(metrics.formColumnWidth));
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->addStretch(1);
    rows->addWidget(column, 0, Qt::AlignHCenter);
    rows->addStretch(1);
    return seeThroughScrollArea(QStringLiteral("formScroll"), content);
}

QLabel *formErrorLabel()
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("errorText"));
    VeyTheme::setRole(label, VeyRole::Error);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The label starts hidden, so the card keeps no blank line until showFormError gets a text.
    label->hide();
    return label;
}

// An empty optional clears the text and hides the label. Any value, even an empty text, shows it.
void showFormError(QLabel *label, const std::optional<QString> &text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

} // namespace veyra
