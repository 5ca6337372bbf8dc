/*
 * Builds the overlay that asks which group to join: a field capped at ServerBounds::kId, a text
 * button that picks the code scanner, and cancel and join buttons. Join and the Return key both
 * finish with the field's trimmed text, the scanner button finishes with kScanMarker, and cancel
 * dismisses with no answer. ask opens a fresh dialog, waits on open, and turns whatever came back
 * into a string for the caller.
 */
#include "screens/groups/join_group_dialog.h"

#include "l10n.h"
#include "services/server_bounds.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

const QString JoinGroupDialog::kScanMarker = QStringLiteral("@scan");

JoinGroupDialog::JoinGroupDialog(QWidget *parent)
    : DialogOverlay(parent)
    , m_field(new LineField(ServerBounds::kId))
{
    setObjectName(QStringLiteral("joinGroupDialog"));
    setTitle(L10n::tr(QStringLiteral("join_group")));
    m_field->setObjectName(QStringLiteral("groupNoField"));
    m_field->setPlaceholderText(L10n::tr(QStringLiteral("group_no_placeholder")));
    m_field->setInputMethodHints(Qt::ImhUppercaseOnly);
    body()->addWidget(m_field);

    auto *scan = new QPushButton(L10n::tr(QStringLiteral("scan_group_qr")));
    scan->setObjectName(QStringLiteral("scanGroupButton"));
    VeyTheme::setRole(scan, VeyRole::TextButton);
    body()->addWidget(scan, 0, Qt::AlignLeft);
    LookFollower::follow(
        scan, [scan] { scan->setIcon(kitIcon(KitIcon::Scanner, IconRole::Accent, scan)); });

    QPushButton *cancel = addButton(
        L10n::tr(QStringLiteral("cancel")), ButtonKind::Text, QStringLiteral("cancelButton"));
    QPushButton *join = addButton(
        L10n::tr(QStringLiteral("join_group")), ButtonKind::Primary, QStringLiteral("joinButton"));
    // One closure serves both the join button and the Return key, so the two always hand back the
    // same trimmed text, empty if nothing was typed.
    const auto submit = [this] { finish(m_field->text().trimmed()); };
    // The scanner button sends the fixed marker instead of the field's text, so the caller tells a
    // scan from a typed number only by comparing the answer with kScanMarker.
    connect(scan, &QPushButton::clicked, this, [this] { finish(kScanMarker); });
    connect(cancel, &QPushButton::clicked, this, &JoinGroupDialog::dismiss);
    connect(join, &QPushButton::clicked, this, submit);
    connect(m_field, &QLineEdit::returnPressed, this, submit);
}

QWidget *JoinGroupDialog::initialFocus() const
{
    return m_field;
}

QCoro::Task<std::optional<QString>> JoinGroupDialog::ask(QWidget *context)
{
    auto *dialog = new JoinGroupDialog;
    const std::optional<QVariant> answer = co_await dialog->open(context);
    // No value means the overlay ended without an answer; any value is read back as a string, so
    // the caller never sees the QVariant.
    if (!answer)
        co_return std::nullopt;
    co_return answer->toString();
}

} // namespace veyra
