#include "support/settle.h"
#include "support/suite.h"
#include "utils/text_pieces.h"
#include "widgets/multi_line_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <memory>

using namespace veyra;

namespace {

const QString kFamily
    = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

// Puts the cursor at `position` of the document (-1: the end).
template<typename Edit> void placeCursor(Edit *field, int position)
{
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(position < 0 ? field->document()->characterCount() - 1 : position);
    field->setTextCursor(cursor);
}

// Pastes `text` from the clipboard at `position` (-1: the end), as Ctrl+V does.
template<typename Edit> void pasteAt(Edit *field, int position, const QString &text)
{
    placeCursor(field, position);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// A field of each kind, shown.
template<typename Edit> std::unique_ptr<Edit> shownField()
{
    auto field = std::make_unique<Edit>();
    field->resize(400, 300);
    field->show();
    return field;
}

// Whether every block of the document lays out within a field block's cost.
bool blocksWithinAPiece(const QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (textPieces(block.text(), kFieldBlockUnits, kFieldBlockCost).size() > 1)
            return false;
    }
    return true;
}

// A paragraph of what costs most to lay out, `units` long.
QString costlyParagraph(qsizetype units)
{
    QString text;
    while (text.size() < units)
        text += kFamily + QStringLiteral("🇨🇳e\u0301\u0302");
    return text.left(units);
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
        QTest::newRow("a CR LF counts two")
            << QStringLiteral("a") << -1 << QStringLiteral("b\r\ncd") << 5
            << QStringLiteral("ab\r\nc");
    }
    void aPasteKeepsWithinTheBound()
    {
        QFETCH(QString, before);
        QFETCH(int, position);
        QFETCH(QString, pasted);
        QFETCH(int, bound);
        QFETCH(QString, after);
        const auto check = [&](auto field) {
            field->setText(before);
            field->setBound(bound);
            QSignalSpy cuts(field->fieldText(), &FieldText::cut);
            pasteAt(field.get(), position, pasted);
            QCOMPARE(field->text(), after);
            // What was left out is told, and only then.
            const qsizetype leftOut = before.size() + pasted.size() - after.size();
            QCOMPARE(cuts.size(), leftOut > 0 ? 1 : 0);
            if (leftOut > 0)
                QCOMPARE(cuts.constFirst().constFirst().value<qsizetype>(), leftOut);
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // A key that would go past the bound is refused, and the user is told.
    void typingIntoAFullFieldChangesNothing()
    {
        auto field = shownField<VeyTextEdit>();
        field->setBound(4);
        field->setText(QStringLiteral("abcd"));
        QSignalSpy cuts(field->fieldText(), &FieldText::cut);
        QTest::keyClicks(field.get(), QStringLiteral("xy"));
        QTest::keyClick(field.get(), Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("abcd"));
        QCOMPARE(cuts.size(), 3);
    }

    // However many emoji a paste brings, they are kept while the bound has room for them.
    void aPasteOfEmojiIsKeptWhole()
    {
        const QString pasted = QStringLiteral("恭喜") + QStringLiteral("🎉").repeated(300)
            + QStringLiteral("❤️👍🏻").repeated(150) + QStringLiteral("🇨🇳").repeated(150)
            + QStringLiteral("PASTEEND");
        auto field = shownField<VeyPlainTextEdit>();
        QSignalSpy cuts(field->fieldText(), &FieldText::cut);
        pasteAt(field.get(), -1, pasted);
        QCOMPARE(field->text(), pasted);
        QCOMPARE(cuts.size(), 0);
        QTRY_VERIFY(blocksWithinAPiece(field->document()));
        QCOMPARE(field->text(), pasted);
    }

    // One undo takes the paste back whole, its cut with it.
    void undoTakesBackACutPaste()
    {
        auto field = shownField<VeyTextEdit>();
        field->setBound(5);
        QTest::keyClicks(field.get(), QStringLiteral("abc"));
        pasteAt(field.get(), -1, QStringLiteral("defgh"));
        QCOMPARE(field->text(), QStringLiteral("abcde"));
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("abc"));
    }

    // A field keeps within the bound of any written text unless given its own. A text set whole
    // stays whole past either, and the field says it is over; it may be edited, not grown.
    void aTextSetWholeStaysWholePastTheBound()
    {
        const QString longText(6000, u'字');
        auto plain = shownField<VeyPlainTextEdit>();
        plain->setText(longText);
        QCOMPARE(plain->text(), longText);
        QVERIFY(plain->fieldText()->isOverBound());
        QCOMPARE(plain->fieldText()->length(), 6000);
        // Nothing more goes in; taking some out does.
        QSignalSpy cuts(plain->fieldText(), &FieldText::cut);
        pasteAt(plain.get(), 0, QStringLiteral("x"));
        QCOMPARE(plain->text(), longText);
        QCOMPARE(cuts.size(), 1);
        placeCursor(plain.get(), -1);
        QTest::keyClick(plain.get(), Qt::Key_Backspace);
        QCOMPARE(plain->text(), longText.left(5999));
        QTest::keyClick(plain.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClicks(plain.get(), QStringLiteral("yz"));
        QCOMPARE(plain->text(), longText.left(5998) + u'y');
        QCOMPARE(cuts.size(), 2);

        auto rich = shownField<VeyTextEdit>();
        pasteAt(rich.get(), -1, longText);
        QCOMPARE(rich->text(), longText.left(5000));
        rich->setBound(10);
        QCOMPARE(rich->text(), longText.left(5000));
        QVERIFY(rich->fieldText()->isOverBound());
    }

    // A paste reaches the document cut to the room left: the document never holds more, however
    // long the paste, and it is told how much was left out.
    void aPasteIsCutBeforeTheDocumentHasIt()
    {
        auto field = shownField<VeyPlainTextEdit>();
        QTest::keyClicks(field.get(), QStringLiteral("abc"));
        qsizetype most = 0;
        connect(field->document(), &QTextDocument::contentsChange, field.get(),
            [&most, &field](
                int, int, int) { most = std::max(most, field->fieldText()->length()); });
        QSignalSpy cuts(field->fieldText(), &FieldText::cut);
        const QString pasted = QString(1000000, u'x') + QStringLiteral("\n").repeated(1000);
        pasteAt(field.get(), -1, pasted);
        QCOMPARE(field->text(), QStringLiteral("abc") + QString(4997, u'x'));
        QVERIFY(most <= 5000);
        QCOMPARE(cuts.size(), 1);
        QCOMPARE(cuts.constFirst().constFirst().value<qsizetype>(), pasted.size() - 4997);
    }

    // A list is cut after its last whole entry, never inside one.
    void aListIsCutAtAnEntry_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("after");
        QTest::newRow("inside an entry") << QString() << QStringLiteral("id-1111,id-2222,id-3333")
                                         << 20 << QStringLiteral("id-1111,id-2222,");
        QTest::newRow("an entry ends at the bound")
            << QStringLiteral("abc") << QStringLiteral(",id-2222,id-3333") << 11
            << QStringLiteral("abc,id-2222");
        QTest::newRow("no whole entry fits")
            << QStringLiteral("id-1111,id-2222,") << QStringLiteral("id-3333") << 20
            << QStringLiteral("id-1111,id-2222,");
        QTest::newRow("lines") << QString() << QStringLiteral("https://a.example/1\nhttps://b")
                               << 25 << QStringLiteral("https://a.example/1\n");
    }
    void aListIsCutAtAnEntry()
    {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(int, bound);
        QFETCH(QString, after);
        auto field = shownField<VeyPlainTextEdit>();
        field->setBound(bound);
        field->fieldText()->setEntryList(EntryList { QStringLiteral(",\n") });
        field->setText(before);
        QSignalSpy cuts(field->fieldText(), &FieldText::cut);
        pasteAt(field.get(), -1, pasted);
        QCOMPARE(field->text(), after);
        QCOMPARE(cuts.size(), 1);
    }

    // A text comes back exactly as it was set, whatever its breaks, and however long its
    // paragraphs: those are held as blocks a piece long, which each lay out within a frame.
    void aTextComesBackAsItWasSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("breaks of every kind")
            << QStringLiteral("a\r\nb\rc\u2029d\u2028e\u00A0f\n\ng\r\n");
        QTest::newRow("a long paragraph of letters") << QString(50000, u'字');
        QTest::newRow("the costliest characters in one paragraph") << costlyParagraph(20000);
        QTest::newRow("long paragraphs between short lines") << QStringLiteral("first\n")
                + costlyParagraph(9000) + QStringLiteral("\r\n") + QString(9000, u'a')
                + QStringLiteral("\nlast");
    }
    void aTextComesBackAsItWasSet()
    {
        QFETCH(QString, text);
        auto field = shownField<VeyPlainTextEdit>();
        field->setText(text);
        QCOMPARE(field->text(), text);
        QCOMPARE(field->fieldText()->length(), text.size());
        QVERIFY(blocksWithinAPiece(field->document()));
        QVERIFY(!field->document()->isUndoAvailable());
        QTRY_VERIFY_WITH_TIMEOUT(field->fieldText()->isLoaded(), 60000);
        QCOMPARE(field->text(), text);
        QVERIFY(blocksWithinAPiece(field->document()));
        field->selectAll();
        QCOMPARE(field->fieldText()->textOf(field->textCursor()), text);
    }

