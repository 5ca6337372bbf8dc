/*
 * Keeps each address's sign-up times of the last hour. admit picks that address's list, or the
 * shared m_outside list once a full table cannot be swept. admitInto then drops times older than
 * an hour before comparing the count with m_maxPerHour.
 */
#include "devserver/sign_up_gate.h"

#include <algorithm>

namespace veyra::devserver {

bool SignUpGate::admit(const QHostAddress &address, const QDateTime &now)
{
    const QDateTime hourAgo = now.addSecs(-3600);
    if (!m_byAddress.contains(address) && m_byAddress.size() >= kMaxSignUpAddresses) {
        m_byAddress.removeIf([&hourAgo](const QHash<QHostAddress, Recent>::iterator &entry) {
            return entry->empty() || entry->back() <= hourAgo;
        });
        if (m_byAddress.size() >= kMaxSignUpAddresses)
            return admitInto(m_outside, hourAgo, now);
    }
    return admitInto(m_byAddress[address], hourAgo, now);
}

bool SignUpGate::admitInto(Recent &recent, const QDateTime &hourAgo, const QDateTime &now) const
{
    std::erase_if(recent, [&hourAgo](const QDateTime &at) { return at <= hourAgo; });
    if (qsizetype(recent.size()) >= m_maxPerHour)
        return false;
    recent.push_back(now);
    return true;
}

} // namespace veyra::devserver
