#include "support/paint_count.h"
#include "support/suite.h"
#include "widgets/multi_line_field.h"
#include "widgets/steady_caret.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace veyra;
using veyra::test::PaintCount;

namespace {

// A field of one kind: the widget that takes the keys, the one its text is painted on, and where
// its caret stands on that one.
struct CaretField
{
    std::unique_ptr<QWidget> editor;
    QWidget *painted = nullptr;
    std::function<QRect()> caret;
    std::function<void(const QString &)> setText;
};

enum class EditKind
{
    Line,
    Text,
    PlainText,
};

template<typename Edit> CaretField multiLineEdit()
{
    auto edit = std::make_unique<Edit>();
    Edit *field = edit.get();
    return { std::move(edit), field->viewport(), [field] { return field->cursorRect(); },
        [field](const QString &text) {
            field->setPlainText(text);
            field->moveCursor(QTextCursor::End);
        } };
}

CaretField editOf(EditKind kind)
{
    switch (kind) {
    case EditKind::Line: {
        auto edit = std::make_unique<QLineEdit>();
        QLineEdit *field = edit.get();
        return { std::move(edit), field,
            [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect(); },
            [field](const QString &text) { field->setText(text); } };
    }
    case EditKind::Text:
        return multiLineEdit<VeyTextEdit>();
    case EditKind::PlainText:
        return multiLineEdit<VeyPlainTextEdit>();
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

void addEditKinds()
{
    QTest::addColumn<EditKind>("kind");
    QTest::newRow("line field") << EditKind::Line;
    QTest::newRow("multi-line field") << EditKind::Text;
    QTest::newRow("plain multi-line field") << EditKind::PlainText;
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

} // namespace

Q_DECLARE_METATYPE(EditKind)

class TestSteadyCaret : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { keepCaretsSteady(); }

    // A focused field full of emoji, left alone for several of the platform's blinks, is not
    // painted again: its caret, which used to repaint the field at each blink, costs nothing.
    void aWaitingFieldIsNotPaintedAgain_data() { addEditKinds(); }
    void aWaitingFieldIsNotPaintedAgain()
    {
        QFETCH(EditKind, kind);
        CaretField field = focusedEdit(kind);
        QVERIFY(field.editor);
        field.setText(QStringLiteral("🎉").repeated(50));
        QTest::qWait(200);
        PaintCount count(field.painted);
        // The platform here blinks every 500 ms; a stray paint is allowed for.
        QTest::qWait(2000);
        QCOMPARE_LE(count.paints(), 1);
    }

    // The caret still shows where the keys go, at every moment: an empty focused field draws it
    // in the text's colour, and still does once several blinks would have passed.
    void theCaretStaysDrawn_data() { addEditKinds(); }
    void theCaretStaysDrawn()
    {
        QFETCH(EditKind, kind);
        CaretField field = focusedEdit(kind);
        QVERIFY(field.editor);
        const QRect caret = field.caret();
        QVERIFY(!caret.isEmpty());
        for (int look = 0; look < 4; ++look) {
            QVERIFY2(textPixelsIn(field.painted, caret) > 0, qPrintable(QString::number(look)));
            QTest::qWait(300);
        }
    }
};

VEYRA_TEST_MAIN(TestSteadyCaret)
#include "tst_steady_caret.moc"