    // A text longer than a turn's share opens with its start in the document and the rest put in
    // over the turns after: text() is whole all along, a key typed meanwhile stays, and once in,
    // the text is held as any text set whole, a paragraph cut between turns going on unbroken.
    void aLongTextGoesInATurnAtATime()
    {
        const QString text = QStringLiteral("first\r\n") + QString(3 * kFieldLoadUnits / 2, u'字')
            + u'\n' + costlyParagraph(kFieldLoadUnits + 777) + QStringLiteral("\r\n")
            + QStringLiteral("line\n").repeated(kFieldLoadUnits / 5) + QStringLiteral("last");
        auto field = shownField<VeyPlainTextEdit>();
        field->setBound(2 * text.size());
        field->setText(text);
        QVERIFY(!field->fieldText()->isLoaded());
        QVERIFY(field->document()->characterCount() <= kFieldLoadUnits + kFieldBlockUnits + 1);
        QCOMPARE(field->text(), text);
        QCOMPARE(field->fieldText()->length(), text.size());
        QVERIFY(!field->document()->isModified());

        QTest::keyClick(field.get(), Qt::Key_X);
        QCOMPARE(field->text(), u'x' + text);
        QTRY_VERIFY_WITH_TIMEOUT(field->fieldText()->isLoaded(), 60000);
        QCOMPARE(field->text(), u'x' + text);
        QCOMPARE(field->fieldText()->length(), text.size() + 1);
        QVERIFY(field->document()->isModified());
        QVERIFY(blocksWithinAPiece(field->document()));
        field->selectAll();
        QCOMPARE(field->fieldText()->textOf(field->textCursor()), u'x' + text);

        field->setText(text);
        QTRY_VERIFY_WITH_TIMEOUT(field->fieldText()->isLoaded(), 60000);
        QCOMPARE(field->text(), text);
        QVERIFY(!field->document()->isModified());
        QVERIFY(!field->document()->isUndoAvailable());
        QTest::keyClick(field.get(), Qt::Key_Y);
        QVERIFY(field->document()->isUndoAvailable());
    }

