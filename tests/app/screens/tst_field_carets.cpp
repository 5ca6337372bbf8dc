#include "groups/pane_run.h"
#include "screens/admin/admin_dialogs.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/chat_search_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/main/main_screen.h"
#include "screens/moments/publish_moment_screen.h"
#include "screens/routes.h"
#include "support/paint_count.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/prompt_dialog.h"
#include "widgets/search_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

using namespace veyra;
using namespace veyra::test;

namespace {

// The program's fields, of both kinds, where the program shows them.
enum class ProgramField
{
    MainSearch,
    ChatSearch,
    NewUserLoginId,
    ChatComposer,
    MomentEditor,
    PromptDialog,
};

// The widget a field's text is painted on, once it holds `text`.
QWidget *filledWith(QWidget *field, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setText(text);
        return line;
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->setPlainText(text);
    else
        qobject_cast<QTextEdit *>(field)->setPlainText(text);
    return static_cast<QAbstractScrollArea *>(field)->viewport();
}

// Where the caret of a multi-line field stands on its viewport.
QRect caretOf(QWidget *field)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->cursorRect();
    return static_cast<QTextEdit *>(field)->cursorRect();
}

} // namespace

Q_DECLARE_METATYPE(ProgramField)

class TestFieldCarets : public PaneTestBase
{
    Q_OBJECT

    // The field, on its page or dialog above the signed-in page.
    QWidget *open(ProgramField which)
    {
        switch (which) {
        case ProgramField::MainSearch:
            return m_run->currentAs<MainScreen>()->searchField()->editor();
        case ProgramField::ChatSearch: {
            pushPage(context(), Route::ChatSearch,
                { { QStringLiteral("chatId"), QStringLiteral("u1:u2") },
                    { QStringLiteral("title"), QStringLiteral("Eli") } });
            if (!m_run->waitForPage<ChatSearchScreen>())
                return nullptr;
            auto *search
                = m_run->currentPage()->findChild<SearchField *>(QStringLiteral("chatSearchField"));
            return search ? search->editor() : nullptr;
        }
        case ProgramField::NewUserLoginId: {
            const QCoro::Task<bool> unawaited = AdminDialogs::askNewUser(
                m_run->currentPage(), [](AdminNewUser) -> QCoro::Task<std::optional<QString>> {
                    co_return std::nullopt;
                });
            QLineEdit *loginId = nullptr;
            waitUntil([&] {
                loginId = navigator()->findChild<QLineEdit *>(QStringLiteral("newUserLoginId"));
                return loginId && loginId->isVisible();
            });
            return loginId;
        }
        case ProgramField::ChatComposer:
            pushPage(context(), Route::Chat,
                { { QStringLiteral("chatId"), QStringLiteral("u1:u2") },
                    { QStringLiteral("title"), QStringLiteral("Eli") } });
            return m_run->waitForPage<ChatScreen>()
                ? m_run->currentAs<ChatScreen>()->composer().field()
                : nullptr;
        case ProgramField::MomentEditor: {
            auto *editor = new PublishMomentScreen(context());
            const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
            return editor->editor();
        }
        case ProgramField::PromptDialog: {
            const QCoro::Task<std::optional<PromptAnswer>> unawaited
                = PromptDialog::ask(m_run->currentPage(),
                    PromptOptions { .fields = { PromptField { .multiLine = true, .lines = 3 } } });
            auto *dialog = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
            return dialog ? dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField0"))
                          : nullptr;
        }
        }
        return nullptr;
    }

private Q_SLOTS:
    void init() { QVERIFY(startSignedIn(doraAndEli().build(), kDora)); }
    void cleanup() { stopRun(); }

    // Whichever field of the program has the keys, holding emoji and left alone for several of
    // the platform's blinks, its caret costs no more than its own rectangle: a single-line field,
    // which Qt measures whole at every paint, keeps its caret steady and is not painted again; a
    // multi-line field blinks it, each blink repainting the caret's rectangle alone.
    void aFocusedFieldOfEmojiWaitsAtTheCaretsCost_data()
    {
        QTest::addColumn<ProgramField>("which");
        QTest::newRow("main window's search") << ProgramField::MainSearch;
        QTest::newRow("chat's search") << ProgramField::ChatSearch;
        QTest::newRow("console's new login id") << ProgramField::NewUserLoginId;
        QTest::newRow("chat composer") << ProgramField::ChatComposer;
        QTest::newRow("moment editor") << ProgramField::MomentEditor;
        QTest::newRow("prompt dialog") << ProgramField::PromptDialog;
    }
    void aFocusedFieldOfEmojiWaitsAtTheCaretsCost()
    {
        QFETCH(ProgramField, which);
        QWidget *field = open(which);
        QVERIFY(field);
        QVERIFY(waitUntil([field] { return field->isVisible(); }));
        field->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(field->window()));
        field->setFocus();
        QVERIFY(waitUntil([field] { return field->hasFocus(); }));
        QWidget *painted = filledWith(field, QStringLiteral("🎉").repeated(50));
        QVERIFY(settle());
        PaintCount paints(painted);
        if (qobject_cast<QLineEdit *>(field)) {
            // The platform here blinks every 500 ms; a stray paint is allowed for.
            QTest::qWait(2000);
            QCOMPARE_LE(paints.paints(), 1);
            return;
        }
        const QRect caret = caretOf(field);
        QVERIFY(waitUntil([&paints] { return paints.paints() >= 2; }));
        for (const QRect &rect : paints.rects())
            QVERIFY(caret.adjusted(-8, -2, 8, 2).contains(rect));
    }
};

VEYRA_TEST_MAIN(TestFieldCarets)
#include "tst_field_carets.moc"
