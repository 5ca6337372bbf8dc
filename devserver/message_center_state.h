#pragma once

#include "devserver/exchange.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace veyra::devserver {

// The marks ("read", "handled", "inprogress") an account set on bot messages in the message
// center, shared by all its devices, and whether receipts are shown there.
class MessageCenterBook
{
public:
    using Mark = QPair<QString, QString>; // message id, state

    // The seed's "message_center": objects with "user_id", optionally "states" (objects with
    // "message_id" and "state") and "receipts_in_center". Throws std::runtime_error on a
    // malformed entry.
    void loadSeed(const Json &seed);

    static bool isState(const QString &state);
    // In the order they were first set. An account keeps its latest kMaxMarksPerAccount marks.
    QList<Mark> marksOf(const QString &userId) const;
    void set(const QString &userId, const Mark &mark, bool active);
    bool receiptsInCenter(const QString &userId) const;
    void setReceiptsInCenter(const QString &userId, bool enabled);

private:
    struct Account
    {
        QList<Mark> marks;
        bool receiptsInCenter = true;
    };
    QHash<QString, Account> m_accounts;
};

} // namespace veyra::devserver
