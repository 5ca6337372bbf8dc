#include "support/paint_count.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/kept_glyphs.h"
#include "widgets/line_field.h"
#include "widgets/multi_line_field.h"
#include "widgets/steady_caret.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <memory>

using namespace veyra;
using veyra::test::PaintCount;

namespace {

// A field of one kind: the widget that takes the keys, the one its text is painted on, where its
// caret stands on that one, and what it holds.
struct CaretField
{
    std::unique_ptr<QWidget> editor;
    QWidget *painted = nullptr;
    std::function<QRect()> caret;
    std::function<void(const QString &)> setText;
    QTextDocument *document = nullptr;
};

enum class EditKind
{
    Line,
    Text,
    PlainText,
};

template<typename Edit> CaretField blinkingMultiLine()
{
    auto edit = std::make_unique<Edit>();
    Edit *field = edit.get();
    return { std::move(edit), field->viewport(), [field] { return field->cursorRect(); },
        [field](const QString &text) {
            field->setText(text);
            field->moveCursor(QTextCursor::End);
        },
        field->document() };
}

CaretField editOf(EditKind kind)
{
    switch (kind) {
    case EditKind::Line: {
        auto edit = std::make_unique<LineField>(kWrittenTextLimit);
        LineField *field = edit.get();
        return { std::move(edit), field,
            [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect(); },
            [field](const QString &text) { field->setText(text); } };
    }
    case EditKind::Text:
        return blinkingMultiLine<VeyTextEdit>();
    case EditKind::PlainText:
        return blinkingMultiLine<VeyPlainTextEdit>();
    }
    return {};
}

// A field of that kind, shown in its active window and holding the keys; none when it never
// got them.
CaretField focusedEdit(EditKind kind)
{
    CaretField field = editOf(kind);
    field.editor->resize(400, 120);
    field.editor->show();
    field.editor->activateWindow();
    if (!QTest::qWaitForWindowActive(field.editor.get()))
        return {};
    field.editor->setFocus();
    return QTest::qWaitFor([&field] { return field.editor->hasFocus(); }) ? std::move(field)
                                                                          : CaretField {};
}

// Pixels of the text's colour within the rectangle, as the widget paints itself now.
int textPixelsIn(QWidget *painted, const QRect &rect)
{
    const QImage image = painted->grab(rect).toImage();
    const QRgb ink = painted->palette().color(QPalette::Text).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == ink ? 1 : 0;
    }
    return count;
}

const QString kBlinkEmoji = QStringLiteral("🎉");
// Generous for a machine under load: the platform here blinks every 500 ms.
constexpr int kBlinksWithin = 10000;

} // namespace

Q_DECLARE_METATYPE(EditKind)

