#include "drawn_lines.h"
#include "support/settle.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "widgets/line_field.h"
#include "widgets/wrapped_line_field.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace veyra;
using namespace veyra::test;

namespace {

// A widget that counts the keys its children let go on to it.
class KeyCatcher : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

// Qt's own plain text field, its text area where another field has its own.
class BarePlainField : public QPlainTextEdit
{
public:
    BarePlainField()
    {
        document()->setDocumentMargin(0);
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    void placeTextAs(const QAbstractScrollArea *other)
    {
        const QRect within = other->contentsRect();
        const QRect text = other->viewport()->geometry();
        setViewportMargins(text.left() - within.left(), text.top() - within.top(),
            within.right() - text.right(), within.bottom() - text.bottom());
    }
};

// Characters as users write them: letters, ideographs, emoji of every build.
const QStringList kWrittenCharacters = { QStringLiteral("a"), QStringLiteral("W"),
    QStringLiteral(" "), QStringLiteral("."), QStringLiteral("/"), QStringLiteral("字"),
    QStringLiteral("、"), QStringLiteral("🎉"), QStringLiteral("👍🏽"),
    QStringLiteral("\U0001F469\u200D\U0001F4BB"), QStringLiteral("🇨🇳"), QStringLiteral("1️⃣") };

// The keys that move the caret, each taken with any of the modifiers that move it further or
// select; those that delete, copy, paste and take back. No Return: it is the field's own.
const Qt::Key kMoves[]
    = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End };
const Qt::KeyboardModifiers kMoveModifiers[] = { Qt::NoModifier, Qt::ShiftModifier,
    Qt::ControlModifier, Qt::ControlModifier | Qt::ShiftModifier };
const QKeyCombination kCommands[] = { Qt::Key_Backspace, Qt::Key_Delete,
    Qt::CTRL | Qt::Key_Backspace, Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_C,
    Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_Y };

// One step of a user, the same for both fields: a key, or characters committed as an input
// method commits them.
struct EditStep
{
    std::optional<QKeyCombination> key;
    QString committed;

    QString described() const
    {
        return key ? QKeySequence(*key).toString() : QStringLiteral("commit \"%1\"").arg(committed);
    }
};

void applyEdit(QPlainTextEdit *field, const EditStep &step, QString &clipboard)
{
    QGuiApplication::clipboard()->setText(clipboard);
    if (step.key) {
        QTest::keyClick(field, step.key->key(), step.key->keyboardModifiers());
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(step.committed);
        QCoreApplication::sendEvent(field, &commit);
    }
    QCoreApplication::processEvents();
    clipboard = QGuiApplication::clipboard()->text();
}

// A field in a themed page, as the screens have them.
struct ThemedPage
{
    ThemedPage() { VeyTheme::apply(&page, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0); }

    QWidget page;
};

// Where `field` draws its first ink in `page`: the leftmost column and the topmost row of its
// text (dark on the light theme's field).
QPoint inkIn(QWidget *page, QWidget *field)
{
    const QImage image = field->grab().toImage();
    QPoint first(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                first.setX(std::min(first.x(), x));
                first.setY(std::min(first.y(), y));
            }
        }
    }
    return field->mapTo(page, first);
}

// The lines `text` takes at `width` in `font`, laid out apart from any field.
int linesOf(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QIcon squareIcon()
{
    // Light, so that only the text counts as ink.
    QPixmap square(16, 16);
    square.fill(Qt::lightGray);
    return QIcon(square);
}

} // namespace

