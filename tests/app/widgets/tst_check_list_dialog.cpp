/*
 * Tests the check-list dialog by opening it over a KitWindow's first page, pressing its rows, all
 * row and buttons as a user would, and awaiting the coroutine that ask returns. The answer is an
 * optional id list: empty when cancelled or dismissed, and a possibly empty list when confirmed.
 * Each test reads the dialog back as the top overlay of the window's navigator. The helpers build
 * one shared set of four friends and click a row found by its key in the list view's model.
 */
#include "kit_window.h"
#include "support/await.h"
#include "support/child.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/check_list_dialog.h"
#include "widgets/controls/checkbox_row.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_picture_loader.h"
#include "widgets/overlay_layer.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// Four items, one of them with an empty name; the confirm text shows the tick count only when it
// is above zero, so 3 ticks gives the counted text and 0 the bare one.
CheckListOptions friendsOptions(QStringList ticked = {})
{
    return CheckListOptions {
        .title = QStringLiteral("选择好友"),
        .items = { { QStringLiteral("u1"), QStringLiteral("阿明") },
            { QStringLiteral("u2"), QStringLiteral("Bea") },
            { QStringLiteral("u3"), QStringLiteral("") },
            { QStringLiteral("u4"), QStringLiteral("小周") } },
        .ticked = ticked,
        .emptyText = QStringLiteral("暂无可添加的好友"),
        .allText = QStringLiteral("全选"),
        .confirmText
        = [](int n) { return n > 0 ? QStringLiteral("添加 (%1)").arg(n) : QStringLiteral("添加"); },
    };
}

// Null when the top overlay is missing or is not a check-list dialog.
CheckListDialog *topDialog(const KitWindow &window)
{
    return qobject_cast<CheckListDialog *>(window.navigator->overlay()->topOverlay());
}

// A press on the row of the id, where a user would press.
bool clickRow(CheckListDialog *dialog, const QString &id)
{
    // False when the dialog has no list under that object name, so a caller's QVERIFY fails
    // instead of dereferencing null.
    auto *list = dialog->findChild<PaintedListView *>(QStringLiteral("checkList"));
    if (!list)
        return false;
    QAbstractItemModel *model = list->model();
    // Rows are matched by KeyRole rather than by position, so the press lands on the id's row
    // whatever order the model shows.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(KeyedListModel::KeyRole).toString() == id) {
            // The click goes to the viewport at the centre of the row's visual rectangle, where
            // the view takes its mouse input.
            QTest::mouseClick(
                list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            return true;
        }
    }
    // An id with no row gives false, so a caller's QVERIFY fails on it.
    return false;
}

} // namespace

class TestCheckListDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Theme setup for the application runs once, before any KitWindow is built.
    void initTestCase() { VeyTheme::prepareApplication(); }
    // Runs after every test so deferred deletions and pending events from one dialog are done
    // before the next opens.
    void cleanup() { QVERIFY(test::settle()); }

    // The answer lists the ids in the order they were ticked, not the list's order, and an
    // untick takes an id out wherever it stood.
    void answersTheTicksInTickOrder()
    {
        KitWindow window;
        QCoro::Task<std::optional<QStringList>> answer = CheckListDialog::ask(
            window.firstPage, MediaPictureLoader::process(), friendsOptions());
        CheckListDialog *dialog = topDialog(window);
        QVERIFY(dialog);
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(), QStringLiteral("添加"));
        QVERIFY(!confirm->isEnabled());

        // Traced: u4, u1 and u2 are ticked in that order, the second u1 press unticks it from the
        // middle, and u3 is appended last, leaving u4, u2, u3.
        for (const char *id : { "u4", "u1", "u2", "u1", "u3" })
            QVERIFY(clickRow(dialog, QLatin1String(id)));
        QCOMPARE(dialog->ticked(), (QStringList { "u4", "u2", "u3" }));
        QCOMPARE(confirm->text(), QStringLiteral("添加 (3)"));
        QVERIFY(confirm->isEnabled());

        QTest::mouseClick(confirm, Qt::LeftButton);
        QCOMPARE(await(std::move(answer)), std::optional<QStringList>({ "u4", "u2", "u3" }));
    }

    // Ticking everyone first clears the ticks so the answer follows the list; unticking clears
    // them all; a list ticked row by row shows the all row ticked, and loses it with one untick.
    void allRowTicksEveryoneOrNoOne()
    {
        KitWindow window;
        QCoro::Task<std::optional<QStringList>> answer = CheckListDialog::ask(window.firstPage,
            MediaPictureLoader::process(), friendsOptions({ QStringLiteral("u3") }));
        CheckListDialog *dialog = topDialog(window);
        VEYRA_CHILD(all, CheckboxRow, dialog, QStringLiteral("checkListAll"));
        QVERIFY(!all->isChecked());

        // u3 starts ticked, yet ticking all yields list order u1 to u4, which shows the earlier
        // ticks are cleared first.
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(dialog->ticked(), (QStringList { "u1", "u2", "u3", "u4" }));
        QTest::mouseClick(all, Qt::LeftButton);
        QVERIFY(dialog->ticked().isEmpty());

        // Ticking all four one by one turns the all row on; unticking u1 then turns it off and
        // drops u1 from the middle, leaving u2, u4, u3.
        for (const char *id : { "u2", "u1", "u4", "u3" })
            QVERIFY(clickRow(dialog, QLatin1String(id)));
        QVERIFY(all->isChecked());
        QVERIFY(clickRow(dialog, QStringLiteral("u1")));
        QVERIFY(!all->isChecked());
        QCOMPARE(dialog->ticked(), (QStringList { "u2", "u4", "u3" }));

        // The box itself answers the keyboard.
        all->checkBox()->setFocus();
        // Space on the focused box ticks all four again, so the box answers the keyboard as well
        // as clicks.
        QTest::keyClick(all->checkBox(), Qt::Key_Space);
        QCOMPARE(dialog->ticked().size(), 4);
        // Dismissing from code answers nothing, the same as cancel.
        dialog->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    void cancelOrDismissAnswersNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape") << true;
    }
    void cancelOrDismissAnswersNothing()
    {
        QFETCH(bool, escape);
        KitWindow window;
        QCoro::Task<std::optional<QStringList>> answer = CheckListDialog::ask(window.firstPage,
            MediaPictureLoader::process(), friendsOptions({ QStringLiteral("u1") }));
        CheckListDialog *dialog = topDialog(window);
        if (escape) {
            // The escape key goes to the dialog's focus widget when it has one, otherwise to the
            // dialog itself.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        } else {
            VEYRA_CHILD(cancel, QPushButton, dialog, QStringLiteral("cancelButton"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        QVERIFY(!await(std::move(answer)));
        // The dialog leaves the overlay once it answers.
        QVERIFY(window.navigator->overlay()->isEmpty());
    }

    // Nobody to offer: the text stands in for the list and confirm cannot be pressed.
    void emptyListShowsItsTextAndCannotConfirm()
    {
        KitWindow window;
        CheckListOptions options = friendsOptions({ QStringLiteral("u1") });
        // The items are cleared while u1 is still asked to be ticked; an id with no item is not
        // kept as a tick.
        options.items.clear();
        QCoro::Task<std::optional<QStringList>> answer
            = CheckListDialog::ask(window.firstPage, MediaPictureLoader::process(), options);
        CheckListDialog *dialog = topDialog(window);
        VEYRA_CHILD(empty, QLabel, dialog, QStringLiteral("checkListEmpty"));
        QCOMPARE(empty->text(), QStringLiteral("暂无可添加的好友"));
        QVERIFY(!dialog->findChild<CheckboxRow *>(QStringLiteral("checkListAll")));
        QVERIFY(dialog->ticked().isEmpty());
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QVERIFY(!confirm->isEnabled());
        // A press on the disabled button must not finish the dialog; only dismiss ends it here.
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(!dialog->isFinished());
        dialog->dismiss();
        QVERIFY(!await(std::move(answer)));
    }

    // A caller that lets confirm go with no ticks gets an empty list, which tells it from cancel.
    void confirmWithoutTicksWhenAllowed()
    {
        KitWindow window;
        CheckListOptions options = friendsOptions();
        // With no tick required and no confirm text given, the button falls back to its own
        // default label.
        options.confirmNeedsTick = false;
        options.confirmText = {};
        QCoro::Task<std::optional<QStringList>> answer
            = CheckListDialog::ask(window.firstPage, MediaPictureLoader::process(), options);
        CheckListDialog *dialog = topDialog(window);
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(), QStringLiteral("确定"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // The answer is an engaged optional holding an empty list, which tells confirm apart from
        // cancel's nullopt.
        QCOMPARE(await(std::move(answer)), std::optional<QStringList>(QStringList {}));
    }
};

VEYRA_TEST_MAIN(TestCheckListDialog)
#include "tst_check_list_dialog.moc"
