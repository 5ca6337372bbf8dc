#include "full_field_commits.h"
#include "support/suite.h"
#include "widgets/line_field.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace veyra;

namespace {

std::unique_ptr<LineField> shownLine(qsizetype units, int characters, const QString &text)
{
    auto field = std::make_unique<LineField>(units);
    field->setCharacterBound(characters);
    field->setText(text);
    field->resize(300, 40);
    field->show();
    field->setFocus();
    return field;
}

// What the field was told to leave out, summed over its cuts.
qsizetype leftOutOf(const QSignalSpy &cuts)
{
    qsizetype sum = 0;
    for (const QList<QVariant> &cut : cuts)
        sum += cut.constFirst().value<qsizetype>();
    return sum;
}

} // namespace

class TestLineField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A paste is cut to the room left, between characters as the user sees them, in units and,
    // where the field counts them, in characters; what was left out is told.
    void aPasteIsCutToTheRoom_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("after");
        QTest::newRow("fits") << QStringLiteral("ab") << false << QStringLiteral("cd") << 4 << 0
                              << QStringLiteral("abcd");
        QTest::newRow("cut at the units") << QStringLiteral("ab") << false << QStringLiteral("cdef")
                                          << 4 << 0 << QStringLiteral("abcd");
        QTest::newRow("no half emoji") << QStringLiteral("ab") << false << QStringLiteral("😀😀") << 5
                                       << 0 << QStringLiteral("ab😀");
        QTest::newRow("no half flag")
            << QString() << false << QStringLiteral("🇨🇳🇺🇸") << 7 << 0 << QStringLiteral("🇨🇳");
        QTest::newRow("cut at the characters")
            << QStringLiteral("ab") << false << QStringLiteral("👍🏻❤️😀") << 100 << 4
            << QStringLiteral("ab👍🏻❤️");
        QTest::newRow("a full field takes nothing")
            << QStringLiteral("abcd") << false << QStringLiteral("x") << 4 << 0
            << QStringLiteral("abcd");
        QTest::newRow("in place of the selection")
            << QStringLiteral("abcd") << true << QStringLiteral("wxyz!") << 4 << 0
            << QStringLiteral("wxyz");
    }
    void aPasteIsCutToTheRoom()
    {
        QFETCH(QString, before);
        QFETCH(bool, selectAll);
        QFETCH(QString, pasted);
        QFETCH(int, units);
        QFETCH(int, characters);
        QFETCH(QString, after);
        auto field = shownLine(units, characters, before);
        if (selectAll)
            field->selectAll();
        QSignalSpy cuts(field.get(), &LineField::cut);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), after);
        const qsizetype kept = after.size() - (selectAll ? 0 : before.size());
        QCOMPARE(leftOutOf(cuts), pasted.size() - kept);
    }

    // A key past the bound is refused and told; a drop, an input method's commit and the menu's
    // paste are cut as a paste is.
    void everyWayInIsCut()
    {
        auto field = shownLine(6, 0, QStringLiteral("abcd"));
        QSignalSpy cuts(field.get(), &LineField::cut);
        QTest::keyClicks(field.get(), QStringLiteral("xyz"));
        QCOMPARE(field->text(), QStringLiteral("abcdxy"));
        QCOMPARE(leftOutOf(cuts), 1);

        field->setText(QStringLiteral("ab"));
        field->setCursorPosition(2);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("一二三四五"));
        QCoreApplication::sendEvent(field.get(), &commit);
        QCOMPARE(field->text(), QStringLiteral("ab一二三四"));
        QCOMPARE(leftOutOf(cuts), 2);

        field->setText(QStringLiteral("ab"));
        QMimeData dropped;
        dropped.setText(QStringLiteral("123456789"));
        const QPointF at = field->rect().center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QCoreApplication::sendEvent(field.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QCoreApplication::sendEvent(field.get(), &drop);
        QCOMPARE(field->text().size(), 6);
        QVERIFY(field->text().contains(QStringLiteral("1234")));
        QCOMPARE(leftOutOf(cuts), 7);

        field->setText(QStringLiteral("ab"));
        field->setCursorPosition(2);
        QGuiApplication::clipboard()->setText(QStringLiteral("cdefgh"));
        QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, field->rect().center(),
            field->mapToGlobal(field->rect().center()));
        QCoreApplication::sendEvent(field.get(), &menuAsked);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().startsWith(QLineEdit::tr("&Paste")))
                paste = action;
        }
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        QCOMPARE(field->text(), QStringLiteral("abcdef"));
        QCOMPARE(leftOutOf(cuts), 9);
    }

    // A key that would pass the bound is refused and told, whatever it types as QLineEdit would
    // type it: an emoji, a joiner given with Ctrl+Shift, a character of a private font.
    void aKeyPastTheBoundIsTold_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("a letter") << int(Qt::NoModifier) << QStringLiteral("x");
        QTest::newRow("an emoji") << int(Qt::NoModifier) << QStringLiteral("😀");
        QTest::newRow("a joiner") << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << QStringLiteral("\u200D");
        QTest::newRow("a private character") << int(Qt::NoModifier) << QStringLiteral("\uE000");
    }
    void aKeyPastTheBoundIsTold()
    {
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        auto field = shownLine(4, 0, QStringLiteral("abcd"));
        QSignalSpy cuts(field.get(), &LineField::cut);
        QTest::sendKeyEvent(
            QTest::Click, field.get(), Qt::Key_unknown, text, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field->text(), QStringLiteral("abcd"));
        QCOMPARE(leftOutOf(cuts), text.size());
        field->setBound(10);
        QTest::sendKeyEvent(
            QTest::Click, field.get(), Qt::Key_unknown, text, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field->text(), QStringLiteral("abcd") + text);
    }

    // An input method's commit in a full field loses nothing (veyra::test::fullFieldCommits).
    void aCommitInAFullFieldLosesNothing_data() { veyra::test::fullFieldCommits(); }
    void aCommitInAFullFieldLosesNothing()
    {
        const auto row = veyra::test::FullFieldCommit::fetched();
        auto field = shownLine(5, 0, QStringLiteral("abcde"));
        QSignalSpy cuts(field.get(), &LineField::cut);
        row.sendTo(field.get());
        QCOMPARE(field->text(), row.after);
        QCOMPARE(leftOutOf(cuts), row.leftOut);
    }

    // A cut paste is an undo step of its own, as any paste is: Ctrl+Z takes back the paste and
    // leaves what was typed before it.
    void aCutPasteIsItsOwnUndoStep()
    {
        auto field = shownLine(4, 0, QString());
        QTest::keyClicks(field.get(), QStringLiteral("ab"));
        QGuiApplication::clipboard()->setText(QStringLiteral("cdef"));
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("abcd"));
        QTest::keyClick(field.get(), Qt::Key_Backspace);
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("abcd"));
        QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("ab"));
    }

    // The counter names the bound the text has gone further towards, in its measure, and a
    // refusal names the bound the text passes: never a count under its bound beside a refusal.
    void theCounterAndTheRefusalNameOneBound_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("refusal");
        const QString family = QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("letters, in characters")
            << 100 << 16 << QStringLiteral("abc") << QStringLiteral("3/16") << QString();
        QTest::newRow("families at the units")
            << 100 << 16 << family.repeated(9) + u'a'
            << QStringLiteral("100/100（一个表情计 2 字或以上）") << QString();
        QTest::newRow("families past the units")
            << 100 << 16 << family.repeated(10)
            << QStringLiteral("110/100（一个表情计 2 字或以上）")
            << QStringLiteral(
                   "内容有 110 字（一个表情计 2 字或以上），超过 100 字的上限，请删减后再试");
        QTest::newRow("letters past the characters")
            << 100 << 16 << QStringLiteral("abcdefghijklmnopq") << QStringLiteral("17/16")
            << QStringLiteral("内容有 17 字，超过 16 字的上限，请删减后再试");
        QTest::newRow("emoji within units alone")
            << 10 << 0 << QStringLiteral("🎉🎉") << QStringLiteral("4/10（一个表情计 2 字或以上）")
            << QString();
    }
    void theCounterAndTheRefusalNameOneBound()
    {
        QFETCH(int, units);
        QFETCH(int, characters);
        QFETCH(QString, text);
        QFETCH(QString, counter);
        QFETCH(QString, refusal);
        auto field = shownLine(units, characters, text);
        QCOMPARE(field->counterText(), counter);
        QCOMPARE(field->refusal(), refusal);
        QCOMPARE(field->isOverBound(), !refusal.isEmpty());
    }

    // A text the program sets (a stored one) is shown whole past the bound, and the field says it
    // is over; it may be edited, but nothing more goes in.
    void aStoredTextStaysWholePastTheBound()
    {
        const QString stored = QStringLiteral("一个很长的备注，比十六个字还要长出好几个字");
        auto field = shownLine(30, 16, stored);
        QCOMPARE(field->text(), stored);
        QVERIFY(field->isOverBound());
        QCOMPARE(field->counterText(), QStringLiteral("21/16"));
        QTest::keyClicks(field.get(), QStringLiteral("x"));
        QCOMPARE(field->text(), stored);
        // It may be edited, not grown.
        field->setSelection(0, 1);
        QTest::keyClicks(field.get(), QStringLiteral("y"));
        QCOMPARE(field->text(), u'y' + stored.mid(1));
        field->setText(QStringLiteral("短"));
        QVERIFY(!field->isOverBound());
    }
};

VEYRA_TEST_MAIN(TestLineField)
#include "tst_line_field.moc"
