#pragma once

#include "widgets/field_bound.h"
#include "widgets/kept_glyphs.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <optional>
#include <type_traits>

namespace veyra {

// How far inside its padding a QLineEdit sets its text (its horizontal margin, a constant of Qt).
inline constexpr int kLineFieldMargin = 2;
// How far above its first line and below its last a plain multi-line field keeps its text.
inline constexpr int kPlainFieldMargin = 4;

// The document of a plain multi-line field: no margin of its own, and no horizontal scroll bar
// for a line that reaches past its width by a glyph's overhang.
QTextDocument *plainFieldDocument(QPlainTextEdit *edit);

// Every multi-line field of the program is one of these, never a bare QTextEdit or
// QPlainTextEdit, so a field added later takes all of what follows without asking:
// - Qt 6.4.2's text control reads the first format of the mime data it is handed without looking
//   whether there is one, so a paste from a clipboard that holds nothing (no owner after a
//   sign-in, or cleared by a password manager) would end the program. Such mime data is taken as
//   nothing here, where every paste and drop arrives.
// - The field holds the server's bound on a written text (kWrittenTextLimit) unless given its
//   own (setBound). What the user adds is cut to the room left before it reaches the document
//   (FieldBound): a paste of megabytes costs what the room costs, and the user is told.
// - Otherwise it is the Qt field it is made of: its document holds a paragraph as one block, so
//   what the user sees, selects, edits, copies and takes back is what Qt gives for that text.
//   setText() puts a text of any length in at once, as a new start with no undo history. text()
//   gives every break the user sees as a line feed: one between paragraphs (a CR LF or a CR the
//   user pastes is one break to the document), and the line separator Shift+Return types or a
//   paste brings, which other clients and the program's own summaries need not take as a break.
//   Every other character stays as the document holds it: unlike toPlainText(), a no-break space
//   stays one. A text set whole that the user has not changed (or whose changes were all taken
//   back) comes back exactly as it was set, its CR LF, CR and line separators among it, so an
//   editor saved unchanged sends back what the server gave.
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
        , m_bound(new FieldBound(this, preparedDocument(this)))
    {
        keepShapedGlyphs(this);
        if constexpr (std::is_base_of_v<QTextEdit, Edit>)
            this->setAcceptRichText(false);
        if constexpr (std::is_base_of_v<QPlainTextEdit, Edit>) {
            // A plain document keeps its margin only above its first line and below its last:
            // under the last whole line in sight the next one would show its top. The margin is
            // the viewport's instead, which shows nothing beyond it (plainFieldDocument).
            this->setViewportMargins(
                kLineFieldMargin, kPlainFieldMargin, kLineFieldMargin, kPlainFieldMargin);
        } else {
            // The text area reaches into the padding on either side by what the document's margin
            // adds to a single-line field's; above and below, the field stays as it was.
            const int reach = int(this->document()->documentMargin()) - kLineFieldMargin;
            this->setViewportMargins(-reach, 0, -reach, 0);
        }
    }

    FieldBound *fieldBound() const { return m_bound; }
    QString text() const
    {
        QString held = this->document()->toRawText();
        held.replace(QChar::ParagraphSeparator, u'\n');
        held.replace(QChar::LineSeparator, u'\n');
        if (m_set && !this->document()->isModified() && held == m_set->held)
            return m_set->text;
        return held;
    }
    void setText(const QString &text)
    {
        this->setPlainText(text);
        m_set.reset();
        // Only a text the document holds otherwise (its breaks) is kept beside it.
        if (QString held = this->text(); held != text)
            m_set = SetText { text, std::move(held) };
    }
    void setBound(qsizetype units) { m_bound->setBound(units); }

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source->formats().isEmpty() || !source->hasText())
            return;
        QTextCursor cursor = this->textCursor();
        m_bound->insert(cursor, source->text());
        this->setTextCursor(cursor);
        this->ensureCursorVisible();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (!this->isReadOnly() && !(event->key() == Qt::Key_Tab && this->tabChangesFocus())) {
            QTextCursor cursor = this->textCursor();
            if (m_bound->takeKey(cursor, event)) {
                this->setTextCursor(cursor);
                this->ensureCursorVisible();
                event->accept();
                return;
            }
        }
        Edit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent *event) override
    {
        if (!this->isReadOnly() && !event->commitString().isEmpty()) {
            if (const std::optional<QString> fitted
                = m_bound->fittedCommit(this->textCursor(), *event)) {
                // What fits takes the place of what the commit replaces; where nothing fits, the
                // text stays as it was rather than lose what the commit would have replaced.
                QInputMethodEvent cut(event->preeditString(), event->attributes());
                if (fitted->isEmpty())
                    cut.setCommitString({});
                else
                    cut.setCommitString(
                        *fitted, event->replacementStart(), event->replacementLength());
                Edit::inputMethodEvent(&cut);
                return;
            }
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
    static QTextDocument *preparedDocument(Edit *edit)
    {
        if constexpr (std::is_base_of_v<QPlainTextEdit, Edit>)
            edit->setDocument(plainFieldDocument(edit));
        return edit->document();
    }

    // A text set whole, and what the document made of it.
    struct SetText
    {
        QString text;
        QString held;
    };

    FieldBound *m_bound;
    std::optional<SetText> m_set;
    bool m_fontPending = false;
};

using VeyTextEdit = MultiLineField<QTextEdit>;
using VeyPlainTextEdit = MultiLineField<QPlainTextEdit>;

// The height of a plain text field that shows `lines` lines of its font without scrolling.
int plainFieldHeight(const QPlainTextEdit *field, int lines);
// The lines a plain text field's text takes at its width, counted no further than `most`. A plain
// document lays a paragraph out only when it is drawn or asked for, and one laid out again as its
// field is resized tells nobody of its lines: each is laid out here until they are counted.
int plainFieldLines(const QPlainTextEdit *field, int most);

} // namespace veyra
