#pragma once

#include "widgets/field_text.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <type_traits>

namespace veyra {

// How far inside its padding a QLineEdit sets its text (its horizontal margin, a constant of Qt).
inline constexpr int kLineFieldMargin = 2;
// How far above its first line and below its last a plain multi-line field keeps its text.
inline constexpr int kPlainFieldMargin = 4;

// Every multi-line field of the program is one of these, never a bare QTextEdit or
// QPlainTextEdit, so a field added later takes all of what follows without asking:
// - Qt 6.4.2's text control reads the first format of the mime data it is handed without looking
//   whether there is one, so a paste from a clipboard that holds nothing (no owner after a
//   sign-in, or cleared by a password manager) would end the program. Such mime data is taken as
//   nothing here, where every paste and drop arrives.
// - The field holds the server's bound on a written text (kWrittenTextLimit) unless given its
//   own (setBound). What the user adds is cut to the room left before it reaches the document
//   (FieldText::insert): a paste of megabytes costs what the room costs, and the user is told.
// - It reads and writes its text through text() and setText(): a text of any length is shown
//   whole and laid out a bounded block at a time, and comes back exactly as it went in where the
//   user did not edit it. toPlainText() would show where a long paragraph was split.
// - Its text starts where a single-line field's does, so fields one above another line up: a
//   QLineEdit sets its text kLineFieldMargin inside its padding, a document its margin.
// Edit is QTextEdit (a field whose lines follow the theme's line height, for texts of a few
// thousand characters) or QPlainTextEdit (a field that lays out only the lines in sight, for a
// text of any length).
template<typename Edit> class MultiLineField : public Edit
{
public:
    explicit MultiLineField(QWidget *parent = nullptr)
        : Edit(parent)
        , m_text(new FieldText(this, this->document()))
    {
        if constexpr (std::is_base_of_v<QTextEdit, Edit>)
            this->setAcceptRichText(false);
        if constexpr (std::is_base_of_v<QPlainTextEdit, Edit>) {
            // A plain document keeps its margin only above its first line and below its last:
            // under the last whole line in sight the next one would show its top. The margin is
            // the viewport's instead, which shows nothing beyond it.
            this->document()->setDocumentMargin(0);
            this->setViewportMargins(
                kLineFieldMargin, kPlainFieldMargin, kLineFieldMargin, kPlainFieldMargin);
        } else {
            // The text area reaches into the padding on either side by what the document's margin
            // adds to a single-line field's; above and below, the field stays as it was.
            const int reach = int(this->document()->documentMargin()) - kLineFieldMargin;
            this->setViewportMargins(-reach, 0, -reach, 0);
        }
    }

    FieldText *fieldText() const { return m_text; }
    QString text() const { return m_text->text(); }
    void setText(const QString &text)
    {
        m_text->setText(text);
        this->moveCursor(QTextCursor::Start);
    }
    void setBound(qsizetype units) { m_text->setBound(units); }

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source->formats().isEmpty() || !source->hasText())
            return;
        QTextCursor cursor = this->textCursor();
        m_text->insert(cursor, source->text());
        this->setTextCursor(cursor);
        this->ensureCursorVisible();
    }

    QMimeData *createMimeDataFromSelection() const override
    {
        auto *data = new QMimeData;
        data->setText(m_text->textOf(this->textCursor()));
        return data;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (!this->isReadOnly() && !(event->key() == Qt::Key_Tab && this->tabChangesFocus())) {
            QTextCursor cursor = this->textCursor();
            const bool handled = m_text->handleKey(cursor, event);
            if (cursor != this->textCursor() || handled)
                this->setTextCursor(cursor);
            if (handled) {
                this->ensureCursorVisible();
                event->accept();
                return;
            }
        }
        Edit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent *event) override
    {
        const QString commit = event->commitString();
        if (this->isReadOnly() || commit.isEmpty()) {
            Edit::inputMethodEvent(event);
            return;
        }
        if (FieldText::breaksLine(commit)) {
            // The preedit as the event has it, and the commit as the user's own text.
            QInputMethodEvent preedit(event->preeditString(), event->attributes());
            Edit::inputMethodEvent(&preedit);
            QTextCursor cursor = this->textCursor();
            m_text->insert(cursor, commit);
            this->setTextCursor(cursor);
            return;
        }
        if (const std::optional<QString> fitted
            = m_text->fittedCommit(this->textCursor(), commit)) {
            QInputMethodEvent cut(event->preeditString(), event->attributes());
            cut.setCommitString(*fitted, event->replacementStart(), event->replacementLength());
            Edit::inputMethodEvent(&cut);
            return;
        }
        Edit::inputMethodEvent(event);
    }

    void changeEvent(QEvent *event) override
    {
        // A style sheet set anew (every theme switch) takes the field's font away and gives it
        // back within one polish. A plain field laid out under the passing font shrinks its
        // scroll range to it and loses the line it shows first, coming back lines or a pixel off:
        // its document takes whatever font the field is left with, once the turn is over.
        if constexpr (std::is_base_of_v<QPlainTextEdit, Edit>) {
            if (event->type() == QEvent::FontChange) {
                if (!m_fontPending) {
                    m_fontPending = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_fontPending = false;
                            QEvent settled(QEvent::FontChange);
                            Edit::changeEvent(&settled);
                        },
                        Qt::QueuedConnection);
                }
                return;
            }
        }
        Edit::changeEvent(event);
    }

private:
    FieldText *m_text;
    bool m_fontPending = false;
};

using VeyTextEdit = MultiLineField<QTextEdit>;
using VeyPlainTextEdit = MultiLineField<QPlainTextEdit>;

} // namespace veyra
