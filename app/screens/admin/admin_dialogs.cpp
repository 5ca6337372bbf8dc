/*
 * Builds the admin console's modal dialogs on ContentDialog and awaits each one until it closes.
 * Only the new-user dialog has a flow of its own. Its create button checks the fields and disables
 * itself, then hands the server call to a detached awaitCreation task, which either finishes the
 * dialog with true or shows the refusal inside it. The other dialogs only show content: a user's
 * detail grid, a report's facts with three answer buttons whose values come back as the chosen
 * action, an archive result card, and a failure text.
 */
#include "screens/admin/admin_dialogs.h"

#include "l10n.h"
#include "screens/admin/admin_look.h"
#include "screens/admin/admin_result_card.h"
#include "screens/admin/admin_values.h"
#include "services/server_bounds.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/content_dialog.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veyra {

namespace {

QLineEdit *field(const QString &hint, const QString &objectName, qsizetype bound)
{
    auto *edit = new LineField(bound);
    edit->setPlaceholderText(hint);
    edit->setObjectName(objectName);
    return edit;
}

// The content in a scroll area, so that a long text or list stays within the dialog.
QScrollArea *scrolled(QWidget *content)
{
    auto *scroll = new QScrollArea;
    // A resizable widget follows the viewport width, so wrapped labels reflow instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

QLabel *plainLabel(const QString &text, const QString &objectName = {})
{
    auto *label = new QLabel(text);
    // PlainText keeps server text such as names and reasons from being read as rich text. Word
    // wrap lets long lines break.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// The server's word on the user typed into the dialog: closes it once the user was created, else
// shows why not. The refusal's label and the waiting state live as long as the dialog; nothing
// is touched once it is gone, cancelled while it waited.
QCoro::Task<> awaitCreation(QPointer<ContentDialog> dialog,
    QCoro::Task<std::optional<QString>> creating, std::function<void(bool)> setWaiting,
    QLabel *refusal)
{
    const std::optional<QString> failure = co_await std::move(creating);
    // The dialog may have been cancelled while the call ran, so the QPointer is checked before
    // anything touches the dialog or its labels.
    if (!dialog || dialog->isFinished())
        co_return;
    // The create button is enabled again on either outcome; on success the dialog then closes with
    // true.
    setWaiting(false);
    if (!failure) {
        dialog->finish(true);
        co_return;
    }
    // The refusal stays shown until the next click calls setWaiting(true), which hides it.
    refusal->setText(*failure);
    refusal->show();
}

} // namespace

namespace AdminDialogs {

QCoro::Task<bool> askNewUser(QWidget *context, CreateUser create)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    // Zero margins keep the fields aligned with the dialog's own content edges.
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit *loginId
        = field(QStringLiteral("登录ID"), QStringLiteral("newUserLoginId"), ServerBounds::kId);
    QLineEdit *password
        = field(QStringLiteral("密码"), QStringLiteral("newUserPassword"), ServerBounds::kPassword);
    password->setEchoMode(QLineEdit::Password);
    QLineEdit *nickname = field(
        QStringLiteral("昵称（可选）"), QStringLiteral("newUserNickname"), ServerBounds::kName);
    // Hidden until a refusal comes back, when awaitCreation fills and shows it.
    QLabel *refusal = plainLabel(QString(), QStringLiteral("newUserRefusal"));
    VeyTheme::setRole(refusal, VeyRole::Error);
    refusal->hide();
    layout->addWidget(loginId);
    layout->addWidget(password);
    layout->addWidget(nickname);
    layout->addWidget(refusal);

    auto *dialog = new ContentDialog(L10n::tr(QStringLiteral("n045")), content);
    // Cancel answers with an invalid QVariant, which toBool turns into false.
    dialog->addAnswerButton(L10n::tr(QStringLiteral("cancel")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("cancelButton"), QVariant());
    // The create button carries no answer value; the true answer comes only from awaitCreation
    // calling finish(true).
    QPushButton *confirm = dialog->addButton(L10n::tr(QStringLiteral("n077")),
        DialogOverlay::ButtonKind::Primary, QStringLiteral("createButton"));
    // While the server is asked the dialog does not ask twice, and tells nothing of an earlier
    // attempt. 取消 and Escape still close it: the answer, if one comes, then goes unseen, and a
    // user it created shows when the list is loaded again.
    const auto setWaiting = [=](bool waiting) {
        confirm->setEnabled(!waiting);
        if (waiting)
            refusal->hide();
    };
    // The dialog is the context object, so this handler is disconnected when the dialog is
    // destroyed.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
        // A password is sent as typed: blanks can be part of it. Only an all-blank one is refused.
        if (loginId->text().trimmed().isEmpty() || password->text().trimmed().isEmpty())
            return;
        // The login id and the nickname are trimmed. A nickname that trims to empty stays none.
        AdminNewUser user { loginId->text().trimmed(), password->text(), std::nullopt };
        if (const QString name = nickname->text().trimmed(); !name.isEmpty())
            user.nickname = name;
        // Set before the call starts, so the button is already disabled and any old refusal hidden
        // while the request is in flight.
        setWaiting(true);
        // Detached so the click handler returns at once. The dialog is passed as a QPointer so the
        // task can tell whether it has closed.
        startDetached(awaitCreation(dialog, create(std::move(user)), setWaiting, refusal),
            QStringLiteral("AdminDialogs.askNewUser"));
    });
    const std::optional<QVariant> answer = co_await dialog->open(context);
    // No answer, or an answer that is not true, gives false.
    co_return answer && answer->toBool();
}

QCoro::Task<> showUserDetail(QWidget *context, QString name, Json detail)
{
    // A missing or null key gives the fallback; any other value goes through adminValueText.
    const auto text = [&detail](const char *key, const QString &fallback) {
        const auto found = detail.find(key);
        if (found == detail.end() || found->is_null())
            return fallback;
        return adminValueText(*found);
    };
    const auto disabled = detail.find("is_disabled");
    // Only a JSON boolean true counts as disabled. A missing key, or a string such as "true",
    // shows 否.
    const bool isDisabled
        = disabled != detail.end() && disabled->is_boolean() && disabled->get<bool>();
    const QList<std::pair<QString, QString>> rows {
        { QStringLiteral("ID"), text("id", QString()) },
        { QStringLiteral("登录名"), text("login_id", QString()) },
        { QStringLiteral("昵称"), text("nickname", QStringLiteral("-")) },
        { QStringLiteral("角色"), text("role", QStringLiteral("user")) },
        { QStringLiteral("是否禁用"), isDisabled ? QStringLiteral("是") : QStringLiteral("否") },
        { QStringLiteral("创建时间"), text("created_at", QStringLiteral("-")) },
    };

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    // The label column gets a minimum width so the values line up, and column 1 takes all the
    // spare width.
    grid->setColumnMinimumWidth(0, int(AdminLook::kDetailLabelWidth));
    grid->setColumnStretch(1, 1);
    int line = 0;
    for (const auto &[label, value] : rows) {
        QLabel *name = plainLabel(label + QLatin1Char(':'));
        VeyTheme::setRole(name, VeyRole::Secondary);
        // Object names follow row order, so for example the login id's label is detail_1 and the
        // creation time's is detail_5.
        QLabel *shown = plainLabel(value, QStringLiteral("detail_%1").arg(line));
        // Values can be selected so that, for example, an id can be copied.
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // AlignTop keeps the label level with the first line when the value wraps.
        grid->addWidget(name, line, 0, Qt::AlignTop);
        grid->addWidget(shown, line, 1);
        ++line;
    }
    scroll->setWidget(inner);

    auto *dialog = new ContentDialog(QStringLiteral("用户详情: ") + name, scroll);
    dialog->setObjectName(QStringLiteral("userDetailDialog"));
    dialog->addAnswerButton(L10n::tr(QStringLiteral("close")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("closeButton"), QVariant());
    co_await dialog->open(context);
}

QCoro::Task<std::optional<QString>> askResolveAction(QWidget *context, Json report)
{
    const QString id = adminText(report, "id");
    // Each fact goes on its own line; a missing message id, reporter or reason shows as -.
    const QString facts = QStringLiteral("举报ID: ") + id + QLatin1Char('\n')
        + QStringLiteral("被举报消息: ") + adminText(report, "message_id", QStringLiteral("-"))
        + QLatin1Char('\n') + QStringLiteral("举报人: ")
        + adminText(report, "reporter_id", QStringLiteral("-")) + QLatin1Char('\n')
        + QStringLiteral("原因: ") + adminText(report, "reason", QStringLiteral("-"));
    auto *dialog = new ContentDialog(
        L10n::tr(QStringLiteral("n050")), plainLabel(facts, QStringLiteral("resolveFacts")));
    dialog->setObjectName(QStringLiteral("resolveDialog"));
    // The answer values dismiss, delete_message and ban_user come back as the chosen action's
    // string.
    dialog->addAnswerButton(L10n::tr(QStringLiteral("n054")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("dismissButton"), QStringLiteral("dismiss"));
    QPushButton *deleteMessage
        = dialog->addAnswerButton(L10n::tr(QStringLiteral("n052")), DialogOverlay::ButtonKind::Text,
            QStringLiteral("deleteMessageButton"), QStringLiteral("delete_message"));
    // Delete-message is a text button coloured amber from the current theme palette, and follow
    // sets the colour again when the look changes.
    LookFollower::follow(deleteMessage, [deleteMessage] {
        deleteMessage->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }")
                .arg(AdminLook::amber(VeyTheme::of(deleteMessage)->palette).name()));
    });
    dialog->addAnswerButton(L10n::tr(QStringLiteral("n053")), DialogOverlay::ButtonKind::Danger,
        QStringLiteral("banUserButton"), QStringLiteral("ban_user"));
    const std::optional<QVariant> answer = co_await dialog->open(context);
    // Any answer with a value, dismiss included, comes back as its string; none is returned only
    // when there is no answer or an invalid one.
    if (!answer || !answer->isValid())
        co_return std::nullopt;
    co_return answer->toString();
}

QCoro::Task<> showArchiveResult(QWidget *context, Json result)
{
    auto *rows = new AdminResultCard(QString());
    rows->setRows(adminArchiveRows(result, false));
    rows->setErrors(adminTextList(adminMap(result).value("errors", Json())));
    // Scrolled so that a long list of error entries stays inside the dialog.
    auto *dialog = new ContentDialog(QStringLiteral("归档完成"), scrolled(rows));
    dialog->setObjectName(QStringLiteral("archiveResultDialog"));
    dialog->addAnswerButton(QStringLiteral("知道了"), DialogOverlay::ButtonKind::Primary,
        QStringLiteral("closeButton"), QVariant());
    co_await dialog->open(context);
}

QCoro::Task<> showFailure(QWidget *context, QString text)
{
    auto *dialog = new ContentDialog(
        QStringLiteral("操作失败"), scrolled(plainLabel(text, QStringLiteral("failureText"))));
    dialog->setObjectName(QStringLiteral("failureDialog"));
    dialog->addAnswerButton(QStringLiteral("知道了"), DialogOverlay::ButtonKind::Primary,
        QStringLiteral("closeButton"), QVariant());
    co_await dialog->open(context);
}

} // namespace AdminDialogs

} // namespace veyra
