#include "screens/chat/actions/report_dialog.h"

#include "l10n.h"
#include "widgets/content_dialog.h"

#include <QLineEdit>
#include <QPushButton>

namespace veyra {

QCoro::Task<std::optional<QString>> askReportReason(QWidget *context)
{
    auto *reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("reportReason"));
    reason->setPlaceholderText(QStringLiteral("举报原因 (选填)"));
    auto *dialog = new ContentDialog(L10n::tr(QStringLiteral("report_msg")), reason);
    dialog->setObjectName(QStringLiteral("reportDialog"));
    dialog->addAnswerButton(L10n::tr(QStringLiteral("cancel")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("reportCancel"), {});
    QPushButton *report = dialog->addButton(L10n::tr(QStringLiteral("report")),
        DialogOverlay::ButtonKind::Danger, QStringLiteral("reportConfirm"));
    QObject::connect(report, &QPushButton::clicked, dialog,
        [dialog, reason] { dialog->finish(reason->text().trimmed()); });
    QObject::connect(reason, &QLineEdit::returnPressed, report, &QPushButton::click);
    const std::optional<QVariant> answer = co_await dialog->open(context);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toString();
}

} // namespace veyra
