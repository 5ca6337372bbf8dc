#include "widgets/kept_glyphs.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace veyra {

namespace {

class KeptGlyphs : public QObject
{
public:
    explicit KeptGlyphs(QTextDocument *document)
        : QObject(document)
        , m_document(document)
    {
        m_keeping = isWithin();
        keep(m_document->begin(), QTextBlock(), m_keeping);
        connect(document, &QTextDocument::contentsChange, this, &KeptGlyphs::changed);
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
            return;
        }
        if (within)
            keep(m_document->findBlock(from), m_document->findBlock(from + added).next(), true);
    }

    QTextDocument *m_document;
    bool m_keeping = false;
};

} // namespace

void keepShapedGlyphs(QTextDocument *document)
{
    new KeptGlyphs(document);
}

} // namespace veyra
