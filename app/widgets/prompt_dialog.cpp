/*
 * Builds a dialog of one or more text fields from PromptOptions, each either a LineField or a
 * VeyPlainTextEdit, with a counter label under each field and one error label below them all. The
 * helpers in the anonymous namespace read either kind of field: they try a LineField cast and
 * otherwise treat the widget as the multi-line editor. count() keeps each counter's text, colour
 * and visibility current as the text changes. submit() checks for blank fields, then each field's
 * bound, then the caller's validate, and finishes with the values only when all three pass. ask()
 * and askText() open the dialog and turn the map it finishes with into an answer.
 */
#include "widgets/prompt_dialog.h"

#include "l10n.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "widgets/line_field.h"
#include "widgets/multi_line_field.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

const QString kExtraKey = QStringLiteral("extra");
const QString kValuesKey = QStringLiteral("values");

// The cast is unchecked: callers reach it only after a LineField cast failed, and the constructor
// makes no other kind of field.
const VeyPlainTextEdit *multiLineEdit(const QWidget *field)
{
    return static_cast<const VeyPlainTextEdit *>(field);
}

const FieldBound *multiLineBound(const QWidget *field)
{
    return multiLineEdit(field)->fieldBound();
}

QString textOf(const QWidget *field)
{
    if (const auto *line = qobject_cast<const LineField *>(field))
        return line->text();
    return multiLineEdit(field)->text();
}

// The field's counter, in the measure of the bound it names.
QString counterOf(const QWidget *field)
{
    if (const auto *line = qobject_cast<const LineField *>(field))
        return line->counterText();
    // The multi-line editor has no counterText of its own, so the count is built from its text and
    // its FieldBound's bound.
    return counterText(multiLineEdit(field)->text(), TextBound { multiLineBound(field)->bound() });
}

bool isOverBound(const QWidget *field)
{
    if (const auto *line = qobject_cast<const LineField *>(field))
        return line->isOverBound();
    return multiLineBound(field)->isOverBound();
}

// Why the field's text may not be sent: empty when it may.
QString refusalOf(const QWidget *field)
{
    if (const auto *line = qobject_cast<const LineField *>(field))
        return line->refusal();
    const FieldBound *bound = multiLineBound(field);
    // A field within its bound has no refusal, so submit() moves on to the next field.
    return bound->isOverBound()
        ? overBoundRefusal(multiLineEdit(field)->text(), TextBound { bound->bound() })
        : QString();
}

QWidget *multiLineField(const PromptField &spec)
{
    auto *edit = new VeyPlainTextEdit;
    edit->setPlaceholderText(spec.hint);
    edit->setTabChangesFocus(true);
    // A bound of 0 or less means the general written-text limit.
    edit->setBound(spec.bound > 0 ? spec.bound : kWrittenTextLimit);
    if (!spec.entrySeparators.isEmpty()) {
        edit->fieldBound()->setEntryList(EntryList { spec.entrySeparators });
        // A list of ids ("c1,c2,...") gives no place to break a line between words: Qt's line
        // breaking held to word boundaries then takes time growing with the square of the
        // paragraph, seconds at 100,000 units. An entry has no words to keep whole.
        edit->setWordWrapMode(QTextOption::WrapAnywhere);
    }
    edit->setText(spec.prefill);
    return edit;
}

} // namespace

