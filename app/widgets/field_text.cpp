#include "widgets/field_text.h"

#include "utils/emoji_rule.h"
#include "utils/text_pieces.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

// The property of a block's format that holds the break before the block; a block without it
// follows a line feed.
constexpr int kBreakBefore = QTextFormat::UserProperty + 0x103;

// A paragraph this short is one block whatever its characters: even all of them emoji cost no
// more than a block may.
constexpr qsizetype kShortParagraph = kFieldBlockCost / kEmojiLayoutCost;

QList<TextPiece> blocksOf(const QString &paragraph)
{
    return textPieces(paragraph, kFieldBlockUnits, kFieldBlockCost);
}

bool hasBreakMark(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(kBreakBefore);
}

void appendBreakBefore(QString &text, const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    if (format.hasProperty(kBreakBefore))
        text += format.stringProperty(kBreakBefore);
    else
        text += u'\n';
}

// Whether the block goes on from the one before it, with no break between them.
bool continuesParagraph(const QTextBlock &block)
{
    return hasBreakMark(block) && block.blockFormat().stringProperty(kBreakBefore).isEmpty();
}

QTextBlockFormat formatAfter(QTextBlockFormat format, QStringView lineBreak)
{
    if (lineBreak == u"\n")
        format.clearProperty(kBreakBefore);
    else
        format.setProperty(kBreakBefore, lineBreak.toString());
    return format;
}

// The length of the break that starts at `at`, as a document ends a block there; 0 for none.
// (A line separator breaks a line, not a block: the document keeps it as it is.)
qsizetype breakAt(QStringView text, qsizetype at)
{
    switch (text[at].unicode()) {
    case u'\r':
        return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::ParagraphSeparator:
    case 0xFDD0: // the document's marks of a frame's start and end
    case 0xFDD1:
        return 1;
    default:
        return 0;
    }
}

// Puts a paragraph in at the cursor: a long one as blocks of a piece each, going on one from
// another. Stops at the end of the block that takes it to `budget` units, and answers how many went
// in.
qsizetype insertParagraph(
    QTextCursor &cursor, QStringView paragraph, const QTextBlockFormat &goesOn, qsizetype budget)
{
    if (paragraph.size() <= kShortParagraph) {
        cursor.insertText(paragraph.toString());
        return paragraph.size();
    }
    // A block that starts within the budget ends within this reach, and ends there as it would
    // in the whole paragraph.
    const qsizetype reach = budget < paragraph.size() - 2 * kFieldBlockUnits
        ? std::max<qsizetype>(budget, 0) + 2 * kFieldBlockUnits
        : paragraph.size();
    const QString near = paragraph.left(reach).toString();
    qsizetype start = 0;
    while (start < near.size()) {
        const qsizetype end = textPieceEnd(near, start, kFieldBlockUnits, kFieldBlockCost);
        if (start > 0)
            cursor.insertBlock(goesOn);
        cursor.insertText(near.mid(start, end - start));
        start = end;
        if (start >= budget)
            break;
    }
    return start;
}

} // namespace

FieldText::FieldText(QWidget *field, QTextDocument *document)
    : QObject(field)
    , m_field(field)
    , m_document(document)
    , m_bound(kWrittenTextLimit)
{
    setObjectName(QStringLiteral("veyFieldText"));
    recount();
    connect(document, &QTextDocument::contentsChange, this, &FieldText::onContentsChange);
}

QString FieldText::text() const
{
    QString text;
    text.reserve(length());
    const QTextBlock first = m_document->begin();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block != first)
            appendBreakBefore(text, block);
        text += block.text();
    }
    text += QStringView(m_pending).mid(m_pendingAt);
    return text;
}

QString FieldText::textOf(const QTextCursor &cursor) const
{
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString text;
    for (QTextBlock block = m_document->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        const int position = block.position();
        // The break before a block is the character just before it.
        if (position > start)
            appendBreakBefore(text, block);
        const int from = std::max(start - position, 0);
        const int to = std::min(end - position, block.length() - 1);
        if (to > from)
            text += block.text().mid(from, to - from);
    }
    return text;
}

void FieldText::setText(const QString &text)
{
    m_loading = true;
    m_touched = QTextCursor();
    // What was there before is no step to go back to, nor is the putting in of what is set.
    m_document->setUndoRedoEnabled(false);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(formatAfter(cursor.blockFormat(), u"\n"));
    const Inserted in = insertPieces(cursor, text, kFieldLoadUnits);
    cursor.endEditBlock();
    m_document->setModified(false);
    m_loading = false;
    recount();
    m_pending = text;
    m_pendingAt = in.units;
    m_pendingGoesOn = in.insideParagraph;
    if (isLoaded()) {
        m_pending.clear();
        m_pendingAt = 0;
        m_document->setUndoRedoEnabled(true);
    } else if (!m_loadQueued) {
        m_loadQueued = true;
        QTimer::singleShot(0, this, &FieldText::loadMore);
    }
}

