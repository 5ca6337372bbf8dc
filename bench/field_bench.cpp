// The fields under what a user pastes and types, signed in against the local server run as a
// program of its own:
// - 10 MB pasted into the chat's composer (a log of short lines, and minified JSON in one
//   paragraph), pasted into the announcement editor of a group the reader owns, and middle-clicked
//   into the composer from the X selection: the longest stall of the interface from the key until
//   the field has settled (budget 250 ms), and the resident memory once the field is cleared, the
//   clipboard emptied and the page left, against the same page before (budget 10 MiB);
// - a key a frame in a field at its bound: ideographs typed at its start and at its end, then the
//   caret moved (arrows, Home, End), the longest frame of each (budget 100 ms for ordinary texts:
//   5,000 units of CJK, of Latin words, of both with 300 emoji; a field of thousands of emoji or
//   flags is measured, not judged). The composer as the program has it; a plain Qt multi-line field
//   holding each text as one paragraph, as Qt holds it, before and after it keeps its shaped
//   glyphs;
// - the same in the line fields of the largest bounds as the program makes them, the console's
//   address field (5,000 units) and the friend-tags line (10,100), holding ordinary text (budget
//   100 ms) and emoji up to their bound: a field of emoji costs no more than the multi-line field
//   keeping its glyphs holding the same text at the same width, measured beside it, the quietest
//   of alternating rounds of each (a quarter more and 5 ms allowed for the machine's noise).
// Run through scripts/bench, in a Release build, on a display (the X selection needs one).
// Arguments name the rows to run ("paste", "keys", "lines"); none runs them all.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "devserver/state_builder.h"
#include "screens/admin/admin_media_traces_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/contacts/friend_note_dialog.h"
#include "screens/group/group_info_screen.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "server_process.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "veyra_app.h"
#include "widgets/field_bound.h"
#include "widgets/kept_glyphs.h"
#include "widgets/multi_line_field.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"
#include "widgets/wrapped_line_field.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <cstdio>
#include <functional>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;

namespace {

constexpr double kStallLimitMs = 250;
constexpr double kFrameLimitMs = 100;
constexpr double kKeptLimitMiB = 10;
constexpr qsizetype kPasteBytes = 10 * 1000 * 1000;
// Room left in a field at its bound for the keys typed into it.
constexpr int kKeys = 20;
// Rounds of a line field and its yardstick, one after the other.
constexpr int kLineRounds = 3;
// What a line field of emoji may cost over its yardstick, for the machine's noise.
constexpr double kYardstickShare = 1.25;
constexpr double kYardstickSlackMs = 5;
constexpr SeedAccount kReader { "u0", "reader", "reader-pass-1" };
const QString kChat = QStringLiteral("p-paste");
const QString kGroup = QStringLiteral("g-paste");

Json seed()
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("reader"), QStringLiteral("reader-pass-1"),
        QStringLiteral("Reader"));
    builder.user(QStringLiteral("u1"), QStringLiteral("writer"), QStringLiteral("writer-pass-1"),
        QStringLiteral("Writer"));
    builder.friends(QStringLiteral("u0"), QStringLiteral("u1"));
    builder.privateChat(kChat, QStringLiteral("u0"), QStringLiteral("u1"));
    builder.message(kChat, QStringLiteral("u1"), QStringLiteral("日志贴过来看看"));
    builder.group(kGroup, QStringLiteral("公告群"), { QStringLiteral("u0"), QStringLiteral("u1") });
    return builder.seed();
}

// A log: short lines, ten megabytes of them.
QString logLines()
{
    QString text;
    text.reserve(kPasteBytes);
    for (int i = 0; text.size() < kPasteBytes; ++i)
        text += QStringLiteral("2026-01-01T08:%1 INFO worker-%2 request handled in %3 ms\n")
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 16)
                    .arg(i % 997);
    return text;
}