class TestCaretBlink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_rate = QGuiApplication::styleHints()->cursorFlashTime(); }
    // Whatever a field did, the platform's rate stands as it was.
    void cleanup() { QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), m_rate); }

    // A multi-line field full of emoji blinks its caret, and a blink repaints the caret's
    // rectangle alone, from glyphs the paragraph kept: nothing is laid out again.
    void aMultiLineFieldBlinksAtTheCaretsCost_data()
    {
        QTest::addColumn<EditKind>("kind");
        QTest::newRow("multi-line field") << EditKind::Text;
        QTest::newRow("plain multi-line field") << EditKind::PlainText;
    }
    void aMultiLineFieldBlinksAtTheCaretsCost()
    {
        QFETCH(EditKind, kind);
        CaretField field = focusedEdit(kind);
        QVERIFY(field.editor);
        field.setText(kBlinkEmoji.repeated(300));
        QVERIFY(test::settle());
        const QRect caret = field.caret();
        PaintCount painted(field.painted);
        QTRY_VERIFY_WITH_TIMEOUT(painted.paints() >= 2, kBlinksWithin);
        for (const QRect &rect : painted.rects())
            QVERIFY2(caret.adjusted(-8, -2, 8, 2).contains(rect),
                qPrintable(QStringLiteral("%1,%2 %3x%4")
                               .arg(rect.x())
                               .arg(rect.y())
                               .arg(rect.width())
                               .arg(rect.height())));
        QVERIFY(field.document->lastBlock().layout()->cacheEnabled());
    }

    // A line field blinks while its text is cheap to measure, and stands steady, shown and
    // unpainted, while it holds text that Qt would measure whole at every blink: a few emoji or
    // a long line, however it came (set, typed); deleted back to cheap, it blinks again.
    void aLineFieldBlinksWhileItsTextIsCheap()
    {
        CaretField field = focusedEdit(EditKind::Line);
        QVERIFY(field.editor);
        field.setText(QStringLiteral("hi ") + kBlinkEmoji);
        {
            PaintCount painted(field.painted);
            QTRY_VERIFY_WITH_TIMEOUT(painted.paints() >= 2, kBlinksWithin);
        }
        QInputMethodEvent typed;
        typed.setCommitString(kBlinkEmoji.repeated(2));
        QCoreApplication::sendEvent(field.editor.get(), &typed);
        QVERIFY(steadiesCaret(static_cast<LineField *>(field.editor.get())->text()));
        QVERIFY(test::settle());
        const QRect caret = field.caret();
        {
            PaintCount painted(field.painted);
            QTest::qWait(2000);
            QCOMPARE_LE(painted.paints(), 1);
        }
        for (int look = 0; look < 4; ++look) {
            QVERIFY2(textPixelsIn(field.painted, caret) > 0, qPrintable(QString::number(look)));
            QTest::qWait(300);
        }
        QTest::keyClick(field.editor.get(), Qt::Key_Backspace);
        QTest::keyClick(field.editor.get(), Qt::Key_Backspace);
        PaintCount painted(field.painted);
        QTRY_VERIFY_WITH_TIMEOUT(painted.paints() >= 3, kBlinksWithin);
    }

    // A text the program sets stops a blink already running, and so does a long line.
    void aCostlyTextSetStopsTheBlink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("emoji") << kBlinkEmoji.repeated(50);
        QTest::newRow("long line") << QStringLiteral("word ").repeated(201);
    }
    void aCostlyTextSetStopsTheBlink()
    {
        QFETCH(QString, text);
        CaretField field = focusedEdit(EditKind::Line);
        QVERIFY(field.editor);
        field.setText(QStringLiteral("hi"));
        {
            PaintCount painted(field.painted);
            QTRY_VERIFY_WITH_TIMEOUT(painted.paints() >= 2, kBlinksWithin);
        }
        field.setText(text);
        QVERIFY(test::settle());
        PaintCount painted(field.painted);
        QTest::qWait(2000);
        QCOMPARE_LE(painted.paints(), 1);
    }

    // A field past the budget of kept glyphs blinks while its caret stands in a short paragraph,
    // and keeps it steady in one that each blink would shape again at a cost.
    void aFieldPastItsGlyphBudgetBlinksWhereItIsCheap()
    {
        QPlainTextEdit edit;
        keepShapedGlyphs(&edit);
        edit.resize(400, 160);
        edit.setPlainText(
            QStringLiteral("short\n") + QStringLiteral("word ").repeated(kKeptGlyphUnits / 5));
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        QTRY_VERIFY(edit.hasFocus());
        {
            PaintCount painted(edit.viewport());
            QTRY_VERIFY_WITH_TIMEOUT(painted.paints() >= 2, kBlinksWithin);
        }
        QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(test::settle());
        {
            PaintCount painted(edit.viewport());
            QTest::qWait(2000);
            QCOMPARE_LE(painted.paints(), 1);
        }
        QTest::keyClick(&edit, Qt::Key_Home, Qt::ControlModifier);
        PaintCount painted(edit.viewport());
        QTRY_VERIFY_WITH_TIMEOUT(painted.paints() >= 2, kBlinksWithin);
    }

    // The focus leaving a steady field by a key leaves the field it goes to blinking.
    void theNextFieldBlinks()
    {
        QWidget window;
        auto *steady = new LineField(kWrittenTextLimit, &window);
        auto *next = new VeyPlainTextEdit(&window);
        steady->setGeometry(0, 0, 400, 30);
        next->setGeometry(0, 40, 400, 120);
        steady->setText(kBlinkEmoji.repeated(50));
        next->setText(kBlinkEmoji.repeated(50));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        steady->setFocus();
        QTRY_VERIFY(steady->hasFocus());
        QTest::keyClick(steady, Qt::Key_Tab);
        QTRY_VERIFY(next->hasFocus());
        PaintCount painted(next->viewport());
        QTRY_VERIFY_WITH_TIMEOUT(painted.paints() >= 2, kBlinksWithin);
    }

private:
    int m_rate = 0;
};

VEYRA_TEST_MAIN(TestCaretBlink)
#include "tst_caret_blink.moc"
