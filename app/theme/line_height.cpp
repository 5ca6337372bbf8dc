#include "theme/line_height.h"

#include "theme/text_units.h"
#include "theme/theme.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace veyra {

namespace {

// Lives as a child of the field it keeps at the line height. Work is queued: a font change reaches
// the field's document only after the field has handled the event, and a document is not edited
// from inside its own change signal.
class FieldLineHeight : public QObject
{
public:
    explicit FieldLineHeight(QTextEdit *field)
        : QObject(field)
        , m_field(field)
    {
        setObjectName(QLatin1String(kName));
        field->installEventFilter(this);
        connect(
            field->document(), &QTextDocument::contentsChanged, this, &FieldLineHeight::schedule);
        schedule();
    }

    static constexpr const char *kName = "veyLineHeight";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field
            && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
                || event->type() == QEvent::Polish))
            schedule();
        return false;
    }

private:
    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(this, &FieldLineHeight::refresh, Qt::QueuedConnection);
    }

    void refresh()
    {
        m_pending = false;
        const double lineHeight = VeyTheme::of(m_field)->textTheme.bodyLarge.height;
        VeyLineHeight::apply(m_field->document(), lineHeight);
    }

    QTextEdit *m_field;
    bool m_pending = false;
};

} // namespace

double VeyLineHeight::lineSpacing(const QFont &font, double lineHeight)
{
    return pixelSizeOf(font) * lineHeight;
}

double VeyLineHeight::layOut(QTextLayout &layout, double width, double lineHeight)
{
    const double spacing = lineSpacing(layout.font(), lineHeight);
    double top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const double halfLeading = (spacing - line.ascent() - line.descent()) / 2;
        line.setPosition(QPointF(0, top + halfLeading));
        top += spacing;
    }
    layout.endLayout();
    return top;
}

void VeyLineHeight::apply(QTextDocument *document, double lineHeight)
{
    const double spacing = lineSpacing(document->defaultFont(), lineHeight);
    const auto fits = [spacing](const QTextBlock &block) {
        const QTextBlockFormat format = block.blockFormat();
        return format.lineHeightType() == QTextBlockFormat::FixedHeight
            && qFuzzyCompare(format.lineHeight(), spacing);
    };
    bool allFit = true;
    for (QTextBlock block = document->begin(); block.isValid() && allFit; block = block.next())
        allFit = fits(block);
    if (allFit)
        return;

    // The line height is how the text is shown, not an edit of it: the field stays unmodified, and
    // undo never takes the line height away on its own.
    const bool modified = document->isModified();
    const bool history = document->isUndoAvailable();
    QTextCursor cursor(document);
    if (history)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (fits(block))
            continue;
        QTextBlockFormat format;
        format.setLineHeight(spacing, QTextBlockFormat::FixedHeight);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
    cursor.endEditBlock();
    if (!history)
        document->clearUndoRedoStacks(QTextDocument::UndoStack);
    document->setModified(modified);
}

void VeyLineHeight::follow(QTextEdit *field)
{
    if (field->findChild<QObject *>(
            QLatin1String(FieldLineHeight::kName), Qt::FindDirectChildrenOnly))
        return;
    new FieldLineHeight(field);
}

} // namespace veyra
