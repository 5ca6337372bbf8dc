#include "devserver/sign_up_gate.h"

namespace veyra::devserver {

bool SignUpGate::admit(const QDateTime &now)
{
    const QDateTime hourAgo = now.addSecs(-3600);
    while (!m_recent.empty() && m_recent.front() <= hourAgo)
        m_recent.pop_front();
    if (qsizetype(m_recent.size()) >= m_maxPerHour)
        return false;
    m_recent.push_back(now);
    return true;
}

} // namespace veyra::devserver
