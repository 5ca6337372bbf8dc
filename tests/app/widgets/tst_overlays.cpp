/*
 * Drives the overlay widgets (confirm, prompt and content dialogs and the bottom sheet) through a
 * window built by KitWindow and checks what each answers and how it looks and behaves. Each test
 * opens an overlay on the window's first page, finds the top overlay on the navigator's overlay
 * layer, acts on it with clicks, keys or input method events, and awaits the coroutine task that
 * the opening call returned. The gestures and spinner placements are stored as std::function data
 * rows, so one test function runs once per row. cleanup settles the event loop after every test so
 * that work posted by a closing overlay finishes before the next test starts.
 */
#include "kit_window.h"
#include "support/await.h"
#include "support/child.h"
#include "support/fake_clock.h"
#include "support/long_text.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/bottom_sheet.h"
#include "widgets/character_limit.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"
#include "widgets/prompt_dialog.h"
#include "widgets/spinner.h"
#include "widgets/whole_text_label.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

using Gesture = std::function<void(QWidget *overlay)>;
// Puts a spinner somewhere in the window and answers it.
using SpinnerPlace = std::function<Spinner *(KitWindow &window)>;

// Answers the widget the navigator's overlay layer holds on top: the overlay an ask or choose call
// has just opened.
QWidget *topOverlay(const KitWindow &window)
{
    // Dialogs are found here right after the opening call returns, so that call has already placed
    // its overlay on the layer.
    return window.navigator->overlay()->topOverlay();
}

// Finds a descendant of the overlay by object name and clicks its centre with the left button.
void clickChild(QWidget *overlay, const char *name)
{
    auto *button = overlay->findChild<QWidget *>(QLatin1String(name));
    // On a missing child this fails with the name as the message and returns from this helper
    // only, so no click is sent.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks the overlay itself, not its panel, which ends the overlay with no answer.
void pressOutsideThePanel(QWidget *overlay)
{
    // The point (2, 2) sits at the overlay's top-left corner, where neither the centred dialog
    // panel nor the sheet panel rising from the bottom edge reaches.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
}

// Escape typed while a control inside the panel has the focus.
void escapeFromInside(QWidget *overlay)
{
    // Falls back to the overlay when nothing inside it has the focus, so the key is still
    // delivered.
    auto *target = overlay->focusWidget() ? overlay->focusWidget() : overlay;
    QTest::keyClick(target, Qt::Key_Escape);
}

// Counts the layout requests the whole program handles while it lives.
class LayoutRequests : public QObject
{
public:
    // Filtering on the application object lets it see every event sent or posted to any object in
    // the process.
    LayoutRequests() { QCoreApplication::instance()->installEventFilter(this); }
    // The filter is removed when the counter goes, so it stops counting at the end of the scope
    // that holds it.
    ~LayoutRequests() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count() const { return m_count; }

protected:
    // Adds one for each LayoutRequest and lets every event through unchanged, so counting does not
    // alter layout.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison is a bool, so it adds 1 or 0.
        m_count += event->type() == QEvent::LayoutRequest;
        return false;
    }

private:
    // Layout requests seen since construction.
    int m_count = 0;
};

// The leftmost column inside the field, in the window, where something is drawn over its ground:
// where its text starts. -1 when nothing is.
int inkStart(QWidget *window, QWidget *field)
{
    // The window is grabbed as drawn, so the field's padding, ground and text all show in the
    // picture.
    const QImage shot = window->grab().toImage();
    // Within the padding, clear of the border and its rounded corners.
    const QRect area
        = QRect(field->mapTo(window, QPoint(0, 0)), field->size()).adjusted(4, 14, -4, -14);
    // Left of the text, halfway down: the field's own ground, clear of its rounded corners.
    const QRgb ground = shot.pixel(area.left(), area.center().y());
    // Columns are scanned from the left and each column from top to bottom, so the first hit is
    // the leftmost column that holds any ink, whichever row it lies in.
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // A gray difference over 60 from the ground counts as ink, which lets small shading
            // and antialiasing at the ground's own level pass.
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(ground)) > 60)
                return x;
        }
    }
    // No column in the area differed enough from the ground.
    return -1;
}

} // namespace

// Registering both function types lets QTest::addColumn and QFETCH store them in data rows.
Q_DECLARE_METATYPE(Gesture)
Q_DECLARE_METATYPE(SpinnerPlace)

