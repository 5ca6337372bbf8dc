#include "widgets/multi_line_field.h"

#include <QFontMetricsF>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

// Qt lets a line of an ideographic text end in a comma or a stop that reaches past the line's
// width rather than start the next line with it, and counts the line that wide. A document
// margin would hold that overhang; without one, the field would show a horizontal scroll bar a
// few pixels long at one width in two. Anything reaching further still gets its scroll bar.
class PlainFieldLayout : public QPlainTextDocumentLayout
{
public:
    // The edit lays its document out at its viewport's width; it owns the document, and so this.
    PlainFieldLayout(QTextDocument *document, const QPlainTextEdit *edit)
        : QPlainTextDocumentLayout(document)
        , m_edit(edit)
    { }

    QSizeF documentSize() const override
    {
        QSizeF size = QPlainTextDocumentLayout::documentSize();
        const int width = m_edit->viewport()->width();
        const qreal overhang
            = QFontMetricsF(document()->defaultFont()).horizontalAdvance(QChar(0x3000));
        if (size.width() > width && size.width() <= width + overhang)
            size.setWidth(width);
        return size;
    }

private:
    const QPlainTextEdit *m_edit;
};

} // namespace

QTextDocument *plainFieldDocument(QPlainTextEdit *edit)
{
    auto *document = new QTextDocument(edit);
    document->setDocumentLayout(new PlainFieldLayout(document, edit));
    document->setDocumentMargin(0);
    document->setDefaultFont(edit->font());
    return document;
}

int plainFieldHeight(const QPlainTextEdit *field, int lines)
{
    const QMargins frame = field->contentsMargins();
    // Lines stand their line spacing apart rounded up to a whole pixel, as a text line's height
    // is; the field keeps its margin above the first line and below the last, and a pixel more
    // clear before it counts a line as shown.
    const int line = int(std::ceil(QFontMetricsF(field->font()).lineSpacing()));
    return lines * line + 2 * kPlainFieldMargin + 1 + frame.top() + frame.bottom();
}

int plainFieldLines(const QPlainTextEdit *field, int most)
{
    const QTextDocument *document = field->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid() && lines < most;
         block = block.next()) {
        layout->blockBoundingRect(block);
        lines += block.lineCount();
    }
    return std::min(lines, most);
}

} // namespace veyra