PromptDialog::PromptDialog(const PromptOptions &options, QWidget *parent)
    : DialogOverlay(parent)
    , m_options(options)
    , m_error(new QLabel)
{
    setObjectName(QStringLiteral("promptDialog"));
    setTitle(options.title);
    if (!options.text.isEmpty()) {
        auto *text = new VeyTextLabel(options.text);
        text->setObjectName(QStringLiteral("dialogText"));
        body()->addWidget(text);
    }
    // With no fields given, the dialog still shows one default field, so m_fields is never empty.
    const QList<PromptField> fields
        = options.fields.isEmpty() ? QList<PromptField> { PromptField {} } : options.fields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const PromptField &spec = fields[i];
        QWidget *field = nullptr;
        if (spec.multiLine) {
            field = multiLineField(spec);
        } else {
            auto *line = new LineField(spec.bound > 0 ? spec.bound : kWrittenTextLimit);
            line->setCharacterBound(spec.characters);
            line->setPlaceholderText(spec.hint);
            line->setText(spec.prefill);
            line->setEchoMode(spec.obscured ? QLineEdit::Password : QLineEdit::Normal);
            // Return moves focus on or submits. With two fields, Return in field 0 focuses field
            // 1, and Return in field 1 calls submit(). The index is captured by value per field.
            connect(line, &QLineEdit::returnPressed, this, [this, i] {
                if (i + 1 < m_fields.size())
                    m_fields[i + 1]->setFocus();
                else
                    submit();
            });
            field = line;
        }
        field->setObjectName(QStringLiteral("promptField%1").arg(i));
        m_fields.append(field);
        body()->addWidget(field);
        auto *counter = new QLabel;
        counter->setObjectName(QStringLiteral("promptCounter%1").arg(i));
        counter->setAlignment(Qt::AlignRight);
        counter->setTextFormat(Qt::PlainText);
        // Where it says how emoji count, it may take more than the dialog's width.
        counter->setWordWrap(true);
        m_counters.append(counter);
        body()->addWidget(counter);
        // Each field is a QLineEdit or a QPlainTextEdit, so its counter refreshes on that class's
        // textChanged; the counter is the connection's context.
        if (auto *line = qobject_cast<QLineEdit *>(field))
            connect(line, &QLineEdit::textChanged, counter, [this, i] { count(i); });
        else
            connect(static_cast<QPlainTextEdit *>(field), &QPlainTextEdit::textChanged, counter,
                [this, i] { count(i); });
        // Runs once now so the counter matches the prefill before any typing.
        count(i);
    }
    m_error->setObjectName(QStringLiteral("promptError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    // Stays hidden until submit() has a refusal to show.
    m_error->hide();
    body()->addWidget(m_error);

    if (!options.extraText.isEmpty()) {
        QPushButton *extra = addLeadingButton(options.extraText, QStringLiteral("extraButton"));
        connect(extra, &QPushButton::clicked, this, [this] {
            // This finishes without values, so the answer's values list is empty when the extra
            // button is pressed.
            finish(QVariantMap { { kExtraKey, true } });
        });
    }
    QPushButton *cancel = addButton(
        options.cancelText.isEmpty() ? L10n::tr(QStringLiteral("cancel")) : options.cancelText,
        ButtonKind::Text, QStringLiteral("cancelButton"));
    QPushButton *confirm = addButton(
        options.confirmText.isEmpty() ? L10n::tr(QStringLiteral("confirm")) : options.confirmText,
        ButtonKind::Primary, QStringLiteral("confirmButton"));
    connect(cancel, &QPushButton::clicked, this, &PromptDialog::dismiss);
    connect(confirm, &QPushButton::clicked, this, &PromptDialog::submit);
}

QStringList PromptDialog::values() const
{
    QStringList result;
    for (const QWidget *field : m_fields)
        result.append(textOf(field));
    return result;
}

QWidget *PromptDialog::initialFocus() const
{
    // The constructor always adds at least one field, so constFirst() has an element to return.
    return m_fields.constFirst();
}

void PromptDialog::opened()
{
    // Bounded by both lists because m_fields may hold the default field, which has no spec in
    // m_options.fields.
    for (qsizetype i = 0; i < m_fields.size() && i < m_options.fields.size(); ++i) {
        if (!m_options.fields[i].selectPrefill)
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(m_fields[i]))
            line->selectAll();
        else
            static_cast<QPlainTextEdit *>(m_fields[i])->selectAll();
    }
}

