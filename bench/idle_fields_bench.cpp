// Focused fields full of emoji, signed in against the local server run as a program of its own,
// their carets blinking at the platform's rate where they blink: the main window's search field
// and a chat's "查找聊天内容" field, each holding as many emoji as a search's 100 UTF-16 units
// take (50), and the chat's composer holding as many as its 5,000 units take (2,500); beside
// them, the console's address field (5,000 units) and the friend-tags line (10,100) full of
// emoji, and a plain Qt multi-line field holding 2,500 emoji as one
// paragraph, as Qt holds it, before and after it keeps its shaped glyphs. Each stands focused and
// untouched for 20 s: the CPU time the program spends meanwhile, against 10 clock ticks per 20 s
// (what a caret may cost), and the paints the field takes (a blink is two). Then 20 ideographs
// are typed into the program's fields, a key a frame, up to their bound again: the longest frame,
// against 100 ms. An empty focused field of each kind is measured beside them. Run through
// scripts/bench, in a Release build, on a display.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "devserver/state_builder.h"
#include "screens/admin/admin_media_traces_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/chat_search_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/contacts/friend_note_dialog.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "server_process.h"
#include "support/paint_count.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "veyra_app.h"
#include "widgets/kept_glyphs.h"
#include "widgets/multi_line_field.h"
#include "widgets/search_field.h"
#include "widgets/wrapped_line_field.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;

namespace {

constexpr SeedAccount kReader { "u0", "reader", "reader-pass-1" };
const QString kChat = QStringLiteral("p-fields");
const QString kEmoji = QStringLiteral("🎉");
// Bounds in UTF-16 units, two to an emoji.
constexpr qsizetype kSearchBound = SearchField::kQueryLimit;
constexpr qsizetype kComposerBound = kWrittenTextLimit;
constexpr int kKeys = 20;
constexpr int kIdleSeconds = 20;
constexpr int kSettleSeconds = 5;
constexpr long kIdleBudgetTicks = 10;
constexpr double kFrameLimitMs = 100;

Json seed()
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("reader"), QStringLiteral("reader-pass-1"),
        QStringLiteral("Reader"));
    builder.user(QStringLiteral("u1"), QStringLiteral("writer"), QStringLiteral("writer-pass-1"),
        QStringLiteral("Writer"));
    builder.friends(QStringLiteral("u0"), QStringLiteral("u1"));
    builder.privateChat(kChat, QStringLiteral("u0"), QStringLiteral("u1"));
    builder.message(kChat, QStringLiteral("u1"), QStringLiteral("周五见 🎉"));
    return builder.seed();
}

struct FieldFigures
{
    long ticks = -1;
    int paints = 0;
    double keyMs = -1;
    qsizetype held = 0;
};

// A field of either kind: where it paints, what it holds, and how its whole text is set.
struct Field
{
    QWidget *editor = nullptr;
    QWidget *painted = nullptr;
    std::function<QString()> text;
    std::function<void(const QString &)> setText;
};

Field lineField(QLineEdit *line)
{
    return { line, line, [line] { return line->text(); },
        [line](const QString &text) {
            line->setText(text);
            line->end(false);
        } };
}

Field multiLineField(VeyPlainTextEdit *edit)
{
    return { edit, edit->viewport(), [edit] { return edit->text(); },
        [edit](const QString &text) {
            edit->setText(text);
            edit->moveCursor(QTextCursor::End);
        } };
}

Field plainField(QPlainTextEdit *edit)
{
    return { edit, edit->viewport(), [edit] { return edit->toPlainText(); },
        [edit](const QString &text) {
            edit->setPlainText(text);
            edit->moveCursor(QTextCursor::End);
        } };
}

// What a field is given: the text it stands idle with, and the one keys are then typed after,
// `keys` ideographs a frame each (none when 0).
struct Filling
{
    QString idle;
    QString typedAfter;
    int keys = 0;
};

// The field focused in its active window: the ticks and paints of kIdleSeconds untouched with
// its idle text, once settled; then the longest frame typing into it.
FieldFigures measure(const Field &field, const Filling &filling)
{
    QWidget *window = field.editor->window();
    window->activateWindow();
    field.editor->setFocus(Qt::OtherFocusReason);
    field.setText(filling.idle);
    FieldFigures figures;
    if (!spinUntil([&field] { return field.editor->hasFocus(); }, 10000))
        return figures;
    settle();
    stayIdle(kSettleSeconds);
    PaintCount count(field.painted);
    const long before = cpuTicks();
    stayIdle(kIdleSeconds);
    figures.ticks = cpuTicks() - before;
    figures.paints = count.paints();
    if (filling.keys > 0) {
        field.setText(filling.typedAfter);
        settle();
        BlockWatch watch;
        watch.start();
        for (int i = 0; i < filling.keys; ++i) {
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("字"));
            QCoreApplication::sendEvent(field.editor, &typed);
            field.painted->repaint();
            QCoreApplication::processEvents();
        }
        spinFor(300);
        figures.keyMs = watch.stop();
    }
    figures.held = field.text().size();
    field.setText(QString());
    settle();
    return figures;
}

