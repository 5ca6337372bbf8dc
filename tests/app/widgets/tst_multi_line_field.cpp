#include "drawn_lines.h"
#include "full_field_commits.h"
#include "kit_window.h"
#include "support/await.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/multi_line_field.h"
#include "widgets/overlay_layer.h"
#include "widgets/prompt_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace veyra;
using namespace veyra::test;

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

// How a test replaces a selection.
enum Replacement
{
    Typed,
    Pasted,
    Deleted,
    BackspacePressed,
    CutOut,
};

template<typename Edit> void replaceSelection(Edit *field, Replacement how, const QString &added)
{
    switch (how) {
    case Typed:
        QTest::keyClicks(field, added);
        break;
    case Pasted:
        QGuiApplication::clipboard()->setText(added);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        break;
    case Deleted:
        QTest::keyClick(field, Qt::Key_Delete);
        break;
    case BackspacePressed:
        QTest::keyClick(field, Qt::Key_Backspace);
        break;
    case CutOut:
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        break;
    }
}

} // namespace

class TestMultiLineField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A window's navigator lets its pages' awaiters go from the event loop once it is gone.
    void cleanup() { QCoreApplication::processEvents(); }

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
        QTest::newRow("a CR LF is one break")
            << QStringLiteral("a") << -1 << QStringLiteral("b\r\ncd\r\n") << 5
            << QStringLiteral("ab\ncd");
        QTest::newRow("a CR is one break")
            << QStringLiteral("a") << -1 << QStringLiteral("b\rcd") << 4 << QStringLiteral("ab\nc");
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
            QSignalSpy cuts(field->fieldBound(), &FieldBound::cut);
            pasteAt(field.get(), position, pasted);
            QCOMPARE(field->text(), after);
            // What was left out is told, and only then; a CR LF is held as one break.
            const qsizetype leftOut = before.size()
                + QString(pasted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size()
                - after.size();
            QCOMPARE(cuts.size(), leftOut > 0 ? 1 : 0);
            if (leftOut > 0)
                QCOMPARE(cuts.constFirst().constFirst().value<qsizetype>(), leftOut);
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // A key that would go past the bound is refused, and the user is told: whatever it types, as
    // the field would type it.
    void typingIntoAFullFieldChangesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("a letter") << int(Qt::Key_X) << int(Qt::NoModifier) << QStringLiteral("x");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier)
                                << QStringLiteral("\r");
        QTest::newRow("Shift+Return")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << QStringLiteral("\r");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << QStringLiteral("\t");
        QTest::newRow("an emoji") << int(Qt::Key_unknown) << int(Qt::NoModifier)
                                  << QStringLiteral("😀");
        QTest::newRow("a joiner, with Ctrl+Shift")
            << int(Qt::Key_unknown) << int(Qt::ControlModifier | Qt::ShiftModifier)
            << QStringLiteral("\u200D");
        QTest::newRow("a character of a private font")
            << int(Qt::Key_unknown) << int(Qt::NoModifier) << QStringLiteral("\uE000");
    }
    void typingIntoAFullFieldChangesNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        const auto check = [&](auto field) {
            field->setBound(4);
            field->setText(QStringLiteral("abcd"));
            field->moveCursor(QTextCursor::End);
            QSignalSpy cuts(field->fieldBound(), &FieldBound::cut);
            QTest::sendKeyEvent(
                QTest::Click, field.get(), Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
            QCOMPARE(field->text(), QStringLiteral("abcd"));
            QCOMPARE(cuts.size(), 1);
            QCOMPARE(cuts.constFirst().constFirst().value<qsizetype>(),
                text == QStringLiteral("\r") ? 1 : text.size());
            // With room, the key types as it does in any field.
            field->setBound(10);
            QTest::sendKeyEvent(
                QTest::Click, field.get(), Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
            QVERIFY(field->fieldBound()->length() > 4);
            QCOMPARE(cuts.size(), 1);
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // A line broken where the user broke it leaves the field as a line feed, however it came in:
    // Shift+Return puts in Qt's line separator, and a paste may bring one.
    void aLineBreakLeavesAsALineFeed()
    {
        const auto check = [&](auto field) {
            QTest::keyClicks(field.get(), QStringLiteral("first"));
            QTest::keyClick(field.get(), Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field.get(), QStringLiteral("second"));
            QCOMPARE(field->document()->toRawText(), QStringLiteral("first\u2028second"));
            QCOMPARE(field->text(), QStringLiteral("first\nsecond"));
            pasteAt(field.get(), -1, QStringLiteral("\u2028third\u00A0!"));
            QCOMPARE(field->text(), QStringLiteral("first\nsecond\nthird\u00A0!"));
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // An input method's commit in a full field loses nothing (veyra::test::fullFieldCommits).
    void aCommitInAFullFieldLosesNothing_data() { veyra::test::fullFieldCommits(); }
    void aCommitInAFullFieldLosesNothing()
    {
        const auto row = veyra::test::FullFieldCommit::fetched();
        const auto check = [&](auto field) {
            field->setBound(5);
            field->setText(QStringLiteral("abcde"));
            field->moveCursor(QTextCursor::End);
            QSignalSpy cuts(field->fieldBound(), &FieldBound::cut);
            row.sendTo(field.get());
            QCOMPARE(field->text(), row.after);
            QCOMPARE(cuts.size(), row.leftOut > 0 ? 1 : 0);
            if (row.leftOut > 0)
                QCOMPARE(cuts.constFirst().constFirst().value<qsizetype>(), row.leftOut);
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // Ideographs typed through an input method, near the bound: the syllables stand composed
    // under the caret, outside the text, and what fits of the ideographs they become goes in.
    void ideographsComposedNearTheBoundAreCut()
    {
        const auto check = [&](auto field) {
            field->setBound(6);
            QTest::keyClicks(field.get(), QStringLiteral("Hi, "));
            QSignalSpy cuts(field->fieldBound(), &FieldBound::cut);
            for (const QString &spelled : { QStringLiteral("n"), QStringLiteral("ni"),
                     QStringLiteral("nih"), QStringLiteral("niha"), QStringLiteral("nihao") }) {
                QInputMethodEvent composing(spelled, {});
                QCoreApplication::sendEvent(field.get(), &composing);
                QCOMPARE(field->textCursor().block().layout()->preeditAreaText(), spelled);
                QCOMPARE(field->text(), QStringLiteral("Hi, "));
            }
            QInputMethodEvent committed;
            committed.setCommitString(QStringLiteral("你好吗"));
            QCoreApplication::sendEvent(field.get(), &committed);
            QCOMPARE(field->text(), QStringLiteral("Hi, 你好"));
            QCOMPARE(field->textCursor().block().layout()->preeditAreaText(), QString());
            QCOMPARE(cuts.size(), 1);
            QCOMPARE(cuts.constFirst().constFirst().value<qsizetype>(), 1);
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // However many emoji a paste brings, they are kept while the bound has room for them.
    void aPasteOfEmojiIsKeptWhole()
    {
        const QString pasted = QStringLiteral("恭喜") + QStringLiteral("🎉").repeated(300)
            + QStringLiteral("❤️👍🏻").repeated(150) + QStringLiteral("🇨🇳").repeated(150)
            + QStringLiteral("PASTEEND");
        auto field = shownField<VeyPlainTextEdit>();
        QSignalSpy cuts(field->fieldBound(), &FieldBound::cut);
        pasteAt(field.get(), -1, pasted);
        QCOMPARE(field->text(), pasted);
        QCOMPARE(cuts.size(), 0);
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
        QVERIFY(plain->fieldBound()->isOverBound());
        QCOMPARE(plain->fieldBound()->length(), 6000);
        // Nothing more goes in; taking some out does.
        QSignalSpy cuts(plain->fieldBound(), &FieldBound::cut);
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
        QVERIFY(rich->fieldBound()->isOverBound());
    }

    // A stored text comes back exactly as set while the user leaves it as it is, or takes every
    // change back; an edited one keeps every character the user did not touch, every break the
    // user sees read as a line feed.
    void aStoredTextComesBackAsSet()
    {
        const QString stored = QStringLiteral("a\r\nb\rc\u00A0d\u2028e");
        auto check = [&](auto *field) {
            field->setText(stored);
            QCOMPARE(field->text(), stored);
            placeCursor(field, -1);
            QTest::keyClick(field, Qt::Key_X);
            QCOMPARE(field->text(), QStringLiteral("a\nb\nc\u00A0d\nex"));
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field->text(), stored);
            field->setText(QStringLiteral("plain"));
            QCOMPARE(field->text(), QStringLiteral("plain"));
        };
        check(shownField<VeyPlainTextEdit>().get());
        check(shownField<VeyTextEdit>().get());
    }

    // A paste reaches the document cut to the room left: the document never holds more, however
    // long the paste, and it is told how much was left out once that is counted, over the turns
    // after.
    void aPasteIsCutBeforeTheDocumentHasIt()
    {
        auto field = shownField<VeyPlainTextEdit>();
        QTest::keyClicks(field.get(), QStringLiteral("abc"));
        qsizetype most = 0;
        connect(field->document(), &QTextDocument::contentsChange, field.get(),
            [&most, &field](
                int, int, int) { most = std::max(most, field->fieldBound()->length()); });
        QSignalSpy cuts(field->fieldBound(), &FieldBound::cut);
        const QString pasted = QString(1000000, u'x') + QStringLiteral("\n").repeated(1000);
        pasteAt(field.get(), -1, pasted);
        QCOMPARE(field->text(), QStringLiteral("abc") + QString(4997, u'x'));
        QVERIFY(most <= 5000);
        QTRY_COMPARE(cuts.size(), 1);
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
        field->fieldBound()->setEntryList(EntryList { QStringLiteral(",\n") });
        field->setText(before);
        QSignalSpy cuts(field->fieldBound(), &FieldBound::cut);
        pasteAt(field.get(), -1, pasted);
        QCOMPARE(field->text(), after);
        QCOMPARE(cuts.size(), 1);
    }

    // A paragraph break goes only with a selection that held it, however long the paragraphs
    // around it, and whichever key replaces the selection.
    void aBreakGoesOnlyWithTheSelectionThatHeldIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromTheEnd");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("added");
        const QString letters(1500, u'a');
        QString words;
        while (words.size() < 1199)
            words += QStringLiteral("word%1 ").arg(words.size());
        words.truncate(1199);
        const QString party = QStringLiteral("🎉");
        // From the start of a paragraph after a short first line to the end: the break stays.
        QTest::newRow("letters typed over")
            << QStringLiteral("first\n") + letters << false << int(Typed) << QStringLiteral("Y");
        QTest::newRow("emoji typed over") << QStringLiteral("hi\n") + party.repeated(30) << false
                                          << int(Typed) << QStringLiteral("Y");
        QTest::newRow("words typed over") << QStringLiteral("Title line\n") + words << false
                                          << int(Typed) << QStringLiteral("New paragraph");
        QTest::newRow("letters pasted over")
            << QStringLiteral("first\n") + letters << false << int(Pasted) << QStringLiteral("Z");
        QTest::newRow("letters deleted")
            << QStringLiteral("first\n") + letters << false << int(Deleted) << QString();
        // From the start of the last line a long paragraph draws into the next paragraph: no
        // break comes back.
        const QString emoji = party.repeated(25) + QStringLiteral("\nBBB");
        QTest::newRow("Delete") << emoji << true << int(Deleted) << QString();
        QTest::newRow("Backspace") << emoji << true << int(BackspacePressed) << QString();
        QTest::newRow("Ctrl+X") << emoji << true << int(CutOut) << QString();
        QTest::newRow("typed") << emoji << true << int(Typed) << QStringLiteral("Y");
        QTest::newRow("pasted") << emoji << true << int(Pasted) << QStringLiteral("Z");
        QTest::newRow("letters deleted into the next paragraph")
            << letters + QStringLiteral("\nBBB") << true << int(Deleted) << QString();
    }
    void aBreakGoesOnlyWithTheSelectionThatHeldIt()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromTheEnd);
        QFETCH(int, action);
        QFETCH(QString, added);
        const auto check = [&](auto field) {
            field->resize(300, 300);
            field->setText(text);
            if (fromTheEnd) {
                // Into the next paragraph's second character.
                QTest::keyClick(field.get(), Qt::Key_End, Qt::ControlModifier);
                QTest::keyClick(field.get(), Qt::Key_Up);
                QTest::keyClick(field.get(), Qt::Key_Home);
                QVERIFY(field->textCursor().position() > 0);
                QTest::keyClick(field.get(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
                QTest::keyClick(field.get(), Qt::Key_Left, Qt::ShiftModifier);
                QTest::keyClick(field.get(), Qt::Key_Left, Qt::ShiftModifier);
            } else {
                QTest::keyClick(field.get(), Qt::Key_Home, Qt::ControlModifier);
                QTest::keyClick(field.get(), Qt::Key_Down);
                QTest::keyClick(field.get(), Qt::Key_Home);
                QTest::keyClick(field.get(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
            }
            const int start = field->textCursor().selectionStart();
            replaceSelection(field.get(), Replacement(action), added);
            const QString kept = text.left(start);
            if (fromTheEnd) {
                QCOMPARE(field->text(), kept + added + QStringLiteral("BB"));
                QVERIFY(!kept.contains(u'\n'));
            } else {
                QCOMPARE(field->text(), text.left(text.indexOf(u'\n') + 1) + added);
            }
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // Twenty-one emoji, however they come in, are drawn on one line where the line holds them,
    // and are the text.
    void twentyOneEmojiAreDrawnOnOneLine()
    {
        const QString party = QStringLiteral("🎉");
        const auto check = [&](auto field, int way) {
            field->resize(1600, 200);
            for (int i = 0; i < 21; ++i) {
                if (way == 0) {
                    QInputMethodEvent typed;
                    typed.setCommitString(party);
                    QCoreApplication::sendEvent(field.get(), &typed);
                } else if (way == 1) {
                    QTextCursor cursor = field->textCursor();
                    field->fieldBound()->insert(cursor, party);
                    field->setTextCursor(cursor);
                }
            }
            if (way == 2)
                pasteAt(field.get(), -1, party.repeated(21));
            QCOMPARE(field->text(), party.repeated(21));
            QCOMPARE(drawnLines(field->document()), 1);
            // Backspace takes the last of them, and the line stays one.
            QTest::keyClick(field.get(), Qt::Key_Backspace);
            QCOMPARE(field->text(), party.repeated(20));
            QCOMPARE(drawnLines(field->document()), 1);
        };
        for (int way = 0; way < 3; ++way) {
            check(shownField<VeyTextEdit>(), way);
            check(shownField<VeyPlainTextEdit>(), way);
        }
    }

    // Ctrl+Z takes back typing in a long paragraph, and the paste before it; Ctrl+Y brings both
    // back.
    void undoTakesBackTypingInALongParagraph()
    {
        const QString letters(1500, u'a');
        const auto check = [&](auto field) {
            pasteAt(field.get(), -1, letters);
            QTest::keyClick(field.get(), Qt::Key_Home, Qt::ControlModifier);
            // A key at a time, each handled in full as the event loop handles it.
            for (const QChar letter : QStringLiteral("hello world ")) {
                QTest::keyClick(field.get(), letter.toLatin1());
                QCoreApplication::processEvents();
            }
            QCOMPARE(field->text(), QStringLiteral("hello world ") + letters);
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field->text(), QString());
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(field.get(), Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(field->text(), QStringLiteral("hello world ") + letters);

            const QString start = QStringLiteral("hi") + QStringLiteral("🎉").repeated(19);
            field->setText(start);
            field->moveCursor(QTextCursor::End);
            for (int i = 0; i < 3; ++i) {
                QInputMethodEvent typed;
                typed.setCommitString(QStringLiteral("🎉"));
                QCoreApplication::sendEvent(field.get(), &typed);
                QCoreApplication::processEvents();
            }
            QCOMPARE(field->text(), start + QStringLiteral("🎉🎉🎉"));
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field->text(), start);
        };
        check(shownField<VeyTextEdit>());
        check(shownField<VeyPlainTextEdit>());
    }

    // A stored text of any length is in the field as soon as it is set: select-all and copy take
    // it whole, a clear stays clear and is taken back, and a key typed at the end lands there.
    void aLongStoredTextIsInAtOnce()
    {
        QString text = QStringLiteral("line\n").repeated(20000);
        while (text.size() < 250000)
            text += QStringLiteral("c%1,").arg(text.size());
        auto field = shownField<VeyPlainTextEdit>();
        field->setBound(2 * text.size());
        field->setText(text);
        QCOMPARE(field->fieldBound()->length(), text.size());
        QVERIFY(!field->document()->isUndoAvailable());
        QTest::keyClick(field.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QTest::keyClick(field.get(), Qt::Key_Delete);
        QCOMPARE(field->text(), QString());
        QVERIFY(test::settle());
        QCOMPARE(field->text(), QString());
        QCOMPARE(field->fieldBound()->length(), 0);
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), text);
        QTest::keyClick(field.get(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(field.get(), Qt::Key_X);
        QCOMPARE(field->text(), text + u'x');
        QCOMPARE(field->fieldBound()->length(), text.size() + 1);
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

    // A line of ideographs may end in a comma that reaches past the line's width: at no width
    // does a plain field show a horizontal scroll bar for it.
    void anOverhangingCommaShowsNoScrollBar()
    {
        auto field = shownField<VeyPlainTextEdit>();
        field->setText(QStringLiteral("请带好水和雨具，集合时间早上七点。").repeated(6));
        for (int width = 300; width <= 400; ++width) {
            field->resize(width, 170);
            QVERIFY(test::settle());
            QVERIFY2(
                field->horizontalScrollBar()->maximum() == 0, qPrintable(QString::number(width)));
        }
    }

    // The counter under a stored list of ids counts all of it from the dialog's first frame.
    void theCounterCountsALongStoredTextAtOnce()
    {
        QString ids;
        while (ids.size() < 200000)
            ids += QStringLiteral("c%1,").arg(ids.size());
        ids.chop(1);
        KitWindow window;
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions { .fields = { PromptField { .prefill = ids,
                                .bound = 2000,
                                .multiLine = true,
                                .counter = true,
                                .lines = 3,
                                .entrySeparators = QStringLiteral(",") } } });
        QWidget *dialog = window.navigator->overlay()->topOverlay();
        auto *field = dialog->findChild<VeyPlainTextEdit *>(QStringLiteral("promptField0"));
        auto *counter = dialog->findChild<QLabel *>(QStringLiteral("promptCounter0"));
        QVERIFY(field && counter);
        const QString count = QStringLiteral("%1/2000").arg(ids.size());
        QCOMPARE(counter->text(), count);
        QCOMPARE(field->text(), ids);
        QTest::qWait(200);
        QCOMPARE(counter->text(), count);
        QCOMPARE(field->text(), ids);
        QTest::mouseClick(
            dialog->findChild<QWidget *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(!await(std::move(answer)).has_value());
    }
};

VEYRA_TEST_MAIN(TestMultiLineField)
#include "tst_multi_line_field.moc"
