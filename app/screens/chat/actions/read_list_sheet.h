#pragma once

#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// One reader of a message, as the read list answers it.
struct ReadReceipt
{
    std::optional<QString> nickname;
    std::optional<QString> loginId;
    std::optional<QString> readAt; // shown as received

    // The nickname, else the login id, else "未知".
    QString displayName() const;
    // What the avatar's letter is taken from: the nickname, else the login id; empty for none.
    QString letterSource() const;

    // None unless the answer is a list of objects; a field of another type counts as absent.
    static std::optional<QList<ReadReceipt>> listFromJson(const Json &data);
};

// The sheet of who read a message, in the answer's order; "暂无已读记录" for an empty list.
// Completes when the sheet closes.
QCoro::Task<> showReadListSheet(QWidget *context, QList<ReadReceipt> receipts);

} // namespace veyra
