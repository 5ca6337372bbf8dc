#include "drawn_lines.h"
#include "support/suite.h"
#include "widgets/line_field.h"
#include "widgets/multi_line_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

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

// What a step does: a key, or text committed as an input method commits it, or a selection
// made from the start of a line the field draws.
struct Step
{
    enum Kind
    {
        Press,
        Commit,
        SelectFromLineStart,
        NewClipboard,
    } kind;
    Key key {};
    QString text;
    int moves = 0;
};

Step randomStep(TextMaker &maker, bool multiLine)
{
    const int pick = maker.below(100);
    if (pick < 22) {
        QString typed;
        for (int i = maker.chance(80) ? 1 : maker.below(6) + 2; i > 0; --i)
            typed += maker.anyCharacter();
        return { Step::Commit, {}, typed, 0 };
    }
    if (pick < 28)
        return { Step::SelectFromLineStart, {}, {}, maker.below(4) };
    if (pick < 31)
        return { Step::NewClipboard, {}, maker.chance(50) ? maker.text(1500) : maker.paragraph(30),
            0 };
    for (;;) {
        const Key &key = kKeys[maker.below(int(std::size(kKeys)))];
        // A single-line field has no lines to go up and down, nor a break to type.
        if (!multiLine
            && (key.key == Qt::Key_Return || key.key == Qt::Key_Up || key.key == Qt::Key_Down))
            continue;
        return { Step::Press, key, {}, 0 };
    }
}

QString describe(const Step &step)
{
    switch (step.kind) {
    case Step::Press:
        return QString::fromLatin1(step.key.name);
    case Step::Commit:
        return QStringLiteral("commit \"%1\"").arg(step.text);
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

template<typename Widget> void applyStep(Widget *widget, const Step &step, QString &clipboard)
{
    QGuiApplication::clipboard()->setText(clipboard);
    switch (step.kind) {
    case Step::Press:
        QTest::keyClick(widget, step.key.key, step.key.modifiers);
        break;
    case Step::Commit: {
        QInputMethodEvent commit;
        commit.setCommitString(step.text);
        QCoreApplication::sendEvent(widget, &commit);
        break;
    }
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

constexpr int kSteps = 70;

template<typename Edit> void compareMultiLine(quint32 seed)
{
    TextMaker maker(seed);
    const QString text = maker.text(12000);
    MultiLineField<Edit> field;
    BareField<Edit> bare;
    // Neither field meets a bound: what is compared is what a bound leaves.
    field.setBound(1 << 20);
    prepare(&field);
    prepare(&bare);
    field.setText(text);
    bare.setPlainText(text);
    Clipboards clipboards { maker.paragraph(40), {} };
    clipboards.bare = clipboards.field;
    QString done = QStringLiteral("set %1 units").arg(text.size());
    for (int i = 0; i <= kSteps; ++i) {
        if (i > 0) {
            const Step step = randomStep(maker, true);
            applyStep(&field, step, clipboards.field);
            applyStep(&bare, step, clipboards.bare);
            done += QStringLiteral(", ") + describe(step);
        }
        const QByteArray where = QStringLiteral("seed %1 after: %2").arg(seed).arg(done).toUtf8();
        QVERIFY2(field.document()->toRawText() == bare.document()->toRawText(), where.constData());
        // What the field gives to be sent: the text set, while it stands as set; else every
        // character as the document holds it, a line feed between paragraphs.
        QString held = bare.document()->toRawText();
        held.replace(QChar::ParagraphSeparator, u'\n');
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
        compareMultiLine<QPlainTextEdit>(seed);
    }

    void aFieldOfThemedLinesIsATextEdit_data() { seeds(); }
    void aFieldOfThemedLinesIsATextEdit()
    {
        QFETCH(quint32, seed);
        compareMultiLine<QTextEdit>(seed);
    }

    // Where its bound is not reached, a single-line field is a QLineEdit.
    void aLineFieldIsALineEdit_data() { seeds(); }
    void aLineFieldIsALineEdit()
    {
        QFETCH(quint32, seed);
        TextMaker maker(seed);
        const QString text = maker.paragraph(maker.below(300));
        LineField field(1 << 20);
        QLineEdit bare;
        for (QLineEdit *edit : { static_cast<QLineEdit *>(&field), &bare }) {
            edit->resize(260, 40);
            edit->show();
            edit->setText(text);
        }
        Clipboards clipboards { maker.paragraph(40), {} };
        clipboards.bare = clipboards.field;
        QString done = QStringLiteral("set %1 units").arg(text.size());
        for (int i = 0; i <= kSteps; ++i) {
            if (i > 0) {
                Step step = randomStep(maker, false);
                // A single line: what comes in holds no break.
                if (step.kind == Step::NewClipboard)
                    step.text = maker.paragraph(maker.below(200));
                applyStep(static_cast<QLineEdit *>(&field), step, clipboards.field);
                applyStep(&bare, step, clipboards.bare);
                done += QStringLiteral(", ") + describe(step);
            }
            const QByteArray where
                = QStringLiteral("seed %1 after: %2").arg(seed).arg(done).toUtf8();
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
};

VEYRA_TEST_MAIN(TestFieldDifferential)
#include "tst_field_differential.moc"
