#include "widgets/character_limit.h"

#include "utils/text_cut.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace veyra {

namespace {

// Code points drawn as emoji in the text. A cut stops inside a character too long to be one, so
// the text is read a cut at a time.
qsizetype emojiOf(QStringView text)
{
    qsizetype count = 0;
    while (!text.isEmpty()) {
        const TextCut cut = cutWithin(text, text.size(), text.size());
        count += cut.emoji;
        text = text.mid(cut.kept.size());
    }
    return count;
}

// Lives as a child of the document it bounds. It keeps the text as it was after the last edit:
// what an edit added lies between what the edit left of that text at either end. (The range a
// document tells of a change may span more than what changed: a whole block whose format the
// edit touched.)
class TextLimit : public QObject
{
public:
    TextLimit(QTextDocument *document, qsizetype units)
        : QObject(document)
        , m_document(document)
        , m_units(units)
        , m_before(document->toPlainText())
    {
        setObjectName(QLatin1String(kName));
        connect(document, &QTextDocument::contentsChanged, this, &TextLimit::enforce);
    }

    static constexpr const char *kName = "veyTextLimit";

    void setUnits(qsizetype units)
    {
        m_units = units;
        enforce();
    }

    void enforce()
    {
        const QString text = m_document->toPlainText();
        if (text.size() <= m_units && emojiOf(text) <= kFieldEmojiLimit) {
            m_before = text;
            return;
        }
        const qsizetype common = std::min(text.size(), m_before.size());
        qsizetype head = 0;
        while (head < common && text[head] == m_before[head])
            ++head;
        qsizetype tail = 0;
        while (tail < common - head
            && text[text.size() - 1 - tail] == m_before[m_before.size() - 1 - tail])
            ++tail;
        qsizetype from = head;
        qsizetype to = text.size() - tail;
        qsizetype units = m_units - head - tail;
        qsizetype emoji = kFieldEmojiLimit - emojiOf(QStringView(text).left(head))
            - emojiOf(QStringView(text).right(tail));
        // A text set whole, or one that was over a bound given later, keeps its start.
        if (units < 0 || emoji < 0) {
            from = 0;
            to = text.size();
            units = m_units;
            emoji = kFieldEmojiLimit;
        }
        const TextCut cut = cutWithin(QStringView(text).mid(from, to - from), units, emoji);
        // A cut keeps a first character beyond the room it has; the bound keeps nothing then.
        const qsizetype kept = cut.kept.size() > units || cut.emoji > emoji ? 0 : cut.kept.size();
        QTextCursor cursor(m_document);
        cursor.setPosition(int(from + kept));
        cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        // One undo takes back the edit and its cut together. The cut's own change notice records
        // the text it leaves.
        cursor.joinPreviousEditBlock();
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }

private:
    QTextDocument *m_document;
    qsizetype m_units;
    QString m_before;
};

} // namespace

void limitCharacters(QLineEdit *field, int limit)
{
    QObject::connect(field, &QLineEdit::textChanged, field, [field, limit](const QString &text) {
        if (characterCount(text) <= limit)
            return;
        const int cursor = field->cursorPosition();
        const QString kept = leftCharacters(text, limit);
        field->setText(kept);
        field->setCursorPosition(std::min<int>(cursor, int(kept.size())));
    });
}

void limitText(QTextDocument *document, qsizetype units)
{
    if (QObject *limit = document->findChild<QObject *>(
            QLatin1String(TextLimit::kName), Qt::FindDirectChildrenOnly)) {
        static_cast<TextLimit *>(limit)->setUnits(units);
        return;
    }
    (new TextLimit(document, units))->enforce();
}

} // namespace veyra
