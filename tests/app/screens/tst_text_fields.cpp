#include "groups/pane_run.h"
#include "screens/admin/admin_insights_screen.h"
#include "screens/chat/actions/report_dialog.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/moments/publish_moment_screen.h"
#include "screens/routes.h"
#include "support/suite.h"
#include "widgets/character_limit.h"
#include "widgets/content_dialog.h"
#include "widgets/field_text.h"
#include "widgets/prompt_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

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

// The field's text as it is sent.
QString textOf(QWidget *field)
{
    return field->findChild<FieldText *>(QString(), Qt::FindDirectChildrenOnly)->text();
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
        QCOMPARE(noticeText(), leftOutText(bound, 1006));
    }
};

VEYRA_TEST_MAIN(TestTextFields)
#include "tst_text_fields.moc"
