/*
 * Reads the read-list answer into receipts and shows them as a bottom sheet. Each reader gets one
 * row in the answer's order, with a name, the read time as received, and a letter avatar. The
 * sheet offers no choice to return, so showReadListSheet only waits for it to close.
 */
#include "screens/chat/actions/read_list_sheet.h"

#include "l10n.h"
#include "theme/theme.h"
#include "widgets/bottom_sheet.h"
#include "widgets/list/row_painting.h"

#include <QLabel>

namespace veyra {

QString ReadReceipt::displayName() const
{
    if (nickname)
        return *nickname;
    if (loginId)
        return *loginId;
    return L10n::tr(QStringLiteral("unknown"));
}

QString ReadReceipt::letterSource() const
{
    if (nickname)
        return *nickname;
    // Unlike displayName there is no localized fallback, so a reader with neither field gives the
    // avatar an empty source.
    return loginId.value_or(QString());
}

std::optional<QList<ReadReceipt>> ReadReceipt::listFromJson(const Json &data)
{
    if (!data.is_array())
        return std::nullopt;
    QList<ReadReceipt> receipts;
    for (const Json &item : data) {
        // One item that is not an object rejects the whole list rather than being skipped.
        if (!item.is_object())
            return std::nullopt;
        ReadReceipt receipt;
        receipt.nickname = json::lenientString(item, "nickname");
        receipt.loginId = json::lenientString(item, "login_id");
        receipt.readAt = json::lenientString(item, "read_at");
        receipts.append(receipt);
    }
    return receipts;
}

QCoro::Task<> showReadListSheet(QWidget *context, QList<ReadReceipt> receipts)
{
    SheetOptions options;
    options.title = QStringLiteral("已读用户");
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        const ReadReceipt &receipt = receipts[i];
        SheetRow row;
        row.title = receipt.displayName();
        row.subtitle = receipt.readAt.value_or(QString());
        row.icon = RowPainting::letterAvatarIcon(receipt.letterSource(), context);
        // Rows are named by position (reader0, reader1 and so on), since receipts carry no id.
        row.objectName = QStringLiteral("reader%1").arg(i);
        options.rows.append(row);
    }
    if (receipts.isEmpty()) {
        auto *none = new QLabel(L10n::tr(QStringLiteral("no_read")));
        none->setObjectName(QStringLiteral("noReaders"));
        none->setAlignment(Qt::AlignCenter);
        VeyTheme::setRole(none, VeyRole::Secondary);
        options.content = none;
    }
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("readListSheet"));
    // The sheet's answer is ignored; only its closing matters.
    co_await sheet->open(context);
}

} // namespace veyra