// Minified JSON: one paragraph of ten megabytes.
QString minifiedJson()
{
    QString text = QStringLiteral("[");
    text.reserve(kPasteBytes + 100);
    for (int i = 0; text.size() < kPasteBytes; ++i)
        text += QStringLiteral(
            "{\"id\":%1,\"name\":\"item-%1\",\"tags\":[\"a\",\"b\"],\"ok\":true},")
                    .arg(i);
    return text + QStringLiteral("{}]");
}

void trimHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The resident memory once what was let go is handed back.
double settledResidentMiB()
{
    settle();
    spinFor(300);
    trimHeap();
    return residentMiB();
}

QWidget *topOverlayNamed(ShellRun &run, const QString &name)
{
    QWidget *shown = nullptr;
    spinUntil([&] {
        QWidget *top = run.app().navigator()->overlay()->topOverlay();
        shown = top && top->objectName() == name && top->isVisible() ? top : nullptr;
        return shown != nullptr;
    });
    return shown;
}

// A page and its field: opened, and closed again. The field is either kind of text edit.
struct Place
{
    std::function<QAbstractScrollArea *()> open;
    std::function<void()> close;
};

// The length of the field's text, as it is sent.
qsizetype heldBy(QAbstractScrollArea *field)
{
    return field->findChild<FieldBound *>(QString(), Qt::FindDirectChildrenOnly)->length();
}

// The field emptied as the user empties it.
void clearField(QAbstractScrollArea *field)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
}

Place composer(ShellRun &run)
{
    return { [&run]() -> QAbstractScrollArea * {
                pushPage(run.app().screenContext(), Route::Chat,
                    { { QStringLiteral("chatId"), kChat }, { QStringLiteral("title"), kChat } });
                auto *chat = run.currentAs<ChatScreen>();
                if (!chat || !spinUntil([chat] { return !chat->chat().isLoading(); }))
                    return nullptr;
                settle();
                return chat->composer().field();
            },
        [&run] {
            run.app().navigator()->pop();
            settle();
        } };
}