class TestWrappedLineField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Where no line break comes in, the field is Qt's plain text field given the same text and
    // the same keys: the same text and caret after each, the same lines drawn, the same copies
    // and the same steps to take back.
    void itIsAPlainTextFieldOtherwise_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : { 1u, 2u, 3u, 5u, 8u, 13u })
            QTest::newRow(QByteArray::number(seed).constData()) << seed;
    }
    void itIsAPlainTextFieldOtherwise()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const auto some = [&random](int count) {
            QString text;
            for (int i = 0; i < count; ++i)
                text += kWrittenCharacters[random.bounded(int(kWrittenCharacters.size()))];
            return text;
        };
        WrappedLineField field(1 << 20, u' ', 100);
        BarePlainField bare;
        field.resize(260, 200);
        bare.resize(260, 200);
        field.show();
        bare.show();
        QVERIFY(settle());
        bare.placeTextAs(&field);
        QVERIFY(settle());
        QCOMPARE(field.viewport()->width(), bare.viewport()->width());
        const QString text = some(400);
        field.setText(text);
        bare.setPlainText(text);
        QString fieldClipboard = some(12);
        QString bareClipboard = fieldClipboard;
        QString done = QStringLiteral("set %1 units").arg(text.size());
        for (int i = 0; i < 80; ++i) {
            EditStep step;
            const int pick = random.bounded(100);
            if (pick < 25)
                step.committed = some(1 + random.bounded(3));
            else if (pick < 75)
                step.key = QKeyCombination(
                    kMoveModifiers[random.bounded(int(std::size(kMoveModifiers)))],
                    kMoves[random.bounded(int(std::size(kMoves)))]);
            else
                step.key = kCommands[random.bounded(int(std::size(kCommands)))];
            applyEdit(&field, step, fieldClipboard);
            applyEdit(&bare, step, bareClipboard);
            done += QStringLiteral(", ") + step.described();
            const QByteArray where
                = QStringLiteral("seed %1 after: %2").arg(seed).arg(done).toUtf8();
            QVERIFY2(field.document()->toRawText() == bare.document()->toRawText(), where);
            QVERIFY2(field.text() == bare.document()->toPlainText(), where);
            QVERIFY2(fieldClipboard == bareClipboard, where);
            QVERIFY2(field.textCursor().position() == bare.textCursor().position()
                    && field.textCursor().anchor() == bare.textCursor().anchor(),
                where);
            QVERIFY2(drawnLines(field.document()) == drawnLines(bare.document()), where);
            QVERIFY2(field.document()->isUndoAvailable() == bare.document()->isUndoAvailable()
                    && field.document()->isRedoAvailable() == bare.document()->isRedoAvailable(),
                where);
        }
    }

    // Return and Enter break no line: they are the field's returnPressed, and go on to its
    // parent, as in a single-line field.
    void returnIsWhatItIsInALineEdit_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    }
    void returnIsWhatItIsInALineEdit()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        KeyCatcher page;
        auto *field = new WrappedLineField(100, u' ', 3, &page);
        auto *line = new LineField(100, &page);
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(field);
        layout->addWidget(line);
        page.show();
        field->setText(QStringLiteral("abc"));
        line->setText(QStringLiteral("abc"));
        QSignalSpy fieldReturns(field, &WrappedLineField::returnPressed);
        QSignalSpy lineReturns(line, &QLineEdit::returnPressed);

        QTest::keyClick(line, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const int lineKeys = page.keys;
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fieldReturns.size(), lineReturns.size());
        QCOMPARE(page.keys - lineKeys, lineKeys);
        QCOMPARE(field->text(), line->text());
        QCOMPARE(field->document()->blockCount(), 1);
    }

    // A line break the user adds comes in as the field's separator, a CR LF as one: the field
    // holds one line, and what it sends has no break the user did not see.
    void anAddedBreakComesInAsTheSeparator_data()
    {
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("held");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a、b");
        QTest::newRow("CR LF as one") << QStringLiteral("a\r\nb") << QStringLiteral("a、b");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a、b");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a、b");
        QTest::newRow("paragraph separator")
            << QStringLiteral("a\u2029b") << QStringLiteral("a、b");
        QTest::newRow("a line copied with its end")
            << QStringLiteral("旅行\r\n") << QStringLiteral("旅行、");
        QTest::newRow("lines and an empty one")
            << QStringLiteral("a\n\nb\r\r\nc") << QStringLiteral("a、、b、、c");
        QTest::newRow("no break") << QStringLiteral("a\tb c") << QStringLiteral("a\tb c");
    }
    void anAddedBreakComesInAsTheSeparator()
    {
        QFETCH(QString, added);
        QFETCH(QString, held);
        const auto check = [&](const std::function<void(WrappedLineField *)> &add) {
            WrappedLineField field(100, u'、', 3);
            field.show();
            add(&field);
            QCOMPARE(field.text(), held);
            QCOMPARE(field.document()->blockCount(), 1);
            QCOMPARE(field.textCursor().position(), held.size());
        };
        check([&](WrappedLineField *field) {
            QGuiApplication::clipboard()->setText(added);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        });
        check([&](WrappedLineField *field) {
            QInputMethodEvent commit;
            commit.setCommitString(added);
            QCoreApplication::sendEvent(field, &commit);
        });
    }

    // One line stands as high as a single-line field; the field grows with its wrapped lines,
    // whole, up to its most, and scrolls past them. A text set before it shows is no different.
    void itStandsAsHighAsItsLines_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("setBeforeShown");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one line") << 3 << false;
        QTest::newRow("a few lines") << 12 << false;
        QTest::newRow("past its most") << 400 << false;
        QTest::newRow("a few lines, set before shown") << 12 << true;
        QTest::newRow("past its most, set before shown") << 400 << true;
    }
    void itStandsAsHighAsItsLines()
    {
        QFETCH(int, words);
        QFETCH(bool, setBeforeShown);
        constexpr int kMost = 4;
        ThemedPage themed;
        auto *line = new LineField(100);
        auto *field = new WrappedLineField(10000, u' ', kMost);
        auto *layout = new QVBoxLayout(&themed.page);
        layout->addWidget(line);
        layout->addWidget(field);
        layout->addStretch(1);
        themed.page.resize(400, 400);
        const QString text = QStringLiteral("word ").repeated(words);
        if (setBeforeShown)
            field->setText(text);
        themed.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&themed.page));
        if (!setBeforeShown)
            field->setText(text);
        QVERIFY(settle());
        // At its first width, then narrower: laid out again, it takes more lines.
        for (const int width : { 400, 250 }) {
            themed.page.resize(width, 400);
            QVERIFY(settle());
            const int lines = linesOf(text, field->font(), field->viewport()->width());
            const int shown = std::clamp(lines, 1, kMost);
            QCOMPARE(field->verticalScrollBar()->pageStep(), shown);
            QCOMPARE(field->verticalScrollBar()->maximum(), lines - shown);
            // Nothing of the line after the last in sight but the pixel kept clear under it.
            QTextCursor last(field->document());
            last.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, shown - 1);
            field->verticalScrollBar()->setValue(0);
            QVERIFY(settle());
            const int height = field->viewport()->height();
            QVERIFY2(height - field->cursorRect(last).bottom() <= 2,
                qPrintable(
                    QStringLiteral("%1 of %2").arg(field->cursorRect(last).bottom()).arg(height)));
            if (lines == 1) {
                // As high as a single-line field, give or take how the font's height rounds.
                QVERIFY2(std::abs(field->height() - line->height()) <= 1,
                    qPrintable(
                        QStringLiteral("%1 and %2").arg(field->height()).arg(line->height())));
            }
        }
    }

    // The text stands where a single-line field's does, after a leading icon as after a leading
    // action's.
    void theTextStandsWhereALineEditsDoes()
    {
        ThemedPage themed;
        auto *line = new LineField(100);
        auto *field = new WrappedLineField(10000, u' ', 3);
        auto *iconLine = new LineField(100);
        auto *iconField = new WrappedLineField(10000, u' ', 3);
        iconLine->addAction(squareIcon(), QLineEdit::LeadingPosition);
        iconField->setLeadingIcon(squareIcon());
        auto *layout = new QVBoxLayout(&themed.page);
        for (QWidget *each : { static_cast<QWidget *>(line), static_cast<QWidget *>(field),
                 static_cast<QWidget *>(iconLine), static_cast<QWidget *>(iconField) })
            layout->addWidget(each);
        line->setText(QStringLiteral("H"));
        field->setText(QStringLiteral("H"));
        iconLine->setText(QStringLiteral("H"));
        iconField->setText(QStringLiteral("H"));
        // The focus elsewhere: a caret is ink too.
        auto *elsewhere = new QWidget;
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(elsewhere);
        themed.page.resize(400, 300);
        themed.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&themed.page));
        elsewhere->setFocus();
        QVERIFY(settle());
        const auto sameInk = [&](QWidget *ours, QWidget *theirs) {
            const QPoint drawn = inkIn(&themed.page, ours) - ours->mapTo(&themed.page, QPoint());
            const QPoint qt = inkIn(&themed.page, theirs) - theirs->mapTo(&themed.page, QPoint());
            QCOMPARE(drawn.x(), qt.x());
            // Give or take how the font's height rounds.
            QVERIFY2(std::abs(drawn.y() - qt.y()) <= 1,
                qPrintable(QStringLiteral("%1 and %2").arg(drawn.y()).arg(qt.y())));
        };
        sameInk(field, line);
        if (QTest::currentTestFailed())
            return;
        sameInk(iconField, iconLine);
        if (QTest::currentTestFailed())
            return;
        // The icon stands where the single-line field's does, beside the line.
        const auto *button = iconLine->findChild<QToolButton *>();
        const auto *icon = iconField->findChild<QWidget *>(QStringLiteral("leadingIcon"));
        QVERIFY(button && icon);
        QCOMPARE(icon->size(), button->size());
        QCOMPARE(icon->x(), button->x());
        QVERIFY(std::abs(icon->geometry().center().y() - button->geometry().center().y()) <= 1);
    }
};

VEYRA_TEST_MAIN(TestWrappedLineField)
#include "tst_wrapped_line_field.moc"
