#pragma once

#include "widgets/character_limit.h"

#include <QObject>

#include <optional>

class QInputMethodEvent;
class QKeyEvent;
class QTextCursor;
class QTextDocument;

namespace veyra {

// The bound of a multi-line field (MultiLineField) and the cut of what the user adds to it.
//
// The field's document holds the text as Qt holds any: one block a paragraph. What the user adds
// is cut to the room the bound leaves before the document sees it, so a paste of megabytes costs
// what the room costs; a text set whole is shown whole, past the bound too, and may then be
// edited but not grown. Counts are in UTF-16 units of the field's text, as the server counts:
// a paragraph break is one unit, and a CR LF added is one break.
class FieldBound : public QObject
{
    Q_OBJECT

public:
    // Lives as a child of the field, whose window is told of cuts.
    FieldBound(QWidget *field, QTextDocument *document);

    // The length of the field's text in UTF-16 units, without reading it.
    qsizetype length() const;
    qsizetype bound() const { return m_bound; }
    void setBound(qsizetype units) { m_bound = units; }
    bool isOverBound() const { return length() > m_bound; }
    // The text is a list: a cut keeps whole entries.
    void setEntryList(const EntryList &list) { m_list = list; }

    // Puts what the user adds in place of the cursor's selection, cut to the room the bound
    // leaves, and tells of what was left out.
    void insert(QTextCursor &cursor, const QString &added);
    // Takes a key that would add past the bound (a character, a tab, a break): puts in what fits
    // of what it types, as the field types it, and tells. Answers whether it took the key; any
    // other is the field's own.
    bool takeKey(QTextCursor &cursor, const QKeyEvent *event);
    // What of the input method's commit fits where it goes, in place of the cursor's selection
    // and of the text around the caret it replaces; told when it was cut. None when it fits whole.
    std::optional<QString> fittedCommit(const QTextCursor &cursor, const QInputMethodEvent &event);

Q_SIGNALS:
    // What the user added was cut: that many units were left out. Told once they are counted,
    // which for a paste of megabytes is over the turns after it.
    void cut(qsizetype leftOut);

private:
    qsizetype roomReplacing(qsizetype replaced) const;
    // Of an addition that takes the place of `replaced` units, the units that fit as the document
    // holds them; tells of the rest.
    qsizetype fit(qsizetype replaced, const QString &added);
    // Whether the field's text holds an emoji counting more than one unit. Read once for each
    // state of the text: keys refused one after another in a long stored text read it once.
    bool textHoldsWideEmoji();

    QWidget *m_field;
    QTextDocument *m_document;
    qsizetype m_bound;
    std::optional<EntryList> m_list;
    std::optional<bool> m_wideEmoji;
};

} // namespace veyra
