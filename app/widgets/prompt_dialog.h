#pragma once

#include "widgets/dialog_overlay.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;

namespace veyra {

struct PromptField
{
    QString hint {};
    // Shown whole, however long: a stored text comes back unchanged unless the user changes it.
    QString prefill {};
    // The most the field takes, in UTF-16 units: the server's bound on what it is sent as. 0: the
    // bound of any written text (kWrittenTextLimit). A prefill past it is shown over the bound,
    // and the dialog refuses it with a word until the user shortens it.
    qsizetype bound = 0;
    // A one-line field whose use counts characters as the user sees them takes at most this many
    // of those too; 0 for none.
    int characters = 0;
    bool obscured = false; // a password
    bool multiLine = false;
    // Shows "count/limit" under the field, in the measure of the bound it names (LineField's
    // namedBound: in UTF-16 units, saying so where an emoji counts two or more, or in characters).
    // A field past its bound shows it whatever this says.
    bool counter = false;
    // The prefill starts selected, so typing replaces it.
    bool selectPrefill = false;
    // A multi-line field's height in lines; it scrolls beyond them. 0: the editor's own height.
    int lines = 0;
    // A multi-line field that holds a list: its entries end at these characters, and a cut of
    // what the user adds keeps whole entries. Empty: not a list.
    QString entrySeparators {};
};

struct PromptOptions
{
    QString title {};
    QString text {}; // an explanation above the fields
    QList<PromptField> fields {}; // one or two
    QString cancelText {}; // empty: the table's "cancel"
    QString confirmText {}; // empty: the table's "confirm"
    QString extraText {}; // a third, plain button at the left; empty: none
    // Blank fields (after trimming) are refused unless this is set.
    bool acceptBlank = false;
    // Refuses the input with a text to show, or accepts it with an empty text.
    std::function<QString(const QStringList &values)> validate {};
};

struct PromptAnswer
{
    bool extra = false; // the extra button was pressed; `values` is then empty
    QStringList values {}; // one per field, as typed (untrimmed)

    QString text() const { return values.value(0); }
};

// A dialog that asks for one or two texts. It stays open while the input is refused.
class PromptDialog : public DialogOverlay
{
    Q_OBJECT

public:
    explicit PromptDialog(const PromptOptions &options, QWidget *parent = nullptr);

    // The typed texts; the extra button's marker; or none when cancelled or dismissed.
    static QCoro::Task<std::optional<PromptAnswer>> ask(QWidget *context, PromptOptions options);
    // Asks for one text, a blank one accepted. Answers it trimmed, or none when cancelled.
    static QCoro::Task<std::optional<QString>> askText(QWidget *context, QString title,
        PromptField field, QString cancelText, QString confirmText);

    QStringList values() const;

protected:
    QWidget *initialFocus() const override;
    void opened() override;
    void applyTheme() override;

private:
    void submit();
    // The counter under a field: its count, shown where asked for or past the bound.
    void count(qsizetype index);

    PromptOptions m_options;
    QList<QWidget *> m_fields;
    QList<QLabel *> m_counters; // one per field
    QLabel *m_error;
};

} // namespace veyra
