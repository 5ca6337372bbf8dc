#pragma once

#include "widgets/character_limit.h"

#include <QObject>

#include <optional>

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
    void insert(QTextCursor &cursor, QStringView added);
    // Takes a key that would add past the bound: puts in what fits of what it types, and tells.
    // Answers whether it took the key; any other is the field's own.
    bool takeKey(QTextCursor &cursor, const QKeyEvent *event);
    // The input method's commit cut to the room, told when it was; none when it fits whole.
    std::optional<QString> fittedCommit(const QTextCursor &cursor, const QString &commit);

Q_SIGNALS:
    // What the user added was cut: that many units were left out.
    void cut(qsizetype leftOut);

private:
    qsizetype roomAt(const QTextCursor &cursor) const;
    RoomCut fit(const QTextCursor &cursor, QStringView added);

    QWidget *m_field;
    QTextDocument *m_document;
    qsizetype m_bound;
    std::optional<EntryList> m_list;
};

} // namespace veyra
