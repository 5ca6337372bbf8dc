#include "groups/pane_run.h"
#include "l10n.h"
#include "screens/admin/admin_dialogs.h"
#include "screens/admin/admin_insights_screen.h"
#include "screens/chat/actions/report_dialog.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/main/main_screen.h"
#include "screens/moments/publish_moment_screen.h"
#include "screens/routes.h"
#include "support/suite.h"
#include "widgets/character_limit.h"
#include "widgets/content_dialog.h"
#include "widgets/prompt_dialog.h"
#include "widgets/search_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

using namespace veyra;
using namespace veyra::test;

namespace {

// The kinds of multi-line field the program has.
enum class FieldKind
{
    ChatComposer,
    MomentEditor,
    PromptDialog,
    ConsoleTextArea,
    ReportReason,
};

// Single-line fields, each bounded by its use.
enum class LineKind
{
    MainSearch,
    NewUserLoginId,
    NewUserNickname,
};

// The field's text as it is sent.
QString textOf(QWidget *field)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->toPlainText();
    return qobject_cast<QTextEdit *>(field)->toPlainText();
}

// A drag that carries no format, let go over the field.
void dropNothing(QAbstractScrollArea *field)
{
    QMimeData nothing;
    const QPointF at = field->viewport()->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &nothing, Qt::LeftButton, {});
    QCoreApplication::sendEvent(field->viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &nothing, Qt::LeftButton, {});
    QCoreApplication::sendEvent(field->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &nothing, Qt::LeftButton, {});
    QCoreApplication::sendEvent(field->viewport(), &drop);
}

} // namespace

Q_DECLARE_METATYPE(FieldKind)
Q_DECLARE_METATYPE(LineKind)

class TestTextFields : public PaneTestBase
{
    Q_OBJECT

    // The field of that kind, on its page or dialog above the signed-in page.
    QAbstractScrollArea *open(FieldKind kind)
    {
        switch (kind) {
        case FieldKind::ChatComposer: {
            pushPage(context(), Route::Chat,
                { { QStringLiteral("chatId"), QStringLiteral("u1:u2") },
                    { QStringLiteral("title"), QStringLiteral("Eli") } });
            if (!m_run->waitForPage<ChatScreen>())
                return nullptr;
            return m_run->currentAs<ChatScreen>()->composer().field();
        }
        case FieldKind::MomentEditor: {
            auto *editor = new PublishMomentScreen(context());
            const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
            return editor->editor();
        }
        case FieldKind::PromptDialog: {
            const QCoro::Task<std::optional<PromptAnswer>> unawaited
                = PromptDialog::ask(m_run->currentPage(),
                    PromptOptions { .fields = { PromptField { .multiLine = true, .lines = 3 } } });
            auto *dialog = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
            return dialog ? dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField0"))
                          : nullptr;
        }
        case FieldKind::ConsoleTextArea: {
            pushPage(context(), Route::AdminInsights);
            if (!m_run->waitForPage<AdminInsightsScreen>())
                return nullptr;
            return m_run->currentPage()->findChild<QPlainTextEdit *>(QStringLiteral("insightText"));
        }
        case FieldKind::ReportReason: {
            const QCoro::Task<std::optional<QString>> unawaited
                = askReportReason(m_run->currentPage());
            auto *dialog = waitForOverlay<ContentDialog>(QStringLiteral("reportDialog"));
            return dialog ? dialog->findChild<QPlainTextEdit *>(QStringLiteral("reportReason"))
                          : nullptr;
        }
        }
        return nullptr;
    }

