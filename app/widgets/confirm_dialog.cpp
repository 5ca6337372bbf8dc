/*
 * Builds the two-button confirm dialog and a coroutine that opens one and reads its answer as a
 * bool. Cancel finishes with false and confirm with true. When the dialog closes without an
 * answer, ask yields none.
 */
#include "widgets/confirm_dialog.h"

#include "l10n.h"
#include "theme/text_label.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

ConfirmDialog::ConfirmDialog(const ConfirmOptions &options, QWidget *parent)
    : DialogOverlay(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setTitle(options.title);
    if (!options.text.isEmpty()) {
        auto *text = new VeyTextLabel(options.text);
        text->setObjectName(QStringLiteral("dialogText"));
        body()->addWidget(text);
    }
    // An empty cancelText or confirmText falls back to the translated table entry, and destructive
    // gives confirm the Danger kind.
    QPushButton *cancel = addButton(
        options.cancelText.isEmpty() ? L10n::tr(QStringLiteral("cancel")) : options.cancelText,
        ButtonKind::Text, QStringLiteral("cancelButton"));
    QPushButton *confirm = addButton(
        options.confirmText.isEmpty() ? L10n::tr(QStringLiteral("confirm")) : options.confirmText,
        options.destructive ? ButtonKind::Danger : ButtonKind::Primary,
        QStringLiteral("confirmButton"));
    // Kept so that initialFocus puts the keyboard on confirm.
    m_confirm = confirm;
    connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm, &QPushButton::clicked, this, [this] { finish(true); });
}

QCoro::Task<std::optional<bool>> ConfirmDialog::ask(QWidget *context, ConfirmOptions options)
{
    auto *dialog = new ConfirmDialog(options);
    const std::optional<QVariant> answer = co_await dialog->open(context);
    if (!answer)
        co_return std::nullopt;
    // The variant holds the bool that a button passed to finish.
    co_return std::optional<bool>(answer->toBool());
}

} // namespace veyra
