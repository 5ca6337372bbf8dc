/*
 * Tests the chat composer's parts in two ways: as static rules and as a live widget. Reply bar,
 * mention picker, plus panel and emoji picker rules are called as plain functions on table rows. A
 * shown Composer is then driven for emoji insertion, the send, plus and voice buttons, the panels,
 * and the way the input field's height follows its line count. Widget cases wait for the window to
 * be exposed, and where layout matters they call test::settle, so deferred resizes finish before
 * anything is measured. ThemedComposer puts the composer at the foot of a themed page so line
 * heights come from the theme's font, and it pastes through the clipboard and Ctrl+V.
 */
#include "models/message_model.h"
#include "screens/chat/composer/composer.h"
#include "screens/chat/composer/emoji_picker.h"
#include "screens/chat/composer/mention_picker.h"
#include "screens/chat/composer/plus_panel.h"
#include "screens/chat/composer/reply_bar.h"
#include "support/settle.h"
#include "support/suite.h"
#include "theme/theme.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace veyra;

// Registers std::optional<MentionEdit> with the meta-type system so a test column and QFETCH can
// carry it, including the empty optional used for "no edit".
Q_DECLARE_METATYPE(std::optional<veyra::MentionEdit>)

namespace {

// Builds a Json object from key/value pairs in order. A repeated key keeps the last value, because
// each pair is assigned through object[key]. Values may be null or numbers, which lets the name
// rules be fed fields of the wrong type.
Json member(std::initializer_list<std::pair<const char *, Json>> fields)
{
    Json object = Json::object();
    for (const auto &[key, value] : fields)
        object[key] = value;
    return object;
}

// Finds a button anywhere under parent by object name. The result is null when no such child
// exists, so callers that dereference it rely on the composer naming its buttons this way.
QAbstractButton *button(QWidget *parent, const char *name)
{
    return parent->findChild<QAbstractButton *>(QLatin1String(name));
}

// A composer at the foot of a themed page, in the theme's font; shown unless asked not to be.
struct ThemedComposer
{
    // The composer comes from the member initializer without a parent. addWidget makes it a child
    // of page, so page's destruction deletes it. The stretch added first takes the spare height,
    // which keeps the composer at its own height at the bottom of the 600×400 page.
    explicit ThemedComposer(bool shown = true)
    {
        VeyTheme::apply(&page, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0);
        auto *layout = new QVBoxLayout(&page);
        layout->addStretch(1);
        layout->addWidget(composer);
        page.resize(600, 400);
        if (shown)
            page.show();
    }

    // Pasted as the user pastes it, the field settled after.
    void paste(const QString &text)
    {
        // Going through the clipboard and a Ctrl+V key click exercises the field's paste handling
        // rather than setPlainText. Focus is set first so the field treats the key as the user's.
        QGuiApplication::clipboard()->setText(text);
        composer->field()->setFocus();
        QTest::keyClick(composer->field(), Qt::Key_V, Qt::ControlModifier);
    }

    QWidget page;
    Composer *composer = new Composer;
};

} // namespace

class TestComposerParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows fix the cut at 30 characters: 30 a's come back whole, while 30 a's plus "b" (31) come
    // back as the first 30 followed by "...". Short non-Latin text is unchanged.
    void replyPreview_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        const QString thirty = QString(30, QLatin1Char('a'));
        QTest::newRow("30 whole") << thirty << thirty;
        QTest::newRow("31 cut") << thirty + QLatin1Char('b') << thirty + QStringLiteral("...");
        QTest::newRow("short") << QStringLiteral("你好") << QStringLiteral("你好");
    }
    void replyPreview()
    {
        QFETCH(QString, content);
        QFETCH(QString, preview);
        MessageModel target;
        target.id = QStringLiteral("m1");
        target.content = content;
        target.contentType = QStringLiteral("text");
        QCOMPARE(ReplyBar::previewFor(target), preview);
    }

    // A default MessageModel has no sender nickname, so the title is the fixed prefix with a
    // fallback name. Once a nickname is set, it replaces the fallback.
    void replyTitle()
    {
        MessageModel target;
        QCOMPARE(ReplyBar::titleFor(target), QStringLiteral("正在回复 用户"));
        target.senderNickname = QStringLiteral("Bob");
        QCOMPARE(ReplyBar::titleFor(target), QStringLiteral("正在回复 Bob"));
    }

    // The name order is alias, then nickname, then login_id, and only a usable string counts. A
    // blank alias is skipped and a padded one is trimmed (" Bo " gives "Bo"). A numeric nickname
    // or a non-object record falls back to the fixed name. The id is user_id only when it is a
    // non-empty string, otherwise none.
    void memberName_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("id");
        QTest::newRow("alias first")
            << member({ { "user_id", "u2" }, { "alias", " Bo " }, { "nickname", "Bob" } })
            << QStringLiteral("Bo") << std::optional<QString>(QStringLiteral("u2"));
        QTest::newRow("blank alias gives nickname")
            << member({ { "user_id", "u2" }, { "alias", "   " }, { "nickname", "Bob" } })
            << QStringLiteral("Bob") << std::optional<QString>(QStringLiteral("u2"));
        QTest::newRow("login id last")
            << member({ { "user_id", "u3" }, { "alias", nullptr }, { "login_id", "cat" } })
            << QStringLiteral("cat") << std::optional<QString>(QStringLiteral("u3"));
        QTest::newRow("nothing, no id")
            << member({ { "nickname", 12 } }) << QStringLiteral("用户") << std::optional<QString>();
        QTest::newRow("empty id") << member({ { "user_id", "" }, { "nickname", "Dan" } })
                                  << QStringLiteral("Dan") << std::optional<QString>();
        QTest::newRow("not an object")
            << Json("u9") << QStringLiteral("用户") << std::optional<QString>();
    }
    void memberName()
    {
        QFETCH(Json, record);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, id);
        QCOMPARE(MentionPicker::memberName(record), name);
        QCOMPARE(MentionPicker::memberId(record), id);
    }

    // MentionEdit pairs the new text with the caret position. For "hi @" plus "Bob " the text is
    // "hi @Bob " and the caret is 8. In "a@b@c" only the last @ counts: "Bob " goes after index 3,
    // giving "a@b@Bob c" with the caret at 4+4=8. Everyone without an @ goes in front as a
    // five-unit mention plus space, with the caret at 5.
    void mentionEdits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("everyone");
        QTest::addColumn<std::optional<MentionEdit>>("edit");
        QTest::newRow("member at the end") << QStringLiteral(
            "hi @") << false << std::optional(MentionEdit { QStringLiteral("hi @Bob "), 8 });
        QTest::newRow("member at the last @, text after it stays") << QStringLiteral(
            "a@b@c") << false << std::optional(MentionEdit { QStringLiteral("a@b@Bob c"), 8 });
        QTest::newRow("member without @")
            << QStringLiteral("hi") << false << std::optional<MentionEdit>();
        QTest::newRow("everyone at the @") << QStringLiteral(
            "hi @") << true << std::optional(MentionEdit { QStringLiteral("hi @所有人 "), 8 });
        QTest::newRow("everyone without @ goes in front") << QStringLiteral(
            "hi") << true << std::optional(MentionEdit { QStringLiteral("@所有人 hi"), 5 });
    }
    void mentionEdits()
    {
        QFETCH(QString, text);
        QFETCH(bool, everyone);
        QFETCH(std::optional<MentionEdit>, edit);
        // mentionEveryone always yields an edit, so it is wrapped in an optional to compare with
        // the column. mentionMember returns an optional itself, which is empty when the text has
        // no @.
        if (everyone)
            QCOMPARE(std::optional(MentionPicker::mentionEveryone(text)), edit);
        else
            QCOMPARE(MentionPicker::mentionMember(text, QStringLiteral("Bob")), edit);
    }

    // innerWidth takes 20 off the strip (420 to 400, 220 to 200) but stops at 700 for a wide
    // strip. cellWidth then gives 94 at 400, is clamped up to 64 at 200, and is capped at 96 at
    // 700.
    void plusCellWidth_data()
    {
        QTest::addColumn<int>("strip");
        QTest::addColumn<int>("inner");
        QTest::addColumn<int>("cell");
        QTest::newRow("420 strip") << 420 << 400 << 94;
        QTest::newRow("narrow clamps up") << 220 << 200 << 64;
        QTest::newRow("wide chat capped") << 1000 << 700 << 96;
    }
    void plusCellWidth()
    {
        QFETCH(int, strip);
        QFETCH(int, inner);
        QFETCH(int, cell);
        QCOMPARE(PlusPanel::innerWidth(strip), inner);
        QCOMPARE(PlusPanel::cellWidth(inner), cell);
    }

    // The panel is sized with heightForWidth so the wrapped second line of cells lies inside it. A
    // click at the centre of cell 3, the fourth of the five items, must emit chosen exactly once,
    // carrying PlusAction::File.
    void plusPanelCellsAct()
    {
        PlusPanel panel;
        panel.resize(420, panel.heightForWidth(420));
        QCOMPARE(PlusPanel::items().size(), 5);
        QSignalSpy chosen(&panel, &PlusPanel::chosen);
        QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.cellRect(3).center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<PlusAction>(), PlusAction::File);
        // Four cells fit on a line of 400; the fifth wraps.
        QCOMPARE(panel.cellRect(4).left(), panel.cellRect(0).left());
        QVERIFY(panel.cellRect(4).top() > panel.cellRect(0).bottom());
    }

    // The two entries with a U+FE0F variation selector are compared as explicit UTF-16 so the test
    // checks both code units. The click goes to the grid widget at the cell's centre. Cell 8 sits
    // directly under cell 0: with QRect's inclusive bottom, the next row starts at bottom + 1 plus
    // a 4 px gap, so a row holds eight cells at width 400.
    void emojiGrid()
    {
        const QStringList &emojis = EmojiPicker::emojis();
        QCOMPARE(emojis.size(), 48);
        QCOMPARE(emojis.at(0), QString::fromUtf8("😀"));
        QCOMPARE(emojis.at(19), QString::fromUtf16(u"\u2764\uFE0F"));
        QCOMPARE(emojis.at(34), QString::fromUtf16(u"\u26A0\uFE0F"));
        QCOMPARE(emojis.at(47), QString::fromUtf8("🔔"));

        EmojiPicker picker;
        picker.resize(400, picker.sizeHint().height());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy selected(&picker, &EmojiPicker::onSelected);
        QTest::mouseClick(picker.grid(), Qt::LeftButton, {}, picker.cellRect(19).center());
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), QString::fromUtf16(u"\u2764\uFE0F"));
        QCOMPARE(picker.cellRect(8).top(), picker.cellRect(0).bottom() + 1 + 4);
    }

    // The emoji is two UTF-16 units, so the caret advances by 2. "a|bc" becomes "a😀bc" with the
    // caret at 3. The emoji goes in at the selection's anchor, and the selected text stays: anchor
    // 1 to position 3 gives the caret 3, and anchor 3 back to 1 gives "abc😀" with the caret at 5.
    // No selection remains afterwards.
    void emojiAtTheCaret_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::newRow("caret in the middle") << 1 << 1 << QStringLiteral("a😀bc") << 3;
        QTest::newRow("selection keeps its text") << 1 << 3 << QStringLiteral("a😀bc") << 3;
        QTest::newRow("backwards selection from its base") << 3 << 1 << QStringLiteral("abc😀") << 5;
    }
    void emojiAtTheCaret()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(int, caret);
        Composer composer;
        QSignalSpy edited(&composer, &Composer::edited);
        composer.field()->setPlainText(QStringLiteral("abc"));
        QTextCursor cursor = composer.field()->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        composer.field()->setTextCursor(cursor);
        // setPlainText and setTextCursor may themselves emit edited, so the spy is cleared to
        // count only what insertEmoji emits.
        edited.clear();
        composer.insertEmoji(QString::fromUtf8("😀"));
        QCOMPARE(composer.field()->toPlainText(), text);
        QCOMPARE(composer.field()->textCursor().position(), caret);
        QVERIFY(!composer.field()->textCursor().hasSelection());
        // Not the user's typing: no typing frame, no mention picker.
        QCOMPARE(edited.size(), 0);
    }

    // The plus toggle shows while the trimmed text is empty, so whitespace alone keeps it. Any
    // visible text swaps it for send. The emoji toggle opens and closes its panel, and a click in
    // the field closes whichever panel is open.
    void barFollowsItsState()
    {
        Composer composer;
        composer.resize(500, 200);
        composer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&composer));
        QAbstractButton *send = button(&composer, "chatSend");
        QAbstractButton *plus = button(&composer, "chatPlusToggle");
        QVERIFY(send && plus);
        QVERIFY(plus->isVisible() && !send->isVisible());
        composer.field()->setPlainText(QStringLiteral("   "));
        QVERIFY(plus->isVisible() && !send->isVisible());
        composer.field()->setPlainText(QStringLiteral(" hi "));
        QVERIFY(send->isVisible() && !plus->isVisible());

        QTest::mouseClick(button(&composer, "chatEmojiToggle"), Qt::LeftButton);
        QCOMPARE(composer.panel(), Composer::Panel::Emoji);
        QVERIFY(composer.emojiPicker()->isVisible());
        QTest::mouseClick(button(&composer, "chatEmojiToggle"), Qt::LeftButton);
        QCOMPARE(composer.panel(), Composer::Panel::None);
        composer.togglePanel(Composer::Panel::Plus);
        // The click goes to the viewport, where a QPlainTextEdit receives its mouse events.
        QTest::mouseClick(composer.field()->viewport(), Qt::LeftButton);
        QCOMPARE(composer.panel(), Composer::Panel::None);

        // Voice mode: the talk button takes the field's place and the panels close.
        composer.togglePanel(Composer::Panel::Emoji);
        QSignalSpy voice(&composer, &Composer::voiceModeChanged);
        QTest::mouseClick(button(&composer, "chatVoiceToggle"), Qt::LeftButton);
        QCOMPARE(voice.size(), 1);
        QVERIFY(composer.isVoiceMode());
        QCOMPARE(composer.panel(), Composer::Panel::None);
        QVERIFY(composer.talkButton()->isVisible());
        QVERIFY(!composer.field()->isVisible() && !send->isVisible());
        QCOMPARE(button(&composer, "chatVoiceToggle")->toolTip(), QStringLiteral("切换键盘"));

        // A send under way ignores the button.
        QTest::mouseClick(button(&composer, "chatVoiceToggle"), Qt::LeftButton);
        QSignalSpy sendRequested(&composer, &Composer::sendRequested);
        composer.setSending(true);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(sendRequested.size(), 0);
        composer.setSending(false);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(sendRequested.size(), 1);
    }

    // Whole lines in sight and nothing under the last but the field's margin: after a paste of
    // many lines the field stands as high as its most lines and shows each whole.
    void aLongPasteShowsItsMostLinesWhole()
    {
        ThemedComposer themed;
        QVERIFY(QTest::qWaitForWindowExposed(&themed.page));
        QStringList lines;
        for (int i = 1; i <= 12; ++i)
            lines << QStringLiteral("line %1").arg(i);
        themed.paste(lines.join(u'\n'));
        QVERIFY(test::settle());
        VeyPlainTextEdit *field = themed.composer->field();
        // The paste leaves the view at the last line. Scrolling to the top makes blocks 0 to 4 the
        // lines in sight, with block 5 just below them. Each "line N" is far narrower than the
        // field, so every block is one line.
        field->verticalScrollBar()->setValue(0);
        QVERIFY(test::settle());
        // A QPlainTextEdit's vertical scroll bar counts in lines, so a page step of kMaxLines
        // means the field stands exactly that many lines high.
        QCOMPARE(field->verticalScrollBar()->pageStep(), Composer::kMaxLines);
        const QTextDocument *document = field->document();
        const QRect last = field->cursorRect(QTextCursor(document->findBlockByNumber(4)));
        const QRect next = field->cursorRect(QTextCursor(document->findBlockByNumber(5)));
        const int height = field->viewport()->height();
        // The fifth line's bottom must fall inside the viewport, and the sixth line's top must sit
        // within 2 px of the viewport's bottom, so no sliver of a sixth line shows.
        QVERIFY2(last.bottom() < height,
            qPrintable(QStringLiteral("%1 of %2").arg(last.bottom()).arg(height)));
        // At most the clear pixel a field keeps under its last line, and what a fraction rounds.
        QVERIFY2(height - next.top() <= 2,
            qPrintable(QStringLiteral("%1 of %2").arg(next.top()).arg(height)));
    }

    // A paste that nearly fills one line stands one line high at once, not two until a key.
    void aOneLinePasteStandsOneLineHigh()
    {
        ThemedComposer themed;
        QVERIFY(QTest::qWaitForWindowExposed(&themed.page));
        QVERIFY(test::settle());
        VeyPlainTextEdit *field = themed.composer->field();
        // The one-line height of the empty field is taken after settling, as the reference the
        // paste must keep.
        const int empty = field->height();
        const QFontMetricsF metrics(field->font());
        QString line;
        // Builds the longest run of x whose advance stays under the viewport width less 2 px, so
        // the paste nearly fills one line without wrapping.
        while (
            metrics.horizontalAdvance(line + QStringLiteral("x")) < field->viewport()->width() - 2)
            line += QStringLiteral("x");
        themed.paste(line);
        QVERIFY(test::settle());
        QCOMPARE(field->document()->lineCount(), 1);
        QCOMPARE(field->height(), empty);
        // A maximum of 0 means no line is hidden below the field.
        QVERIFY(field->verticalScrollBar()->maximum() == 0);

        // Narrower, the line wraps in two and the field grows to show both; wider, it is one.
        themed.page.resize(themed.page.width() - 100, themed.page.height());
        QVERIFY(test::settle());
        QCOMPARE(field->document()->lineCount(), 2);
        QCOMPARE(field->verticalScrollBar()->pageStep(), 2);
        themed.page.resize(themed.page.width() + 100, themed.page.height());
        QVERIFY(test::settle());
        QCOMPARE(field->height(), empty);
    }

    // A draft of one line put back before the chat first shows stands one line high once shown,
    // measured in the font and at the width the field then has, as an empty composer does.
    void aLineSetBeforeItShowsStandsOneLineHigh()
    {
        // An empty composer on an identical page gives the expected one-line height. The second
        // page stays hidden until its draft is set, so the draft is measured before any show.
        ThemedComposer empty;
        ThemedComposer themed(false);
        themed.composer->setText(QStringLiteral("see you at the station at eight"), 0);
        themed.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty.page));
        QVERIFY(QTest::qWaitForWindowExposed(&themed.page));
        QVERIFY(test::settle());
        VeyPlainTextEdit *field = themed.composer->field();
        QCOMPARE(field->document()->lineCount(), 1);
        QCOMPARE(field->height(), empty.composer->field()->height());
    }

    void fieldGrowsToFiveLines()
    {
        Composer composer;
        composer.resize(500, 200);
        composer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&composer));
        // True when some of the text is hidden and can be scrolled to.
        const auto scrolls = [&] { return composer.field()->verticalScrollBar()->maximum() > 0; };
        const int one = composer.field()->height();
        // One line sits in a field of the buttons' height, not two lines' worth.
        QVERIFY2(one <= Composer::kButton + 4, qPrintable(QString::number(one)));
        QVERIFY(!scrolls());
        composer.field()->setPlainText(QStringLiteral("1\n2\n3"));
        const int three = composer.field()->height();
        QVERIFY(three > one);
        composer.field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
        const int five = composer.field()->height();
        QVERIFY(!scrolls());
        // At seven lines the height stays at the five-line value and scrolling starts, so five
        // lines is the cap.
        composer.field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
        QCOMPARE(composer.field()->height(), five);
        QVERIFY(scrolls());
        // Enter is a line break, not a send.
        QSignalSpy sendRequested(&composer, &Composer::sendRequested);
        composer.field()->setPlainText(QStringLiteral("a"));
        // Moves the caret to the end so Return appends the break after "a" instead of before it.
        composer.field()->moveCursor(QTextCursor::End);
        QTest::keyClick(composer.field(), Qt::Key_Return);
        QCOMPARE(composer.field()->toPlainText(), QStringLiteral("a\n"));
        QCOMPARE(sendRequested.size(), 0);
    }
};

VEYRA_TEST_MAIN(TestComposerParts)
#include "tst_composer_parts.moc"
