/*
 * Shows the report dialog with a multi-line reason field and turns the user's answer into an
 * optional reason. Cancel is an answer button that gives no value. The report button finishes the
 * dialog itself with the trimmed text, so reporting with an empty field answers an empty string
 * rather than none.
 */
#include "screens/chat/actions/report_dialog.h"

#include "l10n.h"
#include "widgets/content_dialog.h"
#include "widgets/look_follower.h"
#include "widgets/multi_line_field.h"

#include <QPushButton>

namespace veyra {

namespace {

// The reason's field shows this many lines and scrolls beyond them.
constexpr int kReasonLines = 3;

} // namespace

QCoro::Task<std::optional<QString>> askReportReason(QWidget *context, QString written)
{
    // The server takes a reason of a written text's bound; the field holds as much.
    auto *reason = new VeyPlainTextEdit;
    reason->setText(written);
    // The cursor moves to the end, so a refilled reason is continued rather than typed over.
    reason->moveCursor(QTextCursor::End);
    reason->setObjectName(QStringLiteral("reportReason"));
    reason->setPlaceholderText(QStringLiteral("举报原因 (选填)"));
    // Tab moves focus instead of inserting a tab into the reason.
    reason->setTabChangesFocus(true);
    LookFollower::follow(
        reason, [reason] { reason->setFixedHeight(plainFieldHeight(reason, kReasonLines)); });
    auto *dialog = new ContentDialog(L10n::tr(QStringLiteral("report_msg")), reason);
    dialog->setObjectName(QStringLiteral("reportDialog"));
    dialog->addAnswerButton(L10n::tr(QStringLiteral("cancel")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("reportCancel"), {});
    QPushButton *report = dialog->addButton(L10n::tr(QStringLiteral("report")),
        DialogOverlay::ButtonKind::Danger, QStringLiteral("reportConfirm"));
    QObject::connect(report, &QPushButton::clicked, dialog,
        [dialog, reason] { dialog->finish(reason->text().trimmed()); });
    const std::optional<QVariant> answer = co_await dialog->open(context);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toString();
}

} // namespace veyra
