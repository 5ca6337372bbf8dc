#include "widgets/kept_glyphs.h"

#include "widgets/steady_caret.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>

namespace veyra {

namespace {

class KeptGlyphs : public QObject
{
public:
    KeptGlyphs(QWidget *edit, QTextDocument *document, std::function<int()> caret)
        : QObject(edit)
        , m_edit(edit)
        , m_document(document)
        , m_caret(std::move(caret))
    {
        m_keeping = isWithin();
        keep(m_document->begin(), QTextBlock(), m_keeping);
        connect(document, &QTextDocument::contentsChange, this, &KeptGlyphs::changed);
        edit->installEventFilter(this);
    }

    // Whether the caret may blink where it stands, told to a blink running or stopped.
    void followCaret()
    {
        const bool steady = !m_keeping && steadiesCaret(m_document->findBlock(m_caret()).text());
        if (steady == m_steady)
            return;
        m_steady = steady;
        if (!m_edit->hasFocus())
            return;
        if (steady)
            stopCaretBlink();
        else
            restartCaretBlink();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt starts the blink as the field takes the focus, after this is told of it.
        if (event->type() == QEvent::FocusIn && m_steady) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_steady && m_edit->hasFocus())
                        stopCaretBlink();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool isWithin() const { return m_document->characterCount() <= kKeptGlyphUnits; }

    // The blocks from `first` up to `end` (the document's end when invalid).
    static void keep(QTextBlock first, const QTextBlock &end, bool kept)
    {
        for (QTextBlock block = first; block.isValid() && block != end; block = block.next())
            block.layout()->setCacheEnabled(kept);
    }

    // Told before the blocks the change touched are laid out again, so they keep the glyphs of
    // that layout already.
    void changed(int from, int, int added)
    {
        const bool within = isWithin();
        if (within != m_keeping) {
            // A block let go frees its glyphs at its next paint or layout.
            m_keeping = within;
            keep(m_document->begin(), QTextBlock(), within);
        } else if (within) {
            keep(m_document->findBlock(from), m_document->findBlock(from + added).next(), true);
        }
        followCaret();
    }

    QWidget *m_edit;
    QTextDocument *m_document;
    std::function<int()> m_caret;
    bool m_keeping = false;
    bool m_steady = false;
};

template<typename Edit> void keepGlyphsOf(Edit *edit)
{
    auto *kept
        = new KeptGlyphs(edit, edit->document(), [edit] { return edit->textCursor().position(); });
    QObject::connect(edit, &Edit::cursorPositionChanged, kept, &KeptGlyphs::followCaret);
}

} // namespace

void keepShapedGlyphs(QPlainTextEdit *edit)
{
    keepGlyphsOf(edit);
}

void keepShapedGlyphs(QTextEdit *edit)
{
    keepGlyphsOf(edit);
}

} // namespace veyra