Place announcementEditor(ShellRun &run)
{
    return { [&run]() -> QAbstractScrollArea * {
                pushPage(run.app().screenContext(), Route::GroupInfo,
                    { { QStringLiteral("chatId"), kGroup }, { QStringLiteral("name"), kGroup } });
                auto *group = run.currentAs<GroupInfoScreen>();
                if (!group || !spinUntil([group] { return !group->isLoading() && group->info(); }))
                    return nullptr;
                settle();
                auto *row = group->findChild<QWidget *>(QStringLiteral("announcementRow"));
                if (!row)
                    return nullptr;
                QTest::mouseClick(row, Qt::LeftButton);
                QWidget *dialog = topOverlayNamed(run, QStringLiteral("promptDialog"));
                settle();
                return dialog
                    ? dialog->findChild<QAbstractScrollArea *>(QStringLiteral("promptField0"))
                    : nullptr;
            },
        [&run] {
            if (QWidget *dialog = run.app().navigator()->overlay()->topOverlay()) {
                if (auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")))
                    QTest::mouseClick(cancel, Qt::LeftButton);
            }
            settle();
            run.app().navigator()->pop();
            settle();
        } };
}

struct PasteFigures
{
    double stallMs = -1;
    qsizetype held = 0;
    double keptMiB = 0;
};

// Pastes the text into the field as the user would (Ctrl+V, or a middle click of the X
// selection), and measures the longest stall until the field has settled; then clears the
// field and the clipboard, leaves the page, and measures what stays.
PasteFigures paste(const Place &place, const QString &text, bool selection)
{
    const double before = settledResidentMiB();
    QAbstractScrollArea *field = place.open();
    if (!field)
        return {};
    field->setFocus();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, selection ? QClipboard::Selection : QClipboard::Clipboard);
    spinFor(300);
    PasteFigures figures;
    BlockWatch watch;
    watch.start();
    if (selection)
        QTest::mouseClick(
            field->viewport(), Qt::MiddleButton, {}, field->viewport()->rect().center());
    else
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    field->viewport()->repaint();
    spinFor(500);
    figures.stallMs = watch.stop();
    figures.held = heldBy(field);
    clearField(field);
    clipboard->clear(QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->clear(QClipboard::Selection);
    place.close();
    figures.keptMiB = settledResidentMiB() - before;
    return figures;
}

bool reportPaste(const char *row, const PasteFigures &figures)
{
    if (figures.stallMs < 0) {
        std::printf("%s: did not open\n", row);
        return false;
    }
    std::printf("%s: longest stall %.1f ms (limit %.0f), the field held %lld units, resident "
                "memory once cleared and left %+.1f MiB (limit %.0f)\n",
        row, figures.stallMs, kStallLimitMs, static_cast<long long>(figures.held), figures.keptMiB,
        kKeptLimitMiB);
    return figures.stallMs <= kStallLimitMs && figures.keptMiB <= kKeptLimitMiB;
}

// `unit` repeated to fill `units`, whole units only.
QString filled(const QString &unit, qsizetype units)
{
    return unit.repeated(units / unit.size());
}

// Latin words, CJK and 300 emoji spread among them, `units` long.
QString mixedText(qsizetype units)
{
    const QString emoji[] = { QStringLiteral("🎉"), QStringLiteral("❤️"),
        QStringLiteral("👍🏽"), QStringLiteral("🇨🇳") };
    QString text;
    for (int i = 0; text.size() < units; ++i) {
        text += QStringLiteral("word%1 今天天气很好 ").arg(i);
        if (i < 300)
            text += emoji[i % 4];
    }
    return text.left(units);
}

// A field of any kind as keys reach it: the widget that takes them, the one painted, and how its
// caret is put at its start or its end.
struct KeyTarget
{
    QWidget *editor = nullptr;
    QWidget *painted = nullptr;
    std::function<void(bool atEnd)> place;
};

template<typename Edit> KeyTarget multiLineTarget(Edit *edit)
{
    return { edit, edit->viewport(),
        [edit](bool atEnd) { edit->moveCursor(atEnd ? QTextCursor::End : QTextCursor::Start); } };
}

struct KeyFigures
{
    double typingMs = 0;
    double movingMs = 0;
};

// Sends one key a frame, the field painted after each: the longest frame.
double aKeyAFrame(const KeyTarget &target, int keys, const std::function<void()> &key)
{
    target.editor->setFocus();
    spinFor(100);
    BlockWatch watch;
    watch.start();
    for (int i = 0; i < keys; ++i) {
        key();
        target.painted->repaint();
        QCoreApplication::processEvents();
    }
    spinFor(300);
    return watch.stop();
}

// Ideographs typed at the field's start and at its end, each committed as Chinese is typed; then
// the caret moved by arrows, Home and End.
KeyFigures keysInto(const KeyTarget &target)
{
    KeyFigures figures;
    for (const bool atEnd : { false, true }) {
        target.place(atEnd);
        figures.typingMs = std::max(figures.typingMs, aKeyAFrame(target, kKeys / 2, [&target] {
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("字"));
            QCoreApplication::sendEvent(target.editor, &typed);
        }));
    }
    const Qt::Key moves[] = { Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
        Qt::Key_End, Qt::Key_Up, Qt::Key_Down };
    int next = 0;
    figures.movingMs = aKeyAFrame(
        target, std::size(moves), [&] { QTest::keyClick(target.editor, moves[next++]); });
    return figures;
}

// Ordinary texts keep the frame's budget; thousands of emoji or flags are measured only.
bool reportKeys(const QString &row, const KeyFigures &figures, bool judged)
{
    std::printf("%s: typing %.1f ms, moving %.1f ms (limit %.0f%s)\n", qPrintable(row),
        figures.typingMs, figures.movingMs, kFrameLimitMs, judged ? "" : ", not judged");
    return !judged || (figures.typingMs <= kFrameLimitMs && figures.movingMs <= kFrameLimitMs);
}

