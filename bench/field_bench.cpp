// The multi-line fields under what a user pastes and types, signed in against the local server run
// as a program of its own:
// - 10 MB pasted into the chat's composer (a log of short lines, and minified JSON in one
//   paragraph), pasted into the announcement editor of a group the reader owns, and middle-clicked
//   into the composer from the X selection: the longest stall of the interface from the key until
//   the field has settled (budget 250 ms), and the resident memory once the field is cleared, the
//   clipboard emptied and the page left, against the same page before (budget 10 MiB);
// - a key a frame typed at the start and at the end of the composer holding 5,000 UTF-16 units of
//   flags, of emoji joiner chains and of letters under piles of combining marks, pasted in: the
//   longest frame (budget 100 ms), and how much of the paste the field holds.
// Run through scripts/bench, in a Release build, on a display (the X selection needs one).
// Arguments name the rows to run ("paste", "keys"); none runs them all.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "devserver/state_builder.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/group/group_info_screen.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "server_process.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "veyra_app.h"
#include "widgets/field_bound.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <cstdio>
#include <functional>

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
constexpr qsizetype kCostlyUnits = 5000;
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

// `units` of one kind of what costs most to lay out.
QString costly(const QString &unit)
{
    return unit.repeated(kCostlyUnits / unit.size());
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

void moveCursorOf(QAbstractScrollArea *field, QTextCursor::MoveOperation where)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->moveCursor(where);
    else
        static_cast<QTextEdit *>(field)->moveCursor(where);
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

// Ideographs typed a frame each where the cursor is put, each committed as Chinese is typed,
// the field painted after each: the longest frame.
double typeInto(QAbstractScrollArea *field, QTextCursor::MoveOperation where)
{
    constexpr int kKeys = 20;
    field->setFocus();
    moveCursorOf(field, where);
    spinFor(100);
    BlockWatch watch;
    watch.start();
    for (int i = 0; i < kKeys; ++i) {
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("字"));
        QCoreApplication::sendEvent(field, &typed);
        field->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    spinFor(300);
    return watch.stop();
}

// The composer given the text by a paste, then typed into at its start and at its end.
bool keys(ShellRun &run, const char *kind, const QString &text)
{
    const Place place = composer(run);
    QAbstractScrollArea *field = place.open();
    if (!field) {
        std::printf("a key in the composer holding %s: did not open\n", kind);
        return false;
    }
    field->setFocus();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    field->viewport()->repaint();
    spinFor(500);
    const qsizetype held = heldBy(field);
    const double longest
        = std::max(typeInto(field, QTextCursor::Start), typeInto(field, QTextCursor::End));
    clearField(field);
    place.close();
    std::printf("a key a frame in the composer holding %lld units pasted of %lld of %s: longest "
                "frame %.1f ms (limit %.0f)\n",
        static_cast<long long>(held), static_cast<long long>(text.size()), kind, longest,
        kFrameLimitMs);
    return longest <= kFrameLimitMs;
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
        ok = keys(run, "flags", costly(QStringLiteral("🇨🇳🇺🇸🇯🇵🇩🇪🇫🇷"))) && ok;
        ok = keys(run, "emoji joiner chains",
                 costly(QStringLiteral(
                     "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\U0001F469"
                     "\u200D\u2764\uFE0F\u200D\U0001F468")))
            && ok;
        QString marks;
        for (int i = 0; i < 3; ++i)
            marks += QStringLiteral("e\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A");
        ok = keys(run, "letters under piles of combining marks", costly(marks)) && ok;
    }
    std::printf("field benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