    QLineEdit *open(LineKind kind)
    {
        if (kind == LineKind::MainSearch)
            return m_run->currentAs<MainScreen>()->searchField()->editor();
        const QCoro::Task<bool> unawaited = AdminDialogs::askNewUser(m_run->currentPage(),
            [](AdminNewUser) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        const QString name = kind == LineKind::NewUserLoginId ? QStringLiteral("newUserLoginId")
                                                              : QStringLiteral("newUserNickname");
        QLineEdit *field = nullptr;
        waitUntil([&] {
            field = navigator()->findChild<QLineEdit *>(name);
            return field && field->isVisible();
        });
        return field;
    }

private Q_SLOTS:
    void init() { QVERIFY(startSignedIn(doraAndEli().build(), kDora)); }
    void cleanup() { stopRun(); }

    // A clipboard with no owner, or one a password manager cleared, pastes nothing, and a drop
    // that carries nothing drops nothing; what the field holds stays. A paste longer than the
    // field's bound is cut to it, and the user is told how much was left out.
    void aPasteOrDropOfNothingLeavesTheField_data()
    {
        QTest::addColumn<FieldKind>("kind");
        QTest::addColumn<int>("bound");
        QTest::newRow("chat composer") << FieldKind::ChatComposer << 5000;
        QTest::newRow("moment editor") << FieldKind::MomentEditor << 2000;
        QTest::newRow("prompt dialog") << FieldKind::PromptDialog << 5000;
        QTest::newRow("console text area") << FieldKind::ConsoleTextArea << 5000;
        QTest::newRow("report reason") << FieldKind::ReportReason << 5000;
    }
    void aPasteOrDropOfNothingLeavesTheField()
    {
        QFETCH(FieldKind, kind);
        QFETCH(int, bound);
        QAbstractScrollArea *field = open(kind);
        QVERIFY(field);
        QVERIFY(waitUntil([field] { return field->isVisible(); }));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Friday"));
        QCOMPARE(textOf(field), QStringLiteral("Friday"));

        QGuiApplication::clipboard()->setMimeData(new QMimeData);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(textOf(field), QStringLiteral("Friday"));
        dropNothing(field);
        QCOMPARE(textOf(field), QStringLiteral("Friday"));

        QGuiApplication::clipboard()->setText(QString(bound + 1000, u'字'));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(textOf(field), QStringLiteral("Friday") + QString(bound - 6, u'字'));
        QCOMPARE(noticeText(), QStringLiteral("内容超过 %1 字的上限，已略去 1006 字").arg(bound));
    }

    // A single-line field holds what its use needs and the server takes: a paste past it is cut,
    // between two characters, and the user is told how much was left out.
    void aLineFieldHoldsWhatItsUseNeeds_data()
    {
        QTest::addColumn<LineKind>("kind");
        QTest::addColumn<int>("bound");
        QTest::newRow("main window's search") << LineKind::MainSearch << 100;
        QTest::newRow("console's new login id") << LineKind::NewUserLoginId << 128;
        QTest::newRow("console's new nickname") << LineKind::NewUserNickname << 100;
    }
    void aLineFieldHoldsWhatItsUseNeeds()
    {
        QFETCH(LineKind, kind);
        QFETCH(int, bound);
        QLineEdit *field = open(kind);
        QVERIFY(field);
        field->setFocus();
        QGuiApplication::clipboard()->setText(
            QStringLiteral("a") + QStringLiteral("🎉").repeated(bound));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // An emoji takes two units: the last that fits leaves one unit unused. What was left out
        // is told in the units of the bound, which an emoji counts two of.
        QCOMPARE(field->text(), QStringLiteral("a") + QStringLiteral("🎉").repeated(bound / 2 - 1));
        QCOMPARE(noticeText(),
            QStringLiteral("内容超过 %1 字的上限（一个表情计 2 字或以上），已略去 %2 字")
                .arg(bound)
                .arg(bound + 2));
    }

    // The moment editor's counter counts in the units of its bound, as the server does, and says
    // that an emoji counts two or more: a family emoji counts eight.
    void theMomentCounterCountsUnits()
    {
        auto *editor = new PublishMomentScreen(context());
        const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
        QAbstractScrollArea *field = editor->editor();
        QVERIFY(waitUntil([field] { return field->isVisible(); }));
        auto *counter = editor->findChild<QLabel *>(QStringLiteral("textCounter"));
        QVERIFY(counter);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Hi"));
        QCOMPARE(counter->text(), QStringLiteral("2/2000"));
        for (const QString &typed :
            { QStringLiteral("👨‍👩‍👧"), QStringLiteral("🎉🎉") }) {
            QInputMethodEvent commit;
            commit.setCommitString(typed);
            QCoreApplication::sendEvent(field, &commit);
        }
        QCOMPARE(counter->text(), QStringLiteral("14/2000（一个表情计 2 字或以上）"));
    }

    // Emoji pasted into the composer past its bound: what was left out is told in the units the
    // bound is named in, and that an emoji counts two or more.
    void emojiPastTheComposersBoundAreToldInUnits_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("notice");
        QTest::newRow("zh") << "zh"
                            << "内容超过 5000 字的上限（一个表情计 2 字或以上），已略去 2 字";
        QTest::newRow("en") << "en"
                            << "Over the 5000-character limit (an emoji counts as 2 or more); "
                               "characters left out: 2";
    }
    void emojiPastTheComposersBoundAreToldInUnits()
    {
        QFETCH(QString, lang);
        QFETCH(QString, notice);
        QAbstractScrollArea *field = open(FieldKind::ChatComposer);
        QVERIFY(field);
        QVERIFY(waitUntil([field] { return field->isVisible(); }));
        field->setFocus();
        L10n::setCurrentLang(AppLangExt::fromCode(lang));
        QGuiApplication::clipboard()->setText(QStringLiteral("🎉").repeated(2501));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        const QString text = textOf(field);
        const bool told = waitUntil([this] { return !noticeText().isEmpty(); });
        const QString shown = noticeText();
        L10n::setCurrentLang(AppLang::zh);
        QCOMPARE(text, QStringLiteral("🎉").repeated(2500));
        QVERIFY(told);
        QCOMPARE(shown, notice);
    }
};

VEYRA_TEST_MAIN(TestTextFields)
#include "tst_text_fields.moc"
