/*
 * Holds, per account, the marks set on message-center messages and whether receipts show there,
 * filled by loadSeed and changed by set and setReceiptsInCenter. An account the book does not know
 * reads as the defaults of Account: no marks, receipts shown.
 */
#include "devserver/message_center_state.h"

#include "devserver/seed_reading.h"
#include "devserver/store_bounds.h"

namespace veyra::devserver {

void MessageCenterBook::loadSeed(const Json &seed)
{
    constexpr const char *kList = "message_center";
    for (const Json &entry : seed::list(seed, kList)) {
        const QString userId = seed::text(entry, kList, "user_id", true);
        for (const Json &state : seed::list(entry, "states")) {
            const Mark mark { seed::text(state, "states", "message_id", true),
                seed::text(state, "states", "state", true) };
            // Seed states are checked here because set stores whatever text it is given.
            if (!isState(mark.second))
                throw std::runtime_error("seed message-center mark with an unknown state");
            set(userId, mark, true);
        }
        // Goes through operator[], so a user listed twice keeps the marks of both entries and the
        // flag of the last.
        m_accounts[userId].receiptsInCenter = seed::flag(entry, kList, "receipts_in_center", true);
    }
}

bool MessageCenterBook::isState(const QString &state)
{
    return state == QLatin1String("read") || state == QLatin1String("handled")
        || state == QLatin1String("inprogress");
}

QList<MessageCenterBook::Mark> MessageCenterBook::marksOf(const QString &userId) const
{
    return m_accounts.value(userId).marks;
}

void MessageCenterBook::set(const QString &userId, const Mark &mark, bool active)
{
    // A mark is a (message id, state) pair, so one message can carry several states, each its own
    // mark; operator[] creates the account even when a mark is only cleared.
    QList<Mark> &marks = m_accounts[userId].marks;
    if (!active)
        marks.removeAll(mark);
    else if (!marks.contains(mark))
        marks.append(mark);
    // Marks name messages by any id, so only their number bounds them.
    if (marks.size() > kMaxMarksPerAccount)
        marks.removeFirst();
}

bool MessageCenterBook::receiptsInCenter(const QString &userId) const
{
    return m_accounts.value(userId).receiptsInCenter;
}

void MessageCenterBook::setReceiptsInCenter(const QString &userId, bool enabled)
{
    m_accounts[userId].receiptsInCenter = enabled;
}

} // namespace veyra::devserver