void PromptDialog::applyTheme()
{
    // The height in lines follows the font the theme gives the field.
    for (qsizetype i = 0; i < m_fields.size() && i < m_options.fields.size(); ++i) {
        const PromptField &spec = m_options.fields[i];
        if (!spec.multiLine || spec.lines <= 0)
            continue;
        // Only specs with multiLine set produced a VeyPlainTextEdit, so the cast matches the
        // field.
        auto *edit = static_cast<QPlainTextEdit *>(m_fields[i]);
        edit->setFixedHeight(plainFieldHeight(edit, spec.lines));
    }
    // Counters are redone because their colours come from the theme.
    for (qsizetype i = 0; i < m_counters.size(); ++i)
        count(i);
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, VeyTheme::of(this)->colorScheme.error);
    m_error->setPalette(palette);
    DialogOverlay::applyTheme();
}

void PromptDialog::count(qsizetype index)
{
    QLabel *counter = m_counters[index];
    const QWidget *field = m_fields[index];
    const bool over = isOverBound(field);
    // The default field has no spec, so its counter shows only when the field is past its bound.
    const bool asked = index < m_options.fields.size() && m_options.fields[index].counter;
    counter->setText(counterOf(field));
    QPalette palette = counter->palette();
    palette.setColor(QPalette::WindowText,
        over ? VeyTheme::of(this)->colorScheme.error : VeyTheme::of(this)->palette.secondaryText);
    counter->setPalette(palette);
    const bool shown = asked || over;
    // Counts as a change when the counter was never explicitly shown or hidden, or when its state
    // flips. For example, a counter that is hidden and now shown has isHidden() == true == shown.
    // Only then is the panel placed again, since a counter appearing or going changes its height.
    const bool changed
        = !counter->testAttribute(Qt::WA_WState_ExplicitShowHide) || counter->isHidden() == shown;
    counter->setVisible(shown);
    if (changed)
        placePanel();
}

void PromptDialog::submit()
{
    const QStringList typed = values();
    // A blank field (after trimming) takes the focus and nothing else happens: no error text is
    // shown.
    if (!m_options.acceptBlank) {
        for (qsizetype i = 0; i < typed.size(); ++i) {
            if (typed[i].trimmed().isEmpty()) {
                m_fields[i]->setFocus();
                return;
            }
        }
    }
    QString refusal;
    // Stops at the first field with a refusal and gives that field the focus; validate runs only
    // when every field is within its bound.
    for (qsizetype i = 0; i < m_fields.size() && refusal.isEmpty(); ++i) {
        refusal = refusalOf(m_fields[i]);
        if (!refusal.isEmpty())
            m_fields[i]->setFocus();
    }
    if (refusal.isEmpty() && m_options.validate)
        refusal = m_options.validate(typed);
    if (!refusal.isEmpty()) {
        m_error->setText(refusal);
        m_error->show();
        // The panel is placed again because the error label appeared; the dialog stays open.
        placePanel();
        return;
    }
    finish(QVariantMap { { kValuesKey, typed } });
}

QCoro::Task<std::optional<PromptAnswer>> PromptDialog::ask(QWidget *context, PromptOptions options)
{
    auto *dialog = new PromptDialog(options);
    const std::optional<QVariant> answer = co_await dialog->open(context);
    // A dialog that closed without finishing gives no answer, which the caller reads as cancelled.
    if (!answer)
        co_return std::nullopt;
    const QVariantMap map = answer->toMap();
    PromptAnswer result;
    result.extra = map.value(kExtraKey).toBool();
    result.values = map.value(kValuesKey).toStringList();
    co_return result;
}

QCoro::Task<std::optional<QString>> PromptDialog::askText(
    QWidget *context, QString title, PromptField field, QString cancelText, QString confirmText)
{
    PromptOptions options;
    options.title = title;
    options.fields = { field };
    options.cancelText = cancelText;
    options.confirmText = confirmText;
    // Blank text is accepted here and trimmed below, so a blank entry comes back as an empty
    // string, distinct from nullopt on cancel.
    options.acceptBlank = true;
    QCoro::Task<std::optional<PromptAnswer>> asking = ask(context, options);
    const std::optional<PromptAnswer> answer = co_await std::move(asking);
    if (!answer)
        co_return std::nullopt;
    co_return answer->text().trimmed();
}

} // namespace veyra
