#include "support/suite.h"
#include "widgets/multi_line_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace veyra;

namespace {

const QString kFamily
    = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

// Pastes `text` from the clipboard at `position` (-1: the end), as Ctrl+V does.
template<typename Edit> void pasteAt(Edit *field, int position, const QString &text)
{
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(position < 0 ? int(field->toPlainText().size()) : position);
    field->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// A field of each kind, shown.
template<typename Edit> std::unique_ptr<Edit> shownField()
{
    auto field = std::make_unique<Edit>();
    field->show();
    return field;
}

} // namespace

class TestMultiLineField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a paste adds beyond the bound is cut, between characters as the user sees them, and
    // the text already there stays whole wherever the paste goes.
    void aPasteKeepsWithinTheBound_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("after");
        QTest::newRow("fits") << QStringLiteral("ab") << -1 << QStringLiteral("cd") << 4
                              << QStringLiteral("abcd");
        QTest::newRow("at the end")
            << QStringLiteral("ab") << -1 << QStringLiteral("cdef") << 4 << QStringLiteral("abcd");
        QTest::newRow("in the middle, the tail kept") << QStringLiteral(
            "abcd") << 2 << QStringLiteral("XYZ") << 6 << QStringLiteral("abXYcd");
        QTest::newRow("a full field takes nothing")
            << QStringLiteral("abcd") << 0 << QStringLiteral("x") << 4 << QStringLiteral("abcd");
        QTest::newRow("no half emoji")
            << QStringLiteral("ab") << -1 << QStringLiteral("😀") << 3 << QStringLiteral("ab");
        QTest::newRow("a joiner chain whole or not at all") << QStringLiteral(
            "a") << -1 << kFamily + kFamily << 20 << QStringLiteral("a") + kFamily;
        QTest::newRow("no half flag")
            << QString() << -1 << QStringLiteral("🇨🇳🇺🇸") << 6 << QStringLiteral("🇨🇳");
        QTest::newRow("a letter with its marks")
            << QStringLiteral("ab") << -1 << QStringLiteral("e\u0301\u0302x") << 4
            << QStringLiteral("ab");
        QTest::newRow("lines count their breaks")
            << QStringLiteral("a") << -1 << QStringLiteral("b\nc\nd") << 4
            << QStringLiteral("ab\nc");
    }
    void aPasteKeepsWithinTheBound()
    {
        QFETCH(QString, before);
        QFETCH(int, position);
        QFETCH(QString, pasted);
        QFETCH(int, bound);
        QFETCH(QString, after);
        const auto check = [&](auto field) {
            field->setPlainText(before);
            limitText(field->document(), bound);
            pasteAt(field.get(), position, pasted);
            QCOMPARE(field->toPlainText(), after);
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    void typingIntoAFullFieldChangesNothing()
    {
        auto field = shownField<VeyTextEdit>();
        limitText(field->document(), 4);
        field->setPlainText(QStringLiteral("abcd"));
        field->moveCursor(QTextCursor::Start);
        QTest::keyClicks(field.get(), QStringLiteral("xy"));
        QCOMPARE(field->toPlainText(), QStringLiteral("abcd"));
    }

    // However many emoji a paste brings, a field holds 200, which it lays out within a frame;
    // letters still come after them.
    void aFieldHoldsAtMostTwoHundredEmoji()
    {
        auto field = shownField<VeyPlainTextEdit>();
        QTest::keyClicks(field.get(), QStringLiteral("ab"));
        pasteAt(field.get(), -1, QStringLiteral("😀").repeated(250));
        QCOMPARE(field->toPlainText(), QStringLiteral("ab") + QStringLiteral("😀").repeated(200));
        pasteAt(field.get(), 0, QStringLiteral("x🇨🇳y"));
        QCOMPARE(field->toPlainText(), QStringLiteral("xab") + QStringLiteral("😀").repeated(200));
    }

    // One undo takes the paste back whole, its cut with it.
    void undoTakesBackACutPaste()
    {
        auto field = shownField<VeyTextEdit>();
        limitText(field->document(), 5);
        QTest::keyClicks(field.get(), QStringLiteral("abc"));
        pasteAt(field.get(), -1, QStringLiteral("defgh"));
        QCOMPARE(field->toPlainText(), QStringLiteral("abcde"));
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->toPlainText(), QStringLiteral("abc"));
    }

    // A field keeps within the bound of any written text unless given its own, which replaces it
    // and cuts a text set whole to its start.
    void theBoundOfAnyWrittenTextUnlessItsOwn()
    {
        const QString longText(6000, u'字');
        auto plain = shownField<VeyPlainTextEdit>();
        plain->setPlainText(longText);
        QCOMPARE(plain->toPlainText(), longText.left(5000));
        auto rich = shownField<VeyTextEdit>();
        pasteAt(rich.get(), -1, longText);
        QCOMPARE(rich->toPlainText(), longText.left(5000));
        limitText(rich->document(), 10);
        QCOMPARE(rich->toPlainText(), longText.left(10));
        limitText(rich->document(), 20);
        pasteAt(rich.get(), 0, QStringLiteral("abcdefghijklmnop"));
        QCOMPARE(rich->toPlainText(), QStringLiteral("abcdefghij") + longText.left(10));
    }
};

VEYRA_TEST_MAIN(TestMultiLineField)
#include "tst_multi_line_field.moc"