bool report(const char *what, const FieldFigures &figures)
{
    if (figures.ticks < 0) {
        std::printf("%s: the field did not come or did not take the focus\n", what);
        return false;
    }
    std::printf("%s: idle %ld ticks per %d s (budget %ld), %d paints of the field", what,
        figures.ticks, kIdleSeconds, kIdleBudgetTicks, figures.paints);
    bool ok = figures.ticks <= kIdleBudgetTicks;
    if (figures.keyMs >= 0) {
        std::printf(", typing a key a frame up to its bound %.1f ms (limit %.0f; it then holds "
                    "%lld units)",
            figures.keyMs, kFrameLimitMs, static_cast<long long>(figures.held));
        ok = ok && figures.keyMs <= kFrameLimitMs;
    }
    std::printf("\n");
    return ok;
}

// Each kind of field empty, then full.
bool measureKind(const char *kind, const Field &field, const Filling &full)
{
    const std::string empty = std::string(kind) + ", empty";
    const std::string filled = std::string(kind) + ", full of emoji";
    bool ok = report(empty.c_str(), measure(field, {}));
    return report(filled.c_str(), measure(field, full)) && ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    ServerProcess server(seed());
    Install install;
    install.storeSignIn(kReader);
    ShellRun run(install);
    run.start().resize(1280, 720);
    if (!run.waitForPage<MainScreen>(std::chrono::seconds(60))) {
        std::fprintf(stderr, "idle fields benchmark: the main screen did not come\n");
        return 1;
    }
    settle();
    // Each field stands idle at its bound, then the keys typed bring it back to its bound:
    // ideographs, one character and one unit each.
    const Filling searchFull { kEmoji.repeated(kSearchBound / 2),
        kEmoji.repeated((kSearchBound - kKeys) / 2), kKeys };
    const Filling composerFull { kEmoji.repeated(kComposerBound / 2),
        kEmoji.repeated((kComposerBound - kKeys) / 2), kKeys };

    bool ok = measureKind("the main window's search field",
        lineField(run.currentAs<MainScreen>()->searchField()->editor()), searchFull);

    pushPage(run.app().screenContext(), Route::ChatSearch,
        { { QStringLiteral("chatId"), kChat }, { QStringLiteral("title"), QStringLiteral("W") } });
    auto *chatSearch = run.waitForPage<ChatSearchScreen>(std::chrono::seconds(60))
        ? run.currentPage()->findChild<SearchField *>(QStringLiteral("chatSearchField"))
        : nullptr;
    if (chatSearch)
        ok = measureKind("the chat's search field", lineField(chatSearch->editor()), searchFull)
            && ok;
    else
        ok = report("the chat's search field", {});
    run.app().navigator()->pop();
    settle();

    pushPage(run.app().screenContext(), Route::Chat,
        { { QStringLiteral("chatId"), kChat }, { QStringLiteral("title"), QStringLiteral("W") } });
    if (run.waitForPage<ChatScreen>(std::chrono::seconds(60)))
        ok = measureKind("the chat's composer",
                 multiLineField(run.currentAs<ChatScreen>()->composer().field()), composerFull)
            && ok;
    else
        ok = report("the chat's composer", {});
    run.app().navigator()->pop();
    settle();

    // The line fields of the largest bounds as the program makes them, in windows of their own,
    // full of emoji, standing idle only.
    struct LineRow
    {
        const char *what;
        WrappedLineField *(*make)();
    };
    const LineRow lines[]
        = { { "the console's address field", &AdminMediaTracesScreen::newAddressField },
              { "the friend-tags line", &FriendNoteDialog::newTagsField } };
    for (const LineRow &row : lines) {
        const std::unique_ptr<WrappedLineField> field(row.make());
        const QString full = kEmoji.repeated(field->fieldBound()->bound() / 2);
        // As high as it stands holding its text.
        field->setText(full);
        field->show();
        settle();
        field->resize(600, field->sizeHint().height());
        ok = report((std::string(row.what) + ", full of emoji").c_str(),
                 measure(multiLineField(field.get()), { full, QString(), 0 }))
            && ok;
    }
    for (const bool kept : { false, true }) {
        QPlainTextEdit edit;
        if (kept)
            keepShapedGlyphs(&edit);
        edit.resize(720, 160);
        edit.show();
        const char *what = kept
            ? "a plain multi-line field, keeping its glyphs, 2,500 emoji in one paragraph"
            : "a plain multi-line field as Qt has it, 2,500 emoji in one paragraph";
        const FieldFigures figures
            = measure(plainField(&edit), { kEmoji.repeated(kComposerBound / 2), QString(), 0 });
        const bool within = report(what, figures);
        // Qt's own is the yardstick, not judged.
        if (kept)
            ok = within && ok;
    }
    std::printf("idle fields benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