// What the fields are filled with, at their bound less the keys typed.
struct KeyText
{
    const char *kind;
    QString text;
    bool judged;
};

QList<KeyText> keyTexts()
{
    const qsizetype units = kWrittenTextLimit - kKeys;
    return { { "CJK", filled(QStringLiteral("今天天气很好我们去公园散步"), units), true },
        { "Latin words", filled(QStringLiteral("words and more "), units), true },
        { "mixed text with 300 emoji", mixedText(units), true },
        { "2,500 emoji", filled(QStringLiteral("🎉"), units), false },
        { "2,500 flags", filled(QStringLiteral("🇨🇳🇺🇸🇯🇵🇩🇪🇫🇷"), 4 * 2500 - 2 * kKeys), false } };
}

// The composer, as the program has it, holding each text; its bound is raised where a text
// needs more room (the flags).
bool composerKeys(ShellRun &run)
{
    bool ok = true;
    for (const KeyText &filling : keyTexts()) {
        const Place place = composer(run);
        auto *field = static_cast<VeyPlainTextEdit *>(place.open());
        if (!field) {
            std::printf("a key in the composer: did not open\n");
            return false;
        }
        field->setBound(std::max(kWrittenTextLimit, filling.text.size() + kKeys));
        field->setText(filling.text);
        settle();
        const KeyFigures figures = keysInto(multiLineTarget(field));
        const qsizetype held = heldBy(field);
        clearField(field);
        field->setBound(kWrittenTextLimit);
        place.close();
        ok = reportKeys(QStringLiteral("a key a frame in the composer holding %1 (%2 units)")
                            .arg(QLatin1String(filling.kind))
                            .arg(held),
                 figures, filling.judged)
            && ok;
    }
    return ok;
}

// A plain Qt multi-line field holding each text as one paragraph, as Qt holds it: as Qt has it,
// then keeping its shaped glyphs.
bool paragraphKeys()
{
    bool ok = true;
    for (const KeyText &filling : keyTexts()) {
        KeyFigures before;
        for (const bool kept : { false, true }) {
            QPlainTextEdit edit;
            if (kept)
                keepShapedGlyphs(&edit);
            edit.resize(720, 160);
            edit.show();
            edit.activateWindow();
            edit.setPlainText(filling.text);
            settle();
            const KeyFigures figures = keysInto(multiLineTarget(&edit));
            if (!kept) {
                before = figures;
                continue;
            }
            std::printf("a key a frame in a plain multi-line field holding %s as one paragraph: "
                        "typing %.1f -> %.1f ms, moving %.1f -> %.1f ms (limit %.0f%s)\n",
                filling.kind, before.typingMs, figures.typingMs, before.movingMs, figures.movingMs,
                kFrameLimitMs, filling.judged ? "" : ", not judged");
            ok = (!filling.judged
                     || (figures.typingMs <= kFrameLimitMs && figures.movingMs <= kFrameLimitMs))
                && ok;
        }
    }
    return ok;
}

// The quietest figures of two.
KeyFigures quietest(const KeyFigures &a, const KeyFigures &b)
{
    return { std::min(a.typingMs, b.typingMs), std::min(a.movingMs, b.movingMs) };
}

// A field shown `width` wide holding `text`, as high as `height` answers once it holds it.
KeyFigures keysIntoShown(
    VeyPlainTextEdit *field, int width, const QString &text, const std::function<int()> &height)
{
    field->show();
    field->activateWindow();
    field->setText(text);
    settle();
    field->resize(width, height());
    settle();
    return keysInto(multiLineTarget(field));
}