    // Where a paragraph is split into blocks, editing and copying go as in one paragraph: the
    // keys that delete take the character beyond the seam as they would anywhere else, a line
    // break typed there is one, and a copy holds no break that is not in the text.
    void editingAcrossTheSeamOfAParagraph()
    {
        const QString paragraph = costlyParagraph(2000);
        auto field = shownField<VeyPlainTextEdit>();
        field->setText(paragraph);
        QVERIFY(field->document()->blockCount() > 1);
        const int seam = field->document()->begin().next().position();
        const qsizetype offset = seam - 1;
        // Each key where it does not meet the seam: at the end of the first block for the key
        // that deletes backward, at the start of the second for the one that deletes forward.
        const auto pressedAt = [&paragraph](int position, Qt::Key key) {
            auto reference = shownField<VeyPlainTextEdit>();
            reference->setText(paragraph);
            placeCursor(reference.get(), position);
            QTest::keyClick(reference.get(), key);
            return reference->text();
        };
        const QString backspaced = pressedAt(seam - 1, Qt::Key_Backspace);
        const QString deleted = pressedAt(seam, Qt::Key_Delete);
        QVERIFY(backspaced != paragraph && deleted != paragraph);

        placeCursor(field.get(), seam);
        QTest::keyClick(field.get(), Qt::Key_Backspace);
        QCOMPARE(field->text(), backspaced);
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), paragraph);

        placeCursor(field.get(), seam - 1);
        QTest::keyClick(field.get(), Qt::Key_Delete);
        QCOMPARE(field->text(), deleted);
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), paragraph);

        placeCursor(field.get(), seam);
        QTest::keyClick(field.get(), Qt::Key_Return);
        QString broken = paragraph;
        broken.insert(offset, u'\n');
        QCOMPARE(field->text(), broken);
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), paragraph);

        QTextCursor across = field->textCursor();
        across.setPosition(seam - 3);
        across.setPosition(seam + 2, QTextCursor::KeepAnchor);
        field->setTextCursor(across);
        field->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), paragraph.mid(offset - 2, 4));
    }

    // A style sheet set anew takes a field's font away and gives it back within one polish, as
    // every switch of theme does: a field shown at its end stays there, each line where it was.
    void aRestyleKeepsTheLinesInSight()
    {
        QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
        QWidget page;
        page.setStyleSheet(QStringLiteral("QPlainTextEdit { font-size: 24px; }"));
        const QString sheet = QStringLiteral("QPlainTextEdit { background: %1; }");
        auto *field = new VeyPlainTextEdit(&page);
        field->setStyleSheet(sheet.arg(QStringLiteral("white")));
        field->setGeometry(0, 0, 300, 130);
        page.resize(300, 130);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // One paragraph, wrapped: under a smaller font it takes fewer lines.
        field->setText(QStringLiteral("word ").repeated(400));
        placeCursor(field, -1);
        QTRY_VERIFY(field->verticalScrollBar()->value() > 0);
        QVERIFY(test::settle());
        const int top = field->verticalScrollBar()->value();
        const QRect caret = field->cursorRect();

        field->setStyleSheet(sheet.arg(QStringLiteral("black")));
        QVERIFY(test::settle());
        QCOMPARE(field->verticalScrollBar()->value(), top);
        QCOMPARE(field->cursorRect(), caret);
    }

    // A plain field as tall as some lines shows them whole and nothing of the next: what stands
    // under the last is the field's margin, not the top of the line after.
    void aFieldOfSomeLinesShowsNoMore()
    {
        auto field = shownField<VeyPlainTextEdit>();
        field->setText(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight"));
        field->setFixedHeight(plainFieldHeight(field.get(), 6));
        QTRY_COMPARE(field->verticalScrollBar()->pageStep(), 6);
        QTextCursor sixth(field->document()->findBlockByNumber(5));
        const QTextCursor seventh(field->document()->findBlockByNumber(6));
        const int height = field->viewport()->height();
        QVERIFY2(field->cursorRect(sixth).bottom() < height,
            qPrintable(
                QStringLiteral("%1 of %2").arg(field->cursorRect(sixth).bottom()).arg(height)));
        // At most the clear pixel a field keeps under its last line, and what a fraction rounds.
        QVERIFY2(height - field->cursorRect(seventh).top() <= 2,
            qPrintable(
                QStringLiteral("%1 of %2").arg(field->cursorRect(seventh).top()).arg(height)));
    }

    // Typing on in a long paragraph keeps each block a piece long.
    void aParagraphGrownByTypingIsSplitAgain()
    {
        auto field = shownField<VeyPlainTextEdit>();
        field->setText(QStringLiteral("start ") + costlyParagraph(50));
        placeCursor(field.get(), -1);
        const QString added = costlyParagraph(300);
        for (qsizetype i = 0; i < added.size(); i += 30) {
            QInputMethodEvent typed;
            typed.setCommitString(added.mid(i, 30));
            QCoreApplication::sendEvent(field.get(), &typed);
        }
        QTRY_VERIFY(blocksWithinAPiece(field->document()));
        QCOMPARE(field->text(), QStringLiteral("start ") + costlyParagraph(50) + added);
    }
};

VEYRA_TEST_MAIN(TestMultiLineField)
#include "tst_multi_line_field.moc"
