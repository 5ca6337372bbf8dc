#pragma once

#include "devserver/store_bounds.h"

#include <QDateTime>

#include <deque>

namespace veyra::devserver {

// How many accounts sign up by themselves within an hour. Every bound that keeps one account from
// taking what the others share (messages, files) is reached by so many accounts together: this
// makes each of them cost an hour per kMaxSignUpsPerHour accounts. The server listens on the
// loopback address only, so every sign-up comes from that one address and the bound holds them
// all; an operator still adds accounts at will.
class SignUpGate
{
public:
    // Whether a sign-up at `now` is within the bound; it counts when it is.
    bool admit(const QDateTime &now);
    // Tests that make many accounts raise the bound.
    void setMaxPerHour(qsizetype count) { m_maxPerHour = count; }

private:
    std::deque<QDateTime> m_recent; // the sign-ups of the last hour, oldest first
    qsizetype m_maxPerHour = kMaxSignUpsPerHour;
};

} // namespace veyra::devserver