void FieldText::loadMore()
{
    m_loadQueued = false;
    if (isLoaded())
        return;
    m_loading = true;
    const bool modified = m_document->isModified();
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (m_pendingGoesOn)
        cursor.insertBlock(formatAfter(cursor.blockFormat(), u""));
    const Inserted in
        = insertPieces(cursor, QStringView(m_pending).mid(m_pendingAt), kFieldLoadUnits);
    cursor.endEditBlock();
    m_document->setModified(modified);
    m_loading = false;
    recount();
    m_pendingAt += in.units;
    m_pendingGoesOn = in.insideParagraph;
    if (isLoaded()) {
        m_pending.clear();
        m_pendingAt = 0;
        m_document->setUndoRedoEnabled(true);
        return;
    }
    m_loadQueued = true;
    QTimer::singleShot(0, this, &FieldText::loadMore);
}

qsizetype FieldText::length() const
{
    return m_document->characterCount() - 1 + m_breakUnits + (m_pending.size() - m_pendingAt);
}

int FieldText::positionAt(qsizetype offset) const
{
    qsizetype left = offset;
    const QTextBlock first = m_document->begin();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block != first) {
            const QTextBlockFormat format = block.blockFormat();
            const qsizetype lineBreak
                = format.hasProperty(kBreakBefore) ? format.stringProperty(kBreakBefore).size() : 1;
            // Within a break of two units: before it.
            if (left < lineBreak)
                return block.position() - 1;
            left -= lineBreak;
        }
        if (left < block.length())
            return block.position() + int(left);
        left -= block.length() - 1;
    }
    return m_document->characterCount() - 1;
}

void FieldText::setBound(qsizetype units)
{
    m_bound = units;
}

void FieldText::setEntryList(const EntryList &list)
{
    m_list = list;
}

qsizetype FieldText::roomAt(const QTextCursor &cursor) const
{
    const qsizetype replaced = cursor.hasSelection() ? textOf(cursor).size() : 0;
    // A text past the bound may be edited, but not grown.
    const qsizetype held = length();
    return std::max(m_bound, held) - (held - replaced);
}

void FieldText::insert(QTextCursor &cursor, QStringView added)
{
    const RoomCut fit = cutToRoom(added, roomAt(cursor), m_list ? &*m_list : nullptr);
    if (fit.leftOut > 0) {
        tellLeftOut(m_field, m_bound, added.mid(fit.kept));
        Q_EMIT cut(fit.leftOut);
    }
    if (fit.kept == 0)
        return;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertPieces(cursor, added.left(fit.kept));
    cursor.endEditBlock();
}

bool FieldText::handleKey(QTextCursor &cursor, const QKeyEvent *event)
{
    // The document would give the new block the format of the one it splits, and with it that
    // block's break.
    if (event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator)) {
        insert(cursor, u"\n");
        return true;
    }
    const QTextBlock block = cursor.block();
    const bool afterSeam = !cursor.hasSelection() && cursor.atBlockStart()
        && block != m_document->begin() && continuesParagraph(block);
    const bool beforeSeam = !cursor.hasSelection() && cursor.atBlockEnd() && block.next().isValid()
        && continuesParagraph(block.next());
    // Deleting the seam itself would change nothing the user sees in the text: the character
    // beyond it goes.
    if (afterSeam && event->key() == Qt::Key_Backspace
        && !(event->modifiers() & ~Qt::ShiftModifier)) {
        cursor.movePosition(QTextCursor::PreviousCharacter);
        cursor.deletePreviousChar();
        return true;
    }
    if (beforeSeam && event->matches(QKeySequence::Delete)) {
        cursor.movePosition(QTextCursor::NextCharacter);
        cursor.deleteChar();
        return true;
    }
    // A move crosses the seam first, so one key moves past one character.
    const bool selecting = event->matches(QKeySequence::SelectPreviousChar)
        || event->matches(QKeySequence::SelectNextChar);
    const QTextCursor::MoveMode mode
        = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if ((event->matches(QKeySequence::MoveToPreviousChar)
            || event->matches(QKeySequence::SelectPreviousChar))
        && cursor.atBlockStart() && block != m_document->begin() && continuesParagraph(block)) {
        cursor.movePosition(QTextCursor::PreviousCharacter, mode);
        return false;
    }
    if ((event->matches(QKeySequence::MoveToNextChar)
            || event->matches(QKeySequence::SelectNextChar))
        && cursor.atBlockEnd() && block.next().isValid() && continuesParagraph(block.next())) {
        cursor.movePosition(QTextCursor::NextCharacter, mode);
        return false;
    }
    const QString typed = typedText(event);
    if (!typed.isEmpty() && typed.size() > roomAt(cursor)) {
        insert(cursor, typed);
        return true;
    }
    return false;
}