// The line fields of the largest bounds as the program makes them, full of ordinary text and of
// emoji; beside each text of emoji, the multi-line field keeping its glyphs holding it at the same
// width and height, its yardstick.
bool lineKeys()
{
    constexpr int kWidth = 600;
    struct LineRow
    {
        const char *what;
        WrappedLineField *(*make)();
        QString ordinary;
    };
    const LineRow rows[]
        = { { "the console's address field", &AdminMediaTracesScreen::newAddressField,
                QStringLiteral("/media/2026/01/photo_0001.jpg") },
              { "the friend-tags line", &FriendNoteDialog::newTagsField,
                  QStringLiteral("旅行、摄影、friends、") } };
    bool ok = true;
    for (const LineRow &row : rows) {
        for (const bool emoji : { false, true }) {
            const std::unique_ptr<WrappedLineField> field(row.make());
            const qsizetype bound = field->fieldBound()->bound();
            const QString text = filled(emoji ? QStringLiteral("🎉") : row.ordinary, bound - kKeys);
            const QString what
                = QStringLiteral("a key a frame in %1 (%2 units) full of %3")
                      .arg(QLatin1String(row.what))
                      .arg(text.size() + kKeys)
                      .arg(emoji ? QStringLiteral("emoji") : QStringLiteral("ordinary text"));
            const auto asItStands = [&field] { return field->sizeHint().height(); };
            if (!emoji) {
                ok = reportKeys(what, keysIntoShown(field.get(), kWidth, text, asItStands), true)
                    && ok;
                continue;
            }
            KeyFigures figures { 1e9, 1e9 };
            KeyFigures yardstick { 1e9, 1e9 };
            for (int round = 0; round < kLineRounds; ++round) {
                figures = quietest(figures, keysIntoShown(field.get(), kWidth, text, asItStands));
                VeyPlainTextEdit kept;
                kept.setBound(bound);
                yardstick = quietest(yardstick,
                    keysIntoShown(&kept, kWidth, text, [&field] { return field->height(); }));
            }
            const auto within = [](double ms, double budget) {
                return ms <= budget * kYardstickShare + kYardstickSlackMs;
            };
            std::printf("%s: typing %.1f ms, moving %.1f ms (budget: the multi-line field keeping "
                        "its glyphs, %.1f ms and %.1f ms)\n",
                qPrintable(what), figures.typingMs, figures.movingMs, yardstick.typingMs,
                yardstick.movingMs);
            ok = within(figures.typingMs, yardstick.typingMs)
                && within(figures.movingMs, yardstick.movingMs) && ok;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    QStringList only;
    for (int i = 1; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    const auto runs
        = [&only](const char *row) { return only.isEmpty() || only.contains(QLatin1String(row)); };
    ServerProcess server(seed());
    Install install;
    install.storeSignIn(kReader);
    ShellRun run(install);
    run.start().resize(1280, 720);
    if (!run.waitForPage<MainScreen>(std::chrono::seconds(60))) {
        std::fprintf(stderr, "field benchmark: the main screen did not come\n");
        return 1;
    }
    settle();

    bool ok = true;
    if (runs("paste")) {
        const QString lines = logLines();
        const QString json = minifiedJson();
        ok = reportPaste(
                 "10 MB of log lines pasted into the composer", paste(composer(run), lines, false))
            && ok;
        ok = reportPaste("10 MB of minified JSON pasted into the composer",
                 paste(composer(run), json, false))
            && ok;
        ok = reportPaste("10 MB of log lines pasted into the announcement editor",
                 paste(announcementEditor(run), lines, false))
            && ok;
        ok = reportPaste("10 MB of minified JSON pasted into the announcement editor",
                 paste(announcementEditor(run), json, false))
            && ok;
        if (QGuiApplication::clipboard()->supportsSelection())
            ok = reportPaste("10 MB of log lines middle-clicked into the composer",
                     paste(composer(run), lines, true))
                && ok;
    }
    if (runs("keys")) {
        ok = composerKeys(run) && ok;
        ok = paragraphKeys() && ok;
    }
    if (runs("lines"))
        ok = lineKeys() && ok;
    std::printf("field benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
