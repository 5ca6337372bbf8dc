#pragma once

#include "widgets/character_limit.h"

#include <QObject>
#include <QTextCursor>

#include <limits>
#include <optional>

class QKeyEvent;
class QPlainTextEdit;
class QTextDocument;

namespace veyra {

// What one block of a field holds at most: UTF-16 units, and the cost of laying them out in letters
// (as TextPiece counts it: twenty code points drawn as emoji).
inline constexpr qsizetype kFieldBlockUnits = 1000;
inline constexpr qsizetype kFieldBlockCost = 8000;
// What setText() puts in the document in one turn of the event loop, in UTF-16 units (the rest
// follows a turn at a time).
inline constexpr qsizetype kFieldLoadUnits = 32 * 1024;

// The text of a multi-line field (MultiLineField), held to its bound, and laid out a bounded
// piece at a time.
//
// A text field lays a paragraph out whole whenever it is edited, and a text from elsewhere may be
// a million characters in one paragraph, of colour emoji that cost hundreds of letters each. So a
// long paragraph is held as several blocks of the document, split as the whole-text views split a
// text into pieces (TextPiece) but smaller, each block after the first marked as going on from the
// one before with no break between them: a key lays out one block of at most kFieldBlockUnits and
// kFieldBlockCost, which leaves the frame room to paint the lines in sight, and text() joins the
// blocks back without a break. Each block keeps in its format the break that comes before it (a
// line feed unless marked: none, CR LF, CR, a paragraph separator), so text() gives back exactly
// the text that was set, wherever the user did not edit it.
//
// A text set whole goes into the document a share a turn, so that a stored text of a million
// characters opens, and shows its start, within a frame; text() and length() count what is still
// to come. What the user adds goes in through insert(), cut to the room the bound leaves.
class FieldText : public QObject
{
    Q_OBJECT

public:
    // Lives as a child of the field, whose window is told of cuts.
    FieldText(QWidget *field, QTextDocument *document);

    QString text() const;
    // The text of the cursor's selection, as text() holds it.
    QString textOf(const QTextCursor &cursor) const;
    // Shows the text whole, however long, as a new start: no undo history, unmodified. What goes
    // beyond a turn's share is put in over the turns after, the edits made meanwhile kept but not
    // undone.
    void setText(const QString &text);
    // Whether all of the text set is in the document.
    bool isLoaded() const { return m_pendingAt >= m_pending.size(); }
    // The length of text() in UTF-16 units, without reading it.
    qsizetype length() const;
    // The document's position of the place `offset` units into text().
    int positionAt(qsizetype offset) const;

    qsizetype bound() const { return m_bound; }
    void setBound(qsizetype units);
    bool isOverBound() const { return length() > m_bound; }
    // The text is a list: a cut keeps whole entries.
    void setEntryList(const EntryList &list);

    // Puts what the user adds in place of the cursor's selection, cut to the room the bound
    // leaves, and tells of what was left out. A line break goes in as one the user typed.
    void insert(QTextCursor &cursor, QStringView added);
    // Makes the key's edit where the field's own would go wrong: a line break, a deletion or a
    // move across the seam of two blocks of one paragraph, text typed past the bound. Answers
    // whether the key was handled; a move across a seam leaves the rest to the field.
    bool handleKey(QTextCursor &cursor, const QKeyEvent *event);
    // The input method's commit cut to the room, told when it was; none when it fits whole.
    std::optional<QString> fittedCommit(const QTextCursor &cursor, const QString &commit);
    // Whether a commit holds a line break, which only insert() puts in right.
    static bool breaksLine(QStringView text);

Q_SIGNALS:
    // What the user added was cut: that many units were left out.
    void cut(qsizetype leftOut);

private:
    qsizetype roomAt(const QTextCursor &cursor) const;
    // How much of a text insertPieces() put in, and whether it stopped inside a paragraph.
    struct Inserted
    {
        qsizetype units = 0;
        bool insideParagraph = false;
    };
    Inserted insertPieces(QTextCursor &cursor, QStringView text,
        qsizetype budget = std::numeric_limits<qsizetype>::max());
    void loadMore();
    void onContentsChange(int from, int removed, int added);
    // Sums up the units the breaks between blocks add to the document's count.
    void recount();
    void splitLongBlocks();

    QWidget *m_field;
    QTextDocument *m_document;
    qsizetype m_bound;
    std::optional<EntryList> m_list;
    // text() is the document's characters less one per unmarked break, plus this.
    qsizetype m_breakUnits = 0;
    int m_blocks = 1;
    bool m_loading = false;
    // The text set, and how much of it is in the document.
    QString m_pending;
    qsizetype m_pendingAt = 0;
    bool m_pendingGoesOn = false;
    bool m_loadQueued = false;
    // What edits touched since the blocks were last split: a cursor, so later edits move it.
    QTextCursor m_touched;
    bool m_splitQueued = false;
};

// The height of a plain text field that shows `lines` lines of its font without scrolling.
int plainFieldHeight(const QPlainTextEdit *field, int lines);

} // namespace veyra
