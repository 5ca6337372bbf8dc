#include "drawn_lines.h"
#include "support/suite.h"
#include "widgets/line_field.h"
#include "widgets/multi_line_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>

#include <limits>
#include <memory>
#include <optional>
#include <utility>

using namespace veyra;
using namespace veyra::test;

// The program's fields against bare Qt fields given the same texts and the same keys: whatever
// a field does to hold its bound must leave no trace a user could meet. After every key both
// hold the same text, draw the same number of lines, and have the same selection.

namespace {

// Characters as users write them, one a pick: each is one character as the user sees it.
const QStringList kLatin = { QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("n"),
    QStringLiteral("r"), QStringLiteral("t"), QStringLiteral("W"), QStringLiteral("7"),
    QStringLiteral("."), QStringLiteral(","), QStringLiteral("-") };
const QStringList kCjk = { QStringLiteral("字"), QStringLiteral("中"), QStringLiteral("文"),
    QStringLiteral("会"), QStringLiteral("议"), QStringLiteral("。"), QStringLiteral("，"),
    QStringLiteral("の"), QStringLiteral("한") };
const QStringList kEmoji = { QStringLiteral("🎉"), QStringLiteral("😀"), QStringLiteral("❤️"),
    QStringLiteral("👍🏽"), QStringLiteral("👋🏿"),
    QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
    QStringLiteral("\U0001F469\u200D\U0001F4BB"), QStringLiteral("🏳️‍🌈"),
    QStringLiteral("🇨🇳"), QStringLiteral("🇺🇸"), QStringLiteral("1️⃣"),
    QStringLiteral("#️⃣") };
const QStringList kBreaks = { QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r") };

class TextMaker
{
public:
    explicit TextMaker(quint32 seed)
        : m_random(seed)
    { }

    int below(int n) { return int(m_random.bounded(n)); }
    bool chance(int percent) { return below(100) < percent; }

    // A letter with a pile of combining marks.
    QString piledMarks()
    {
        QString text = QStringLiteral("e");
        for (int i = below(12) + 1; i > 0; --i)
            text += QChar(char16_t(0x0300 + below(0x30)));
        return text;
    }

    // One character of the kind asked for: 0 Latin, 1 CJK, 2 emoji, 3 piled marks.
    QString character(int kind)
    {
        switch (kind) {
        case 0:
            return kLatin[below(int(kLatin.size()))];
        case 1:
            return kCjk[below(int(kCjk.size()))];
        case 2:
            return kEmoji[below(int(kEmoji.size()))];
        default:
            return piledMarks();
        }
    }

    QString anyCharacter()
    {
        const int pick = below(100);
        return character(pick < 45 ? 0 : pick < 70 ? 1 : pick < 95 ? 2 : 3);
    }

    // A paragraph of about `units` UTF-16 units, of words or of one kind of character.
    QString paragraph(qsizetype units)
    {
        QString text;
        const int style = below(5);
        while (text.size() < units) {
            switch (style) {
            case 0: // words
                for (int i = below(9) + 1; i > 0; --i)
                    text += character(0);
                // Now and then a no-break space, or a line broken within its paragraph.
                text += chance(8) ? QChar(QChar::Nbsp)
                    : chance(2)   ? QChar(QChar::LineSeparator)
                                  : QChar(u' ');
                break;
            case 1:
                text += character(1);
                break;
            case 2:
                text += character(2);
                break;
            default:
                text += anyCharacter();
                if (chance(15))
                    text += u' ';
                break;
            }
        }
        return text;
    }

    // Paragraphs short and long (past the most a field was ever laid out in one piece, and past
    // the bound of a written text), between breaks of every kind.
    QString text(qsizetype most)
    {
        QString text;
        for (int i = below(6) + 1; i > 0 && text.size() < most; --i) {
            if (!text.isEmpty())
                text += kBreaks[below(int(kBreaks.size()))];
            const int size = below(100);
            const qsizetype units = size < 40 ? below(60)
                : size < 85                   ? 200 + below(1400)
                                              : 4000 + below(2000);
            text += paragraph(std::min(units, most - text.size()));
        }
        return text;
    }

private:
    QRandomGenerator m_random;
};

// The bare Qt field a field is held against, its text area as wide.
template<typename Edit> class BareField : public Edit
{
public:
    BareField()
    {
        if constexpr (std::is_base_of_v<QTextEdit, Edit>)
            this->setAcceptRichText(false);
        const int reach = int(this->document()->documentMargin()) - kLineFieldMargin;
        this->setViewportMargins(-reach, 0, -reach, 0);
    }
};

template<typename Edit> void prepare(Edit *field)
{
    field->resize(260, 220);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->show();
}

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *name;
};

const Key kKeys[] = {
    { Qt::Key_Return, Qt::NoModifier, "Return" },
    { Qt::Key_Return, Qt::ShiftModifier, "Shift+Return" },
    { Qt::Key_Tab, Qt::NoModifier, "Tab" },
    { Qt::Key_Backspace, Qt::NoModifier, "Backspace" },
    { Qt::Key_Delete, Qt::NoModifier, "Delete" },
    { Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace" },
    { Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Delete" },
    { Qt::Key_Left, Qt::NoModifier, "Left" },
    { Qt::Key_Right, Qt::NoModifier, "Right" },
    { Qt::Key_Up, Qt::NoModifier, "Up" },
    { Qt::Key_Down, Qt::NoModifier, "Down" },
    { Qt::Key_Left, Qt::ShiftModifier, "Shift+Left" },
    { Qt::Key_Right, Qt::ShiftModifier, "Shift+Right" },
    { Qt::Key_Up, Qt::ShiftModifier, "Shift+Up" },
    { Qt::Key_Down, Qt::ShiftModifier, "Shift+Down" },
    { Qt::Key_Left, Qt::ControlModifier, "Ctrl+Left" },
    { Qt::Key_Right, Qt::ControlModifier, "Ctrl+Right" },
    { Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+Left" },
    { Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+Right" },
    { Qt::Key_Home, Qt::NoModifier, "Home" },
    { Qt::Key_End, Qt::NoModifier, "End" },
    { Qt::Key_Home, Qt::ShiftModifier, "Shift+Home" },
    { Qt::Key_End, Qt::ShiftModifier, "Shift+End" },
    { Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home" },
    { Qt::Key_End, Qt::ControlModifier, "Ctrl+End" },
    { Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+Home" },
    { Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+End" },
    { Qt::Key_A, Qt::ControlModifier, "Ctrl+A" },
    { Qt::Key_X, Qt::ControlModifier, "Ctrl+X" },
    { Qt::Key_C, Qt::ControlModifier, "Ctrl+C" },
    { Qt::Key_V, Qt::ControlModifier, "Ctrl+V" },
    { Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z" },
    { Qt::Key_Y, Qt::ControlModifier, "Ctrl+Y" },
};

// What a key may type besides what users write: a joiner, a character of a private font.
const QStringList kTypedSpecials
    = { QStringLiteral("\u200D"), QStringLiteral("\uE000"), QStringLiteral("\u200B") };

// What a step does: a key, a key that types a text (as a keyboard or an on-screen one sends an
// emoji), text committed as an input method commits it (replacing what stands before the caret
// where it asks to), a composition shown and then committed (pinyin turned into ideographs), or a
// selection made from the start of a line the field draws.
struct Step
{
    enum Kind
    {
        Press,
        Type,
        Commit,
        Compose,
        SelectFromLineStart,
        NewClipboard,
    } kind;
    Key key {};
    QString text;
    int moves = 0;
    // Of a commit: the units before the caret it replaces.
    int replaced = 0;
    // Of a composition: the texts shown while it is composed.
    QStringList preedits {};
};

Step randomStep(TextMaker &maker, bool multiLine)
{
    const int pick = maker.below(100);
    if (pick < 14) {
        QString typed;
        for (int i = maker.chance(80) ? 1 : maker.below(6) + 2; i > 0; --i)
            typed += maker.anyCharacter();
        return { Step::Commit, {}, typed, 0, maker.chance(30) ? maker.below(3) + 1 : 0 };
    }
    if (pick < 20) {
        static const QStringList syllables = { QStringLiteral("ni"), QStringLiteral("hao"),
            QStringLiteral("zhong"), QStringLiteral("wen") };
        Step compose { Step::Compose, {}, {}, 0, 0 };
        QString spelled;
        for (int i = maker.below(3) + 1; i > 0; --i) {
            for (const QChar letter : syllables[maker.below(int(syllables.size()))]) {
                spelled += letter;
                compose.preedits.append(spelled);
            }
            compose.text += maker.character(1);
        }
        return compose;
    }
    if (pick < 26) {
        const QString typed = maker.chance(15)
            ? kTypedSpecials[maker.below(int(kTypedSpecials.size()))]
            : maker.anyCharacter();
        return { Step::Type, {}, maker.chance(20) ? typed + maker.anyCharacter() : typed, 0 };
    }
    if (pick < 32)
        return { Step::SelectFromLineStart, {}, {}, maker.below(4) };
    if (pick < 35)
        return { Step::NewClipboard, {}, maker.chance(50) ? maker.text(1500) : maker.paragraph(30),
            0 };
    for (;;) {
        const Key &key = kKeys[maker.below(int(std::size(kKeys)))];
        // A single-line field has no lines to go up and down, nor a break or a tab to type.
        if (!multiLine
            && (key.key == Qt::Key_Return || key.key == Qt::Key_Up || key.key == Qt::Key_Down
                || key.key == Qt::Key_Tab))
            continue;
        return { Step::Press, key, {}, 0 };
    }
}

QString describe(const Step &step)
{
    switch (step.kind) {
    case Step::Press:
        return QString::fromLatin1(step.key.name);
    case Step::Type:
        return QStringLiteral("type \"%1\"").arg(step.text);
    case Step::Commit:
        return QStringLiteral("commit \"%1\" over %2 units").arg(step.text).arg(step.replaced);
    case Step::Compose:
        return QStringLiteral("compose \"%1\" as \"%2\"").arg(step.preedits.constLast(), step.text);
    case Step::SelectFromLineStart:
        return QStringLiteral("select from a line start, %1 lines").arg(step.moves);
    case Step::NewClipboard:
        return QStringLiteral("clipboard of %1 units").arg(step.text.size());
    }
    return {};
}

// What each field copied last: each pastes its own.
struct Clipboards
{
    QString field;
    QString bare;
};

void sendCommit(QWidget *widget, const QString &text, int replaced)
{
    QInputMethodEvent commit;
    commit.setCommitString(text, -replaced, replaced);
    QCoreApplication::sendEvent(widget, &commit);
}

template<typename Widget> void applyStep(Widget *widget, const Step &step, QString &clipboard)
{
    QGuiApplication::clipboard()->setText(clipboard);
    switch (step.kind) {
    case Step::Press:
        QTest::keyClick(widget, step.key.key, step.key.modifiers);
        break;
    case Step::Type: {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, step.text);
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, step.text);
        QCoreApplication::sendEvent(widget, &release);
        break;
    }
    case Step::Commit:
        sendCommit(widget, step.text, step.replaced);
        break;
    case Step::Compose:
        for (const QString &shown : step.preedits) {
            QInputMethodEvent composing(shown, {});
            QCoreApplication::sendEvent(widget, &composing);
        }
        sendCommit(widget, step.text, 0);
        break;
    case Step::SelectFromLineStart:
        QTest::keyClick(widget, Qt::Key_Home);
        for (int i = 0; i < step.moves; ++i)
            QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(widget, Qt::Key_End, Qt::ShiftModifier);
        if (step.moves % 2)
            QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
        break;
    case Step::NewClipboard:
        break;
    }
    // What the key left for the event loop is done before the next, as in use.
    QCoreApplication::processEvents();
    clipboard = step.kind == Step::NewClipboard ? step.text : QGuiApplication::clipboard()->text();
}

// What a step adds to a field's text as Qt's field adds it, and how much of the text it takes
// away; nothing for a step that adds nothing.
struct Addition
{
    QString text;
    QString replaced;
};

// The field's text, its selection and caret, as a step finds them.
struct Standing
{
    QString text; // a paragraph break as one unit
    qsizetype selectionStart = 0;
    qsizetype selectionEnd = 0;
};

template<typename Edit> Standing standingOf(Edit *edit)
{
    const QTextCursor cursor = edit->textCursor();
    return { edit->document()->toRawText(), cursor.selectionStart(), cursor.selectionEnd() };
}

Standing standingOf(QLineEdit *edit)
{
    const qsizetype start
        = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    return { edit->text(), start, start + edit->selectedText().size() };
}

std::optional<Addition> additionOf(
    const Step &step, const Standing &standing, const QString &clipboard)
{
    const QString selected = standing.text.mid(
        standing.selectionStart, standing.selectionEnd - standing.selectionStart);
    switch (step.kind) {
    case Step::Press:
        if (step.key.key == Qt::Key_Return)
            return Addition { step.key.modifiers.testFlag(Qt::ShiftModifier)
                    ? QString(QChar::LineSeparator)
                    : QStringLiteral("\n"),
                selected };
        if (step.key.key == Qt::Key_Tab)
            return Addition { QStringLiteral("\t"), selected };
        if (step.key.key == Qt::Key_V && !clipboard.isEmpty())
            return Addition {
                QString(clipboard).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), selected
            };
        return std::nullopt;
    case Step::Type:
        return Addition { step.text, selected };
    case Step::Commit:
    case Step::Compose:
        // The selection goes, then what the commit replaces before the caret.
        return Addition { step.text,
            selected + standing.text.mid(standing.selectionStart - step.replaced, step.replaced) };
    case Step::SelectFromLineStart:
    case Step::NewClipboard:
        break;
    }
    return std::nullopt;
}

// A bound as the server and the field's use set it: in UTF-16 units, and in characters as the
// user counts them where the field has one.
struct Bounds
{
    qsizetype units;
    qsizetype characters = std::numeric_limits<qsizetype>::max();
};

// Counted with Qt's own finder rather than the kit's count, so the reference stands apart from
// the code it checks.
qsizetype graphemes(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// What a bare field would hold of an addition: its longest start, between two characters as the
// user sees them, that leaves the text within its bounds, or within its length where it is past
// them already.
QString keptOf(const Addition &addition, const QString &held, const Bounds &bounds)
{
    const qsizetype units
        = std::max(bounds.units, held.size()) - (held.size() - addition.replaced.size());
    const qsizetype heldCharacters
        = bounds.characters < std::numeric_limits<qsizetype>::max() ? graphemes(held) : 0;
    const qsizetype characters = bounds.characters < std::numeric_limits<qsizetype>::max()
        ? std::max(bounds.characters, heldCharacters)
            - (heldCharacters - graphemes(addition.replaced))
        : bounds.characters;
    if (addition.text.size() <= units && graphemes(addition.text) <= characters)
        return addition.text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, addition.text);
    qsizetype end = 0;
    qsizetype count = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next <= units && count < characters;
         next = finder.toNextBoundary()) {
        end = next;
        ++count;
    }
    return addition.text.left(end);
}

// What Qt's own field gets of a step where the program's field holds a bound: the step as it is
// where all it adds fits, else what fits of it given the same way, or nothing.
template<typename Widget>
void applyWithin(Widget *bare, Step step, QString &clipboard, const Bounds &bounds)
{
    if (step.kind == Step::Compose) {
        for (const QString &composing : std::as_const(step.preedits)) {
            QInputMethodEvent event(composing, {});
            QCoreApplication::sendEvent(bare, &event);
        }
        step.preedits.clear();
    }
    const Standing standing = standingOf(bare);
    const std::optional<Addition> addition = additionOf(step, standing, clipboard);
    if (!addition) {
        applyStep(bare, step, clipboard);
        return;
    }
    const QString kept = keptOf(*addition, standing.text, bounds);
    if (kept == addition->text) {
        applyStep(bare, step, clipboard);
        return;
    }
    if (kept.isEmpty()) {
        // A composition still ends, putting nothing in.
        if (step.kind == Step::Compose)
            sendCommit(bare, {}, 0);
        QCoreApplication::processEvents();
        return;
    }
    if (step.kind == Step::Press) {
        // A paste, of what fits.
        QString fitted = kept;
        applyStep(bare, step, fitted);
        return;
    }
    step.text = kept;
    applyStep(bare, step, clipboard);
}

// Keeps a commit's replacement within what stands before the caret once the selection has gone,
// as an input method asks it.
template<typename Widget> Step asked(Step step, Widget *field)
{
    const Standing standing = standingOf(field);
    step.replaced = int(std::min<qsizetype>(step.replaced, standing.selectionStart));
    return step;
}

constexpr int kSteps = 70;

// Compares the field with a bare one over random steps. Unbounded, the two take every step alike;
// with a bound, the bare one takes what fits of each addition, as the field is to.
template<typename Edit> void compareMultiLine(quint32 seed, bool bounded)
{
    TextMaker maker(seed);
    // Around a written text's bound where one is met.
    const QString text = maker.text(bounded ? 6000 : 12000);
    MultiLineField<Edit> field;
    BareField<Edit> bare;
    // A bound at the text's length, past it or above it; or none a step meets.
    const Bounds bounds { bounded ? std::max<qsizetype>(1, text.size() - 120 + maker.below(240))
                                  : qsizetype(1 << 20) };
    field.setBound(bounds.units);
    prepare(&field);
    prepare(&bare);
    field.setText(text);
    bare.setPlainText(text);
    Clipboards clipboards { maker.paragraph(40), {} };
    clipboards.bare = clipboards.field;
    QString done = QStringLiteral("set %1 units, bound %2").arg(text.size()).arg(bounds.units);
    for (int i = 0; i <= kSteps; ++i) {
        if (i > 0) {
            const Step step = asked(randomStep(maker, true), &bare);
            applyStep(&field, step, clipboards.field);
            applyWithin(&bare, step, clipboards.bare, bounds);
            done += QStringLiteral(", ") + describe(step);
        }
        const QByteArray where = QStringLiteral("seed %1 after: %2").arg(seed).arg(done).toUtf8();
        QVERIFY2(field.document()->toRawText() == bare.document()->toRawText(), where.constData());
        // What the field gives to be sent: the text set, while it stands as set; else every
        // character as the document holds it, a line feed for each break a user sees.
        QString held = bare.document()->toRawText();
        held.replace(QChar::ParagraphSeparator, u'\n');
        held.replace(QChar::LineSeparator, u'\n');
        QVERIFY2(field.text() == (bare.document()->isModified() ? held : text), where.constData());
        QVERIFY2(clipboards.field == clipboards.bare, where.constData());
        QVERIFY2(drawnLines(field.document()) == drawnLines(bare.document()), where.constData());
        const QTextCursor ours = field.textCursor();
        const QTextCursor theirs = bare.textCursor();
        QVERIFY2(ours.position() == theirs.position() && ours.anchor() == theirs.anchor(),
            where.constData());
        QVERIFY2(field.document()->isUndoAvailable() == bare.document()->isUndoAvailable()
                && field.document()->isRedoAvailable() == bare.document()->isRedoAvailable(),
            where.constData());
    }
}

void compareLine(quint32 seed, bool bounded)
{
    TextMaker maker(seed);
    const QString text = maker.paragraph(maker.below(300));
    // In units at the text's length, past it or a little above it, and for one field in two in
    // characters too; or none a step meets.
    Bounds bounds { qsizetype(1 << 20) };
    if (bounded) {
        bounds.units = std::max<qsizetype>(1, text.size() - 20 + maker.below(30));
        if (maker.chance(50))
            bounds.characters = std::max<qsizetype>(1, graphemes(text) - 10 + maker.below(15));
    }
    LineField field(bounds.units);
    if (bounds.characters < std::numeric_limits<qsizetype>::max())
        field.setCharacterBound(int(bounds.characters));
    QLineEdit bare;
    for (QLineEdit *edit : { static_cast<QLineEdit *>(&field), &bare }) {
        edit->resize(260, 40);
        edit->show();
        edit->setText(text);
    }
    Clipboards clipboards { maker.paragraph(40), {} };
    clipboards.bare = clipboards.field;
    QString done = QStringLiteral("set %1 units, bound %2 units, %3 characters")
                       .arg(text.size())
                       .arg(bounds.units)
                       .arg(field.characterBound());
    for (int i = 0; i <= kSteps; ++i) {
        if (i > 0) {
            Step step = asked(randomStep(maker, false), &bare);
            // A single line: what comes in holds no break.
            if (step.kind == Step::NewClipboard)
                step.text = maker.paragraph(maker.below(200));
            applyStep(static_cast<QLineEdit *>(&field), step, clipboards.field);
            applyWithin(&bare, step, clipboards.bare, bounds);
            done += QStringLiteral(", ") + describe(step);
        }
        const QByteArray where = QStringLiteral("seed %1 after: %2").arg(seed).arg(done).toUtf8();
        QVERIFY2(field.text() == bare.text(), where.constData());
        QVERIFY2(clipboards.field == clipboards.bare, where.constData());
        QVERIFY2(field.cursorPosition() == bare.cursorPosition()
                && field.selectionStart() == bare.selectionStart()
                && field.selectedText() == bare.selectedText(),
            where.constData());
        QVERIFY2(field.isUndoAvailable() == bare.isUndoAvailable()
                && field.isRedoAvailable() == bare.isRedoAvailable(),
            where.constData());
    }
}

void seeds()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : { 1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u })
        QTest::newRow(QByteArray::number(seed).constData()) << seed;
}

} // namespace

class TestFieldDifferential : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFieldOfLinesLaidOutAsTheyAreIsAPlainTextEdit_data() { seeds(); }
    void aFieldOfLinesLaidOutAsTheyAreIsAPlainTextEdit()
    {
        QFETCH(quint32, seed);
        compareMultiLine<QPlainTextEdit>(seed, false);
    }

    void aFieldOfThemedLinesIsATextEdit_data() { seeds(); }
    void aFieldOfThemedLinesIsATextEdit()
    {
        QFETCH(quint32, seed);
        compareMultiLine<QTextEdit>(seed, false);
    }

    // At its bound, a field holds what Qt's own holds given only what fits of each addition.
    void aFullFieldOfLinesHoldsWhatFits_data() { seeds(); }
    void aFullFieldOfLinesHoldsWhatFits()
    {
        QFETCH(quint32, seed);
        compareMultiLine<QPlainTextEdit>(seed, true);
    }

    void aFullFieldOfThemedLinesHoldsWhatFits_data() { seeds(); }
    void aFullFieldOfThemedLinesHoldsWhatFits()
    {
        QFETCH(quint32, seed);
        compareMultiLine<QTextEdit>(seed, true);
    }

    // Where its bound is not reached, a single-line field is a QLineEdit.
    void aLineFieldIsALineEdit_data() { seeds(); }
    void aLineFieldIsALineEdit()
    {
        QFETCH(quint32, seed);
        compareLine(seed, false);
    }

    void aFullLineFieldHoldsWhatFits_data() { seeds(); }
    void aFullLineFieldHoldsWhatFits()
    {
        QFETCH(quint32, seed);
        compareLine(seed, true);
    }
};

VEYRA_TEST_MAIN(TestFieldDifferential)
#include "tst_field_differential.moc"