std::optional<QString> FieldText::fittedCommit(const QTextCursor &cursor, const QString &commit)
{
    const RoomCut fit = cutToRoom(commit, roomAt(cursor), m_list ? &*m_list : nullptr);
    if (fit.leftOut == 0)
        return std::nullopt;
    tellLeftOut(m_field, m_bound, QStringView(commit).mid(fit.kept));
    Q_EMIT cut(fit.leftOut);
    return commit.left(fit.kept);
}

bool FieldText::breaksLine(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (breakAt(text, i) > 0)
            return true;
    }
    return false;
}

FieldText::Inserted FieldText::insertPieces(QTextCursor &cursor, QStringView text, qsizetype budget)
{
    const QTextBlockFormat plain = formatAfter(cursor.blockFormat(), u"\n");
    const QTextBlockFormat goesOn = formatAfter(plain, u"");
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype lineBreak = breakAt(text, at);
        if (lineBreak == 0) {
            ++at;
            continue;
        }
        const qsizetype in
            = insertParagraph(cursor, text.mid(start, at - start), goesOn, budget - start);
        if (start + in < at)
            return { start + in, true };
        cursor.insertBlock(formatAfter(plain, text.mid(at, lineBreak)));
        at += lineBreak;
        start = at;
        if (start >= budget)
            return { start, false };
    }
    const qsizetype in = insertParagraph(cursor, text.mid(start), goesOn, budget - start);
    return { start + in, start + in < text.size() };
}

void FieldText::onContentsChange(int from, int, int added)
{
    const int end = std::min(from + added, m_document->characterCount() - 1);
    if (m_document->blockCount() != m_blocks
        || m_document->findBlock(from) != m_document->findBlock(end))
        recount();
    if (m_loading)
        return;
    // The edit is done only when the change has been told: the split waits its turn.
    if (m_touched.isNull()) {
        m_touched = QTextCursor(m_document);
        m_touched.setPosition(from);
        m_touched.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        const int start = std::min(m_touched.selectionStart(), from);
        const int stop = std::max(m_touched.selectionEnd(), end);
        m_touched.setPosition(start);
        m_touched.setPosition(stop, QTextCursor::KeepAnchor);
    }
    if (!m_splitQueued) {
        m_splitQueued = true;
        QMetaObject::invokeMethod(this, &FieldText::splitLongBlocks, Qt::QueuedConnection);
    }
}

void FieldText::recount()
{
    m_blocks = m_document->blockCount();
    m_breakUnits = 0;
    for (QTextBlock block = m_document->begin().next(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(kBreakBefore))
            m_breakUnits += format.stringProperty(kBreakBefore).size() - 1;
    }
}

void FieldText::splitLongBlocks()
{
    m_splitQueued = false;
    if (m_touched.isNull())
        return;
    const int from = m_touched.selectionStart();
    const int to = m_touched.selectionEnd();
    m_touched = QTextCursor();
    QTextCursor cursor(m_document);
    bool editing = false;
    // From the last block back, so that a split leaves the positions before it where they are.
    for (QTextBlock block = m_document->findBlock(to);
         block.isValid() && block.position() + block.length() > from; block = block.previous()) {
        if (block.length() - 1 <= kShortParagraph)
            continue;
        const QList<TextPiece> pieces = blocksOf(block.text());
        if (pieces.size() < 2)
            continue;
        // Part of the edit that made the block long: one undo takes back both.
        if (!editing)
            cursor.joinPreviousEditBlock();
        editing = true;
        const QTextBlockFormat goesOn = formatAfter(block.blockFormat(), u"");
        for (qsizetype i = pieces.size() - 1; i > 0; --i) {
            cursor.setPosition(block.position() + int(pieces[i].start));
            cursor.insertBlock(goesOn);
        }
    }
    if (editing)
        cursor.endEditBlock();
}

int plainFieldHeight(const QPlainTextEdit *field, int lines)
{
    const QMargins frame = field->contentsMargins();
    // A line takes whole pixels; the field keeps its margin above the first line and below the
    // last, and a pixel more clear before it counts a line as shown.
    const double text = lines * std::ceil(QFontMetricsF(field->font()).lineSpacing())
        + 2 * field->document()->documentMargin() + 1;
    return int(std::ceil(text)) + frame.top() + frame.bottom();
}

} // namespace veyra