class TestOverlays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test function, so every window built below starts with the prepared
    // application.
    void initTestCase() { VeyTheme::prepareApplication(); }
    // A navigator that goes resumes its waiting coroutines from the event loop.
    void cleanup() { QVERIFY(test::settle()); }

    // Escape and a press outside answer an empty optional, which QCOMPARE tells apart from the
    // false the cancel button answers.
    void confirmAnswers_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("confirm button")
            << Gesture([](QWidget *o) { clickChild(o, "confirmButton"); })
            << std::optional<bool>(true);
        QTest::newRow("cancel button") << Gesture([](QWidget *o) { clickChild(o, "cancelButton"); })
                                       << std::optional<bool>(false);
        QTest::newRow("escape") << Gesture(escapeFromInside) << std::optional<bool>();
        QTest::newRow("press outside") << Gesture(pressOutsideThePanel) << std::optional<bool>();
    }
    // Each data row opens the same destructive confirmation and ends it with one gesture.
    void confirmAnswers()
    {
        QFETCH(Gesture, gesture);
        QFETCH(std::optional<bool>, expected);
        KitWindow window;
        // The dialog is already on the layer when ask returns, while the answer waits in the task
        // until a gesture ends it.
        QCoro::Task<std::optional<bool>> answer = ConfirmDialog::ask(window.firstPage,
            ConfirmOptions { .title = QStringLiteral("删除好友"),
                .text = QStringLiteral("确定要删除好友吗？"),
                .destructive = true });
        QWidget *dialog = topOverlay(window);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        gesture(dialog);
        // await runs the event loop until the task finishes and then hands over its answer.
        QCOMPARE(await(std::move(answer)), expected);
        // Once the only overlay has answered, the layer holds nothing and hides itself, so it no
        // longer covers the page.
        QVERIFY(window.navigator->overlay()->isEmpty());
        QVERIFY(!window.navigator->overlay()->isVisible());
    }

    // A press that lands on the panel, at (4, 4) inside it, must not count as a press outside.
    void pressOnThePanelKeepsTheDialogOpen()
    {
        KitWindow window;
        QCoro::Task<std::optional<bool>> answer = ConfirmDialog::ask(window.firstPage,
            ConfirmOptions { .title = QStringLiteral("t"), .text = QStringLiteral("x") });
        auto *dialog = static_cast<ModalOverlay *>(topOverlay(window));
        QTest::mouseClick(dialog->panel(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!dialog->isFinished());
        // dismiss ends the dialog from code and answers nothing, the same as escape.
        dialog->dismiss();
        QVERIFY(!await(std::move(answer)).has_value());
    }

    // A prefill of spaces alone counts as blank, so confirm is refused and the dialog stays on
    // screen.
    void promptRefusesBlankInputAndStaysOpen()
    {
        KitWindow window;
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions { .title = QStringLiteral("修改备注"),
                .fields = { PromptField {
                    .hint = QStringLiteral("备注"), .prefill = QStringLiteral("   ") } } });
        auto *dialog = static_cast<PromptDialog *>(topOverlay(window));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"));
        clickChild(dialog, "confirmButton");
        QVERIFY(!dialog->isFinished());
        QVERIFY(dialog->isVisible());

        field->setText(QStringLiteral(" 小王 "));
        // Return in the field confirms like the confirm button.
        QTest::keyClick(field, Qt::Key_Return);
        const std::optional<PromptAnswer> result = await(std::move(answer));
        QVERIFY(result);
        // extra is false because the answer came from confirm, not from the extra button.
        QVERIFY(!result->extra);
        // ask hands the text over with its surrounding spaces kept; only askText trims.
        QCOMPARE(result->text(), QStringLiteral(" 小王 "));
    }

    // askText answers the typed text trimmed, an empty string when blank, and nothing when
    // cancelled.
    void askTextAcceptsABlankTextTrimmedAndNothingWhenCancelled()
    {
        KitWindow window;
        QCoro::Task<std::optional<QString>> typed = PromptDialog::askText(window.firstPage,
            QStringLiteral("重命名设备"), PromptField { .prefill = QStringLiteral("  办公室 ") },
            QStringLiteral("取消"), QStringLiteral("保存"));
        auto *dialog = topOverlay(window);
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        // The last argument of askText becomes the confirm button's text.
        QCOMPARE(confirm->text(), QStringLiteral("保存"));
        clickChild(dialog, "confirmButton");
        // The prefill "  办公室 " comes back trimmed to "办公室", with no edit in between.
        QCOMPARE(await(std::move(typed)), std::optional(QStringLiteral("办公室")));

        QCoro::Task<std::optional<QString>> blank = PromptDialog::askText(
            window.firstPage, QString(), PromptField {}, QString(), QString());
        clickChild(topOverlay(window), "confirmButton");
        // With every text left empty, confirm still answers, with an empty string rather than
        // nothing, unlike ask with a blank field.
        QCOMPARE(await(std::move(blank)), std::optional(QString()));

        QCoro::Task<std::optional<QString>> cancelled = PromptDialog::askText(
            window.firstPage, QString(), PromptField {}, QString(), QString());
        clickChild(topOverlay(window), "cancelButton");
        // Cancel answers an empty optional, which is false in QVERIFY.
        QVERIFY(!await(std::move(cancelled)));
    }

    // validate gets the fields' texts in field order and answers an empty string to accept or a
    // reason to refuse.
    void promptKeepsARefusedInputOpenWithTheReason()
    {
        KitWindow window;
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions {
                .fields = { PromptField { .obscured = true }, PromptField { .obscured = true } },
                .validate = [](const QStringList &v) {
                    // With "secret1" and "secret2" the texts differ, so the reason is returned and
                    // shown under the fields.
                    return v[0] == v[1] ? QString() : QStringLiteral("两次输入的密码不一致");
                } });
        auto *dialog = static_cast<PromptDialog *>(topOverlay(window));
        auto *first = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"));
        auto *second = dialog->findChild<QLineEdit *>(QStringLiteral("promptField1"));
        // An obscured field echoes as a password.
        QCOMPARE(first->echoMode(), QLineEdit::Password);
        first->setText(QStringLiteral("secret1"));
        second->setText(QStringLiteral("secret2"));
        clickChild(dialog, "confirmButton");
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("promptError"));
        QVERIFY(!dialog->isFinished());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("两次输入的密码不一致"));
        // The dialog grows to show the reason rather than hiding it behind a scroll bar.
        auto *scroll = dialog->findChild<FitScrollArea *>();
        // QTRY waits, because the dialog's relayout after the error appears runs from the event
        // loop.
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);

        // With both texts equal, validate returns empty and the next confirm answers both values.
        second->setText(QStringLiteral("secret1"));
        clickChild(dialog, "confirmButton");
        QCOMPARE(await(std::move(answer))->values,
            QStringList({ QStringLiteral("secret1"), QStringLiteral("secret1") }));
    }

    // A stored text longer than its field takes is shown whole in both kinds of field, its
    // counter shows it over, nothing more goes in, and the dialog refuses it with a word until
    // the user has shortened it; nothing of it is cut.
    void promptShowsAStoredTextWholeAndRefusesItPastTheBound()
    {
        // The line field takes 4 characters but is prefilled with 6; the multi-line field takes 5
        // but is prefilled with 7.
        KitWindow window;
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions {
                .fields = { PromptField { .prefill = QStringLiteral("abcdef"), .characters = 4 },
                    PromptField { .prefill = QStringLiteral("第一行\n第二行"),
                        .bound = 5,
                        .multiLine = true } } });
        auto *dialog = topOverlay(window);
        auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"));
        auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField1"));
        auto *counter = dialog->findChild<QLabel *>(QStringLiteral("promptCounter1"));
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("promptError"));
        QVERIFY(line && text && counter && error);
        QCOMPARE(line->text(), QStringLiteral("abcdef"));
        QCOMPARE(text->toPlainText(), QStringLiteral("第一行\n第二行"));
        // The counter shows for this field although it does not set counter, here where its
        // prefill already passes the bound.
        QTRY_VERIFY(counter->isVisible());
        // "第一行\n第二行" is three characters, a line break and three more: 7 over a bound of 5.
        QCOMPARE(counter->text(), QStringLiteral("7/5"));
        text->moveCursor(QTextCursor::End);
        // With the text already past its bound, none of "xyz" goes in.
        QTest::keyClicks(text, QStringLiteral("xyz"));
        QCOMPARE(text->toPlainText(), QStringLiteral("第一行\n第二行"));

        // The refusal names the first field past its bound: 6 characters over 4.
        clickChild(dialog, "confirmButton");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("内容有 6 字，超过 4 字的上限，请删减后再试"));
        line->setText(QStringLiteral("abcd"));
        // With the line cut to "abcd", the refusal moves on to the second field: 7 over 5.
        clickChild(dialog, "confirmButton");
        QCOMPARE(error->text(), QStringLiteral("内容有 7 字，超过 5 字的上限，请删减后再试"));
        // Two backspaces at the end remove "行" and "二", leaving 5 characters.
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(counter->text(), QStringLiteral("5/5"));
        clickChild(dialog, "confirmButton");
        // Both values come back as the user left them, with nothing cut by the dialog.
        QCOMPARE(await(std::move(answer))->values,
            QStringList({ QStringLiteral("abcd"), QStringLiteral("第一行\n第") }));
    }

    // A counter counts in the measure of the bound beside it, whatever the text is typed with:
    // units where the server's bound is named, saying that an emoji counts two or more; a field
    // with two bounds names the one its text has gone further towards, and a notice the one that
    // cut.
    void promptCountsInTheMeasureOfItsBound()
    {
        // The line field has two bounds, 100 units and 16 characters; the multi-line field has
        // 2000 units.
        KitWindow window;
        FakeClock clock;
        // The notice host lives on the window and is driven by the fake clock, so the notices a
        // cut raises can be read from it.
        auto *host = new NoticeHost(&window, clock);
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions {
                .fields = { PromptField { .bound = 100, .characters = 16, .counter = true },
                    PromptField { .bound = 2000, .multiLine = true, .counter = true } } });
        auto *dialog = topOverlay(window);
        auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"));
        auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField1"));
        auto *lineCounter = dialog->findChild<QLabel *>(QStringLiteral("promptCounter0"));
        auto *textCounter = dialog->findChild<QLabel *>(QStringLiteral("promptCounter1"));
        QVERIFY(line && text && lineCounter && textCounter);
        const QString family = QStringLiteral("👨‍👩‍👧");
        // Each field gets typed letters and then two commits the way an input method sends them,
        // one family emoji and thirty party poppers.
        for (QWidget *field : { static_cast<QWidget *>(line), static_cast<QWidget *>(text) }) {
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("Hi "));
            QInputMethodEvent typed;
            typed.setCommitString(family);
            QCoreApplication::sendEvent(field, &typed);
            QInputMethodEvent tapped;
            tapped.setCommitString(QStringLiteral("🎉").repeated(30));
            QCoreApplication::sendEvent(field, &tapped);
        }
        // In UTF-16 units, "Hi " is 3, the family (three emojis of 2 joined by two joiners of 1)
        // is 8, and 30 poppers are 60: 71 in all.
        QCOMPARE(textCounter->text(), QStringLiteral("71/2000（一个表情计 2 字或以上）"));
        // The line took what its 16 characters hold.
        QCOMPARE(lineCounter->text(), QStringLiteral("16/16"));
        // 34 characters offered and 16 taken leave 18 dropped.
        QCOMPARE(host->noticeText(), QStringLiteral("内容超过 16 字的上限，已略去 18 字"));

        line->clear();
        QGuiApplication::clipboard()->setText(
            QStringLiteral("👨‍👩‍👧‍👦").repeated(9) + QStringLiteral("abcdefghij"));
        line->setFocus();
        // The text arrives by pasting from the clipboard with Ctrl+V rather than by an input
        // method commit.
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        // Nine families and a letter fill the 100 units with 10 characters.
        QCOMPARE(lineCounter->text(), QStringLiteral("100/100（一个表情计 2 字或以上）"));
        // The cut came from the unit bound, so the notice names it, and the nine letters after "a"
        // are dropped.
        QCOMPARE(host->noticeText(),
            QStringLiteral("内容超过 100 字的上限（一个表情计 2 字或以上），已略去 9 字"));
        clickChild(dialog, "cancelButton");
        QVERIFY(!await(std::move(answer)));
    }

    // The refusal of a stored text far past its bound reads whole under the editor, and the
    // dialog grows no scroll bar of its own for it, whatever the width: also where the refusal
    // takes a line more at the width a scroll bar would leave it.
    void promptRefusalOfAHugeTextReadsWhole()
    {
        // The stored text, a sentence repeated up to a million characters, is far past the
        // 2000-unit bound.
        KitWindow window;
        const QString stored
            = repeatedTo(QStringLiteral("集合时间早上七点，地点地铁站 B 口。"), 1'000'000);
        // What one refused opening leaves behind: the dialog, its error label, its scroll body and
        // the pending answer.
        struct Refused
        {
            QWidget *dialog;
            QLabel *error;
            FitScrollArea *body;
            QCoro::Task<std::optional<PromptAnswer>> answer;
        };
        // Opens the prompt with the stored text, confirms it once so the refusal shows, and
        // settles the layout.
        const auto refuse = [&] {
            QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
                PromptOptions { .title = QStringLiteral("群公告"),
                    .fields = { PromptField { .prefill = stored,
                        .bound = 2000,
                        .multiLine = true,
                        .counter = true,
                        .lines = 6 } } });
            QWidget *dialog = topOverlay(window);
            auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField0"));
            // Without the editor nothing was confirmed, and the null error and body make the
            // caller's check fail.
            if (!text)
                return Refused { dialog, nullptr, nullptr, std::move(answer) };
            clickChild(dialog, "confirmButton");
            settle();
            return Refused { dialog, dialog->findChild<QLabel *>(QStringLiteral("promptError")),
                dialog->findChild<FitScrollArea *>(), std::move(answer) };
        };
        // Cancel answers nothing, which ends the pending task before the next opening.
        const auto close = [](Refused &refused) {
            clickChild(refused.dialog, "cancelButton");
            QVERIFY(!await(std::move(refused.answer)));
        };

        Refused wide = refuse();
        QVERIFY(wide.error && wide.body);
        // The refusal text matches what overBoundRefusal makes of the stored text and its bound.
        QCOMPARE(wide.error->text(), overBoundRefusal(stored, TextBound { 2000 }));
        // The widest body at which the refusal takes one more line beside a scroll bar.
        const int bar = wide.body->verticalScrollBar()->sizeHint().width();
        int edge = wide.body->width();
        // Stepping down from the body's width, this stops at the first width where the error needs
        // more height than at that width less a bar; the bound at 100 keeps the search from
        // running through every width.
        while (edge > 100
            && wide.error->heightForWidth(edge) == wide.error->heightForWidth(edge - bar))
            --edge;
        // A width above 100 was found, so such a width exists for this text.
        QVERIFY(edge > 100);
        // The panel takes the window's width less its margins, up to its widest.
        const QWidget *panel = wide.dialog->findChild<QWidget *>(QStringLiteral("dialogPanel"));
        QVERIFY(panel);
        // The body width subtracted from the panel width, with a dialog margin on each side, gives
        // what the window's width holds besides the body.
        const int outside = panel->width() - wide.body->width()
            + 2 * int(VeyTheme::of(&window)->overlay.dialogMargin);
        close(wide);

        // Opened in a window too low for the dialog, which then grows, or in one high enough.
        for (const int body : { edge, edge - bar / 2 })
            for (const int first : { 600, 250 }) {
                // Sizing the window to body plus that outside part gives the dialog body exactly
                // this width; each width is opened first in a tall window and in a 250-pixel-high
                // one.
                window.resize(body + outside, first);
                QVERIFY(settle());
                Refused refused = refuse();
                QVERIFY(refused.error && refused.body);
                // The low window then grows to 600, so the dialog has to grow from a layout it
                // made while short of height.
                window.resize(body + outside, 600);
                QVERIFY(settle());
                // The body keeps the width aimed for, so the case stays at the width where a bar
                // would cost a line.
                QCOMPARE(refused.body->width(), body);
                QVERIFY(refused.error->isVisible());
                // The bar's hiding follows the relayout from the event loop, so QTRY waits for it.
                QTRY_VERIFY(!refused.body->verticalScrollBar()->isVisible());
                QCOMPARE(refused.error->width(), body);
                // The label's height must be at least what its text needs at the body width, and
                // the message shows both numbers when it is not.
                QVERIFY2(refused.error->height() >= refused.error->heightForWidth(body),
                    qPrintable(QStringLiteral("%1 < %2")
                                   .arg(refused.error->height())
                                   .arg(refused.error->heightForWidth(body))));
                close(refused);
            }
    }

    // The text of a multi-line field starts where the text of the single-line field above it
    // does, in both themes.
    void aMultiLineFieldLinesUpWithTheSingleLineFieldAbove_data()
    {
        // Each theme draws the fields with its own ground and padding, so the check runs in both.
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void aMultiLineFieldLinesUpWithTheSingleLineFieldAbove()
    {
        QFETCH(Brightness, brightness);
        // The window is built in the brightness of the row.
        KitWindow window(brightness);
        const QString text = QStringLiteral("我是 Alice");
        // Both fields are prefilled with the same text, so their first ink comes from the same
        // first letter.
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions { .fields = { PromptField { .prefill = text },
                                PromptField { .prefill = text, .multiLine = true, .lines = 2 } } });
        QWidget *dialog = topOverlay(window);
        auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"));
        auto *multi = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField1"));
        QVERIFY(line && multi);
        // No caret in the picture.
        line->setCursorPosition(line->text().size());
        // Giving the multi-line field the focus with its cursor at the end keeps a caret out of
        // its first column too.
        multi->setFocus();
        multi->moveCursor(QTextCursor::End);
        // Settling lets both fields finish their layout and painting before the window is grabbed.
        QVERIFY(settle());
        const int lineStart = inkStart(&window, line);
        // A start above 0 shows ink was found inside the line field.
        QVERIFY(lineStart > 0);
        // The multi-line field's text has to start in the same window column as the line's.
        QCOMPARE(inkStart(&window, multi), lineStart);
        static_cast<ModalOverlay *>(dialog)->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    void dialogInALowWindowStaysInsideAndScrollsItsBody()
    {
        KitWindow window;
        // 220 pixels is too low for the title, the long text and two fields, so the body has to
        // scroll.
        window.resize(800, 220);
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions { .title = QStringLiteral("群公告"),
                .text = QStringLiteral("很长的说明。").repeated(40),
                .fields = { PromptField {}, PromptField {} } });
        auto *dialog = static_cast<ModalOverlay *>(topOverlay(window));
        auto *scroll = dialog->findChild<FitScrollArea *>();
        QVERIFY(scroll);
        // The scroll range appears after layout has run, so QTRY waits for it.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The panel stays inside the overlay's rectangle instead of running past the window.
        QVERIFY(dialog->rect().contains(dialog->panel()->geometry()));
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        // The confirm button is still shown while the body scrolls.
        QVERIFY(confirm->isVisible());
        dialog->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    void promptExtraButtonAnswersItsMarker()
    {
        KitWindow window;
        // Setting extraText adds an extra button next to cancel and confirm.
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(
            window.firstPage, PromptOptions { .extraText = QStringLiteral("清除备注") });
        clickChild(topOverlay(window), "extraButton");
        const std::optional<PromptAnswer> result = await(std::move(answer));
        QVERIFY(result);
        // extra marks that the answer came from the extra button.
        QVERIFY(result->extra);
    }

    void promptCancelAndEscapeAnswerNothing_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::newRow("cancel") << Gesture([](QWidget *o) { clickChild(o, "cancelButton"); });
        QTest::newRow("escape in the field") << Gesture(escapeFromInside);
        QTest::newRow("press outside") << Gesture(pressOutsideThePanel);
    }
    // Each gesture ends the prompt with no answer, and the prefill "kept" is not handed back.
    void promptCancelAndEscapeAnswerNothing()
    {
        QFETCH(Gesture, gesture);
        KitWindow window;
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions { .fields = { PromptField { .prefill = QStringLiteral("kept") } } });
        gesture(topOverlay(window));
        QVERIFY(!await(std::move(answer)));
    }

    // A QVariant with no value in a row stands for the sheet answering nothing.
    void sheetAnswersTheChosenRowOrNothing_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("second row")
            << Gesture([](QWidget *o) { clickChild(o, "sheetRow1"); }) << QVariant(2);
        // The third row sets its own object name, so it is found as "deleteRow".
        QTest::newRow("danger row") << Gesture([](QWidget *o) { clickChild(o, "deleteRow"); })
                                    << QVariant(QStringLiteral("delete"));
        QTest::newRow("press outside") << Gesture(pressOutsideThePanel) << QVariant();
        QTest::newRow("escape") << Gesture(escapeFromInside) << QVariant();
    }
    // The sheet answers the value of the chosen row, or nothing when dismissed.
    void sheetAnswersTheChosenRowOrNothing()
    {
        QFETCH(Gesture, gesture);
        QFETCH(QVariant, expected);
        KitWindow window;
        QCoro::Task<std::optional<QVariant>> answer = BottomSheet::choose(window.firstPage,
            SheetOptions { .title = QStringLiteral("字体大小"),
                .rows = { SheetRow { .value = 1, .title = QStringLiteral("标准") },
                    SheetRow { .value = 2,
                        .title = QStringLiteral("大"),
                        .subtitle = QStringLiteral("17") },
                    SheetRow { .value = QStringLiteral("delete"),
                        .title = QStringLiteral("删除"),
                        .danger = true,
                        .objectName = QStringLiteral("deleteRow") } },
                .current = 1 });
        auto *sheet = static_cast<BottomSheet *>(topOverlay(window));
        // It rises from the bottom edge.
        QCOMPARE(sheet->panel()->geometry().bottom(), sheet->rect().bottom());
        gesture(sheet);
        const std::optional<QVariant> result = await(std::move(answer));
        // A result exists exactly when the row expects a valid value.
        QCOMPARE(result.has_value(), expected.isValid());
        if (result)
            QCOMPARE(*result, expected);
    }

    // The window goes while a control inside an open sheet holds the focus: the focus moves as
    // that control goes, after the sheet itself has been taken apart.
    void aSheetGoesWithItsWindowWhileAControlHoldsTheFocus()
    {
        // The window is held by a pointer so the test can destroy it while the sheet is still
        // open.
        auto window = std::make_unique<KitWindow>();
        // Waiting for the window to be active lets setFocus really move the application's focus.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The field is created without a parent and given to the sheet as its content.
        auto *field = new QLineEdit;
        QCoro::Task<std::optional<QVariant>> answer
            = BottomSheet::choose(window->firstPage, SheetOptions { .content = field });
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Deleting the window takes the sheet and the focused field with it.
        window.reset();
        // The pending answer still finishes, with nothing, once its window has gone.
        QVERIFY(!await(std::move(answer)).has_value());
    }

    void tallSheetOpensAtThreeQuartersAndDragsWithinBounds()
    {
        KitWindow window;
        // A tall sheet starts at three quarters of the overlay's height.
        QCoro::Task<std::optional<QVariant>> answer = BottomSheet::choose(window.firstPage,
            SheetOptions { .tall = true, .content = new QLabel(QStringLiteral("body")) });
        auto *sheet = static_cast<BottomSheet *>(topOverlay(window));
        QWidget *panel = sheet->panel();
        // The panel height is the sheet height times 0.75 cut to an int: on an 800-pixel sheet,
        // 600.
        QCOMPARE(panel->height(), int(sheet->height() * 0.75));

        // Presses 2 pixels below the panel's top, drags to height toY in the sheet's coordinates
        // and releases, sending each event straight to the panel.
        const auto drag = [&](int toY) {
            const QPoint start(panel->width() / 2, 2);
            QMouseEvent press(QEvent::MouseButtonPress, start, panel->mapToGlobal(start),
                Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(panel, &press);
            // The end point is given in the sheet and mapped into the panel, because the panel
            // moves while it is dragged.
            const QPoint end = panel->mapFrom(sheet, QPoint(panel->width() / 2, toY));
            QMouseEvent move(
                QEvent::MouseMove, end, panel->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(panel, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, end, panel->mapToGlobal(end),
                Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(panel, &release);
        };
        drag(sheet->height() / 2);
        // Dropping the top edge at half the sheet's height leaves the sheet at half.
        QCOMPARE(sheet->heightFraction(), 0.5);
        QCOMPARE(panel->height(), sheet->height() / 2);
        drag(0);
        // Dragging to the very top is held at the tall maximum.
        QCOMPARE(sheet->heightFraction(), BottomSheet::kTallMaximum);
        drag(sheet->height() - 1);
        // Dragging down to the bottom edge is held at the tall minimum instead of closing the
        // sheet.
        QCOMPARE(sheet->heightFraction(), BottomSheet::kTallMinimum);
        QVERIFY(!sheet->isFinished());

        sheet->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    // Pages and dialogs are built on their own and then placed into the themed tree.
    void piecesPlacedUnderTheDarkThemeDrawWithItsLook()
    {
        KitWindow window(Brightness::Dark);
        auto *page = new QWidget;
        auto *pageLabel = new QLabel(QStringLiteral("页面"), page);
        // The pushed page's task is kept but never awaited; pushing is what places the page in the
        // themed tree.
        const QCoro::Task<QVariant> unawaited = window.navigator->push(page);
        // Once pushed, the label takes the dark palette's text color and the window's font size.
        QCOMPARE(pageLabel->palette().color(QPalette::WindowText), VeyTheme::darkPalette().text);
        QCOMPARE(pageLabel->font().pointSizeF(), window.font().pointSizeF());

        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions { .title = QStringLiteral("标题"), .text = QStringLiteral("说明") });
        QWidget *dialog = topOverlay(window);
        const QColor text = VeyTheme::darkPalette().text;
        // The dialog's title, text and field, built apart from the window too, take the same dark
        // text color once opened.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))
                     ->palette()
                     .color(QPalette::WindowText),
            text);
        auto *dialogText = dialog->findChild<QWidget *>(QStringLiteral("dialogText"));
        QCOMPARE(dialogText->palette().color(QPalette::WindowText), text);
        QCOMPARE(dialogText->font().pointSizeF(), window.font().pointSizeF());
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"))
                     ->palette()
                     .color(QPalette::Text),
            text);
        static_cast<ModalOverlay *>(dialog)->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    // A theme change restyles an open dialog: its title takes the new theme's title size.
    void openDialogFollowsATextScaleChange()
    {
        KitWindow window;
        QCoro::Task<std::optional<bool>> answer = ConfirmDialog::ask(
            window.firstPage, ConfirmOptions { .title = QStringLiteral("标题") });
        auto *title = topOverlay(window)->findChild<QLabel *>(QStringLiteral("dialogTitle"));
        const double before = title->font().pointSizeF();
        // A theme with a larger text scale is applied to the window while the dialog is open.
        VeyTheme::apply(&window, VeyTheme::_buildDarkTheme(QString(), 1.5), 1.3);
        // The title has to grow by more than 20% of its earlier size, so the open dialog was
        // restyled.
        QVERIFY(title->font().pointSizeF() > before * 1.2);
        static_cast<ModalOverlay *>(topOverlay(window))->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    // While a dialog is open the page beneath gets no key: Tab cycles inside the dialog, typed
    // text and the page's shortcuts stay silent, focus the page grabs comes back, and once the
    // dialog closes the keyboard is where it was.
    void openDialogHoldsTheKeyboard()
    {
        KitWindow window;
        // The window is activated and awaited so that focus changes below really take effect.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *pageField = new QLineEdit(window.firstPage);
        pageField->setObjectName(QStringLiteral("pageField"));
        pageField->show();
        pageField->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), pageField);
        int shortcutHits = 0;
        // A Return shortcut on the page counts how often the page gets the key.
        auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), window.firstPage);
        connect(enter, &QShortcut::activated, [&] { ++shortcutHits; });

        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(
            window.firstPage, PromptOptions { .fields = { PromptField {}, PromptField {} } });
        QWidget *dialog = topOverlay(window);
        // Opening the dialog moves the focus into it, through the event loop, so QTRY waits.
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

        QSet<QWidget *> visited;
        // Eight presses of Tab over four focus stops go round at least once and must never leave
        // the dialog.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(dialog->isAncestorOf(focus), qPrintable(focus->objectName()));
            visited.insert(focus);
        }
        // Both fields and both buttons take their turn.
        for (const char *name : { "promptField0", "promptField1", "cancelButton", "confirmButton" })
            QVERIFY2(visited.contains(dialog->findChild<QWidget *>(QLatin1String(name))), name);
        // Backtab keeps the focus in the dialog as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

        // Focus the page takes for itself is sent back into the dialog.
        pageField->setFocus();
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        // Neither text typed at the focus in the dialog nor a key sent to the dialog itself
        // reaches the page's field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
        QTest::keyClick(dialog, Qt::Key_X);
        QVERIFY(pageField->text().isEmpty());
        auto *first = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"));
        first->setFocus();
        // Return in the dialog's field does not fire the page's shortcut.
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(shortcutHits, 0);

        static_cast<ModalOverlay *>(dialog)->dismiss();
        QVERIFY(!await(std::move(answer)));
        // Once the dialog goes, the focus returns to the field that held it before.
        QCOMPARE(QApplication::focusWidget(), pageField);
        QTest::keyClick(pageField, Qt::Key_Return);
        // With the dialog gone, Return reaches the page's shortcut again.
        QCOMPARE(shortcutHits, 1);
    }

    void promptCountsSelectsAndSizesItsFields()
    {
        KitWindow window;
        // The line field takes 10 characters with its prefill selected; the multi-line field has a
        // 20-unit bound and four lines.
        QCoro::Task<std::optional<PromptAnswer>> answer = PromptDialog::ask(window.firstPage,
            PromptOptions {
                .fields = { PromptField { .prefill = QStringLiteral("备注"),
                                .characters = 10,
                                .counter = true,
                                .selectPrefill = true },
                    PromptField {
                        .bound = 20, .multiLine = true, .counter = true, .lines = 4 } } });
        QWidget *dialog = topOverlay(window);
        auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0"));
        auto *counter = dialog->findChild<QLabel *>(QStringLiteral("promptCounter0"));
        QVERIFY(line && counter);
        QCOMPARE(counter->text(), QStringLiteral("2/10"));
        // The prefill is selected, so the typed "abc" replaces it rather than following it.
        QCOMPARE(line->selectedText(), QStringLiteral("备注"));
        QTest::keyClicks(line, QStringLiteral("abc"));
        QCOMPARE(line->text(), QStringLiteral("abc"));
        QCOMPARE(counter->text(), QStringLiteral("3/10"));
        // What the user sees is counted: an emoji is one, and none is cut in half.
        line->setText(QStringLiteral("😀👍🏽"));
        // A smiley and a thumbs-up with a skin tone are two characters in the counter, whatever
        // their units.
        QCOMPARE(counter->text(), QStringLiteral("2/10"));
        line->clear();
        QGuiApplication::clipboard()->setText(
            QStringLiteral("a") + QStringLiteral("😀").repeated(10));
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        // Pasting "a" and ten smileys, 11 characters, into a 10-character field keeps "a" and nine
        // whole smileys.
        QCOMPARE(line->text(), QStringLiteral("a") + QStringLiteral("😀").repeated(9));
        QCOMPARE(counter->text(), QStringLiteral("10/10"));

        auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField1"));
        auto *textCounter = dialog->findChild<QLabel *>(QStringLiteral("promptCounter1"));
        QVERIFY(text && textCounter);
        QCOMPARE(textCounter->text(), QStringLiteral("0/20"));
        // Four lines fit; a fifth scrolls.
        text->setPlainText(QStringLiteral("1\n2\n3\n4"));
        // "1\n2\n3\n4" is four digits and three line breaks: 7.
        QCOMPARE(textCounter->text(), QStringLiteral("7/20"));
        // Four lines fit in a field four lines high, so there is no scroll range; the relayout is
        // awaited.
        QTRY_COMPARE(text->verticalScrollBar()->maximum(), 0);
        text->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
        // Six lines overflow the four shown, so the field scrolls.
        QTRY_VERIFY(text->verticalScrollBar()->maximum() > 0);
        static_cast<ModalOverlay *>(dialog)->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    // An open dialog left alone lays nothing out again, whatever it holds, and a text that fits
    // shows no scroll bar.
    void anIdleDialogLaysNothingOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("scrolls");
        // Two lines that fit without scrolling.
        const QString notice = QStringLiteral("本群公告：周五下午三点开会。\n请准时参加。");
        QTest::newRow("two lines, whole") << notice << true << false;
        // Three thousand lines have to scroll, even in a label that shows its text whole.
        QTest::newRow("thousands of lines, whole") << numberedLines(3000) << true << true;
        QTest::newRow("two lines, a label") << notice << false << false;
    }
    // The content is a WholeTextLabel or a plain QLabel, as the row says.
    void anIdleDialogLaysNothingOut()
    {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QFETCH(bool, scrolls);
        KitWindow window;
        QWidget *content
            = whole ? static_cast<QWidget *>(new WholeTextLabel(text)) : new QLabel(text);
        auto *dialog = new ContentDialog(QStringLiteral("群公告"), content);
        // An answer button is added so the dialog has a way to close.
        dialog->addAnswerButton(QStringLiteral("close"), DialogOverlay::ButtonKind::Primary,
            QStringLiteral("closeButton"), {});
        QCoro::Task<std::optional<QVariant>> answer = dialog->open(window.firstPage);
        // Settling first lets the layout that opening asks for finish before counting starts.
        QVERIFY(settle());

        LayoutRequests requests;
        // Rounds of the event loop, each handling whatever is posted by then: a relayout that
        // asks for itself again is met every round.
        for (int round = 0; round < 500; ++round)
            QCoreApplication::processEvents();
        // At most two layout requests in 500 rounds; a layout that keeps asking for itself would
        // be counted every round.
        QVERIFY2(requests.count() <= 2, qPrintable(QString::number(requests.count())));
        auto *scroll = dialog->findChild<FitScrollArea *>();
        QVERIFY(scroll);
        // The scroll range and the bar's visibility both follow whether the row's text overflows.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        QCOMPARE(scroll->verticalScrollBar()->isVisible(), scrolls);
        dialog->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    // A spinner nobody can see stands still, and turns again once it is seen: covered by a
    // dialog of its page, by a newer dialog over the one that holds it, by a dialog of the
    // navigator around the one that holds it, or in a window that is hidden.
    void aSpinnerTurnsOnlyWhileSeen_data()
    {
        QTest::addColumn<SpinnerPlace>("place");
        // The spinner is laid out straight on the window's first page.
        QTest::newRow("on its page") << SpinnerPlace([](KitWindow &window) {
            auto *spinner = new Spinner;
            (new QVBoxLayout(window.firstPage))->addWidget(spinner);
            return spinner;
        });
        QTest::newRow("in a dialog") << SpinnerPlace([](KitWindow &window) {
            auto *spinner = new Spinner;
            // The spinner is the content of a dialog opened on the page, and the confirm dialog
            // opened later covers it.
            auto *dialog = new ContentDialog(QStringLiteral("下载中"), spinner);
            // The task is dropped unawaited; the dialog stays open on the layer.
            const QCoro::Task<std::optional<QVariant>> unawaited = dialog->open(window.firstPage);
            return spinner;
        });
        QTest::newRow("in an inner navigator's page") << SpinnerPlace([](KitWindow &window) {
            // The spinner is on a page of a navigator inside the window's first page, so a dialog
            // of the window's navigator covers it.
            auto *inner = new Navigator;
            (new QVBoxLayout(window.firstPage))->addWidget(inner);
            auto *page = new QWidget;
            auto *spinner = new Spinner;
            (new QVBoxLayout(page))->addWidget(spinner);
            const QCoro::Task<QVariant> unawaited = inner->push(page);
            return spinner;
        });
    }
    void aSpinnerTurnsOnlyWhileSeen()
    {
        QFETCH(SpinnerPlace, place);
        KitWindow window;
        // The row places the spinner and answers it.
        Spinner *spinner = place(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(settle());
        // After settling the spinner is visible and turns.
        QVERIFY(spinner->isVisible());
        QVERIFY(spinner->isTurning());

        QCoro::Task<std::optional<bool>> answer = ConfirmDialog::ask(window.firstPage,
            ConfirmOptions {
                .title = QStringLiteral("有新版本"), .text = QStringLiteral("现在更新？") });
        auto *cover = static_cast<ModalOverlay *>(topOverlay(window));
        QVERIFY(cover->isVisible());
        // A covered spinner is still visible as a widget but stops turning.
        QVERIFY(spinner->isVisible());
        QVERIFY(!spinner->isTurning());
        cover->dismiss();
        QVERIFY(!await(std::move(answer)));
        // Dismissing the cover lets the spinner turn again.
        QVERIFY(spinner->isTurning());

        // Hiding the window stops it; showing and exposing it starts it again.
        window.hide();
        QVERIFY(!spinner->isTurning());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(spinner->isTurning());
        // Every overlay still on the layer, such as the spinner's own dialog in the second row, is
        // dismissed before the window goes.
        for (QWidget *overlay : window.navigator->overlay()->overlays())
            static_cast<ModalOverlay *>(overlay)->dismiss();
    }

    void contentDialogAnswersItsButtonsAndItsContent()
    {
        KitWindow window;
        auto *content = new QLineEdit;
        content->setObjectName(QStringLiteral("content"));
        auto *dialog = new ContentDialog(QStringLiteral("标题"), content);
        // An answer button carries the value its click answers; the cancel one carries an empty
        // QVariant.
        dialog->addAnswerButton(
            QStringLiteral("cancel"), DialogOverlay::ButtonKind::Text, QStringLiteral("no"), {});
        dialog->addAnswerButton(
            QStringLiteral("ok"), DialogOverlay::ButtonKind::Primary, QStringLiteral("yes"), 42);
        QCoro::Task<std::optional<QVariant>> answer = dialog->open(window.firstPage);
        // ContentDialog::of finds the dialog that holds a content widget.
        QCOMPARE(ContentDialog::of(content), dialog);
        // On opening the focus goes to the content.
        QCOMPARE(dialog->focusWidget(), content);
        clickChild(dialog, "yes");
        // The button named "yes" answers the 42 it was added with.
        QCOMPARE(await(std::move(answer)), std::optional<QVariant>(42));

        auto *second = new ContentDialog(QString(), new QLabel(QStringLiteral("x")));
        second->addAnswerButton(
            QStringLiteral("cancel"), DialogOverlay::ButtonKind::Text, QStringLiteral("no"), {});
        QCoro::Task<std::optional<QVariant>> dismissed = second->open(window.firstPage);
        clickChild(second, "no");
        // A button whose value is an empty QVariant ends the dialog with nothing, as dismissing
        // does.
        QCOMPARE(await(std::move(dismissed)), std::nullopt);
    }
};

// Runs the TestOverlays test functions in order, each data row as its own case.
VEYRA_TEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
