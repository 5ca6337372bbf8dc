#include "widgets/prompt_dialog.h"

#include "l10n.h"
#include "theme/line_height.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/text_cut.h"
#include "widgets/character_limit.h"
#include "widgets/multi_line_field.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace veyra {

namespace {

const QString kExtraKey = QStringLiteral("extra");
const QString kValuesKey = QStringLiteral("values");

QString textOf(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    return static_cast<const QTextEdit *>(field)->toPlainText();
}

// How long the text is in the measure its field is bounded by.
qsizetype lengthOf(const QWidget *field)
{
    const QString text = textOf(field);
    return qobject_cast<const QLineEdit *>(field) ? characterCount(text) : text.size();
}

QTextEdit *multiLineField(const PromptField &spec)
{
    auto *edit = new VeyTextEdit;
    edit->setAcceptRichText(false);
    edit->setPlaceholderText(spec.hint);
    edit->setTabChangesFocus(true);
    const qsizetype bound = spec.maxLength > 0 ? spec.maxLength : kWrittenTextLimit;
    limitText(edit->document(), bound);
    // A text stored before its bound opens cut to it: the field is never handed more than it
    // keeps, whatever the length of what was stored.
    edit->setPlainText(cutWithin(spec.prefill, bound, kFieldEmojiLimit).kept);
    VeyLineHeight::follow(edit);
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
    const QList<PromptField> fields
        = options.fields.isEmpty() ? QList<PromptField> { PromptField {} } : options.fields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const PromptField &spec = fields[i];
        QWidget *field = nullptr;
        if (spec.multiLine) {
            field = multiLineField(spec);
        } else {
            auto *line = new QLineEdit;
            line->setPlaceholderText(spec.hint);
            if (spec.maxLength > 0)
                limitCharacters(line, spec.maxLength);
            line->setText(spec.prefill);
            line->setEchoMode(spec.obscured ? QLineEdit::Password : QLineEdit::Normal);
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
        if (spec.counter && spec.maxLength > 0) {
            auto *counter = new QLabel;
            counter->setObjectName(QStringLiteral("promptCounter%1").arg(i));
            counter->setAlignment(Qt::AlignRight);
            counter->setTextFormat(Qt::PlainText);
            const int limit = spec.maxLength;
            const auto count = [counter, field, limit] {
                counter->setText(QStringLiteral("%1/%2").arg(lengthOf(field)).arg(limit));
            };
            count();
            if (auto *line = qobject_cast<QLineEdit *>(field))
                connect(line, &QLineEdit::textChanged, counter, count);
            else
                connect(static_cast<QTextEdit *>(field), &QTextEdit::textChanged, counter, count);
            m_counters.append(counter);
            body()->addWidget(counter);
        }
    }
    m_error->setObjectName(QStringLiteral("promptError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    body()->addWidget(m_error);

    if (!options.extraText.isEmpty()) {
        QPushButton *extra = addLeadingButton(options.extraText, QStringLiteral("extraButton"));
        connect(extra, &QPushButton::clicked, this, [this] {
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
    return m_fields.constFirst();
}

void PromptDialog::opened()
{
    for (qsizetype i = 0; i < m_fields.size() && i < m_options.fields.size(); ++i) {
        if (!m_options.fields[i].selectPrefill)
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(m_fields[i]))
            line->selectAll();
        else
            static_cast<QTextEdit *>(m_fields[i])->selectAll();
    }
}

void PromptDialog::applyTheme()
{
    // The height in lines follows the font the theme gives the field.
    for (qsizetype i = 0; i < m_fields.size() && i < m_options.fields.size(); ++i) {
        const PromptField &spec = m_options.fields[i];
        if (!spec.multiLine || spec.lines <= 0)
            continue;
        auto *edit = static_cast<QTextEdit *>(m_fields[i]);
        const QMargins margins = edit->contentsMargins();
        const double line = std::max(QFontMetricsF(edit->font()).lineSpacing(),
            VeyLineHeight::lineSpacing(
                edit->font(), VeyTheme::of(this)->textTheme.bodyLarge.height));
        edit->setFixedHeight(int(std::ceil(spec.lines * line
            + 2 * edit->document()->documentMargin() + margins.top() + margins.bottom())));
    }
    for (QLabel *counter : std::as_const(m_counters)) {
        QPalette counterPalette = counter->palette();
        counterPalette.setColor(QPalette::WindowText, VeyTheme::of(this)->palette.secondaryText);
        counter->setPalette(counterPalette);
    }
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, VeyTheme::of(this)->colorScheme.error);
    m_error->setPalette(palette);
    DialogOverlay::applyTheme();
}

void PromptDialog::submit()
{
    const QStringList typed = values();
    if (!m_options.acceptBlank) {
        for (qsizetype i = 0; i < typed.size(); ++i) {
            if (typed[i].trimmed().isEmpty()) {
                m_fields[i]->setFocus();
                return;
            }
        }
    }
    const QString refusal = m_options.validate ? m_options.validate(typed) : QString();
    if (!refusal.isEmpty()) {
        m_error->setText(refusal);
        m_error->show();
        placePanel();
        return;
    }
    finish(QVariantMap { { kValuesKey, typed } });
}

QCoro::Task<std::optional<PromptAnswer>> PromptDialog::ask(QWidget *context, PromptOptions options)
{
    auto *dialog = new PromptDialog(options);
    const std::optional<QVariant> answer = co_await dialog->open(context);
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
    options.acceptBlank = true;
    QCoro::Task<std::optional<PromptAnswer>> asking = ask(context, options);
    const std::optional<PromptAnswer> answer = co_await std::move(asking);
    if (!answer)
        co_return std::nullopt;
    co_return answer->text().trimmed();
}

} // namespace veyra
