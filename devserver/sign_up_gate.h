#pragma once

#include "devserver/store_bounds.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>

#include <vector>

namespace veyra::devserver {

// How many accounts sign up by themselves from one address within an hour. Every bound that keeps
// one account from taking what the others share (messages, files) is reached by so many accounts
// together: this makes each of them cost an hour per kMaxSignUpsPerHour accounts from any one
// address, while the sign-ups of one address never hold up another's. An operator still adds
// accounts at will.
//
// The table of addresses is bounded too: an address is forgotten once its sign-ups have all left
// the hour, and at most kMaxSignUpAddresses are kept. While that many each signed up within the
// hour, the addresses outside the table share one hour's bound. Forgetting a kept address to make
// room would instead let one more address than the table holds, taken in turn, sign up without
// any bound; refusing every address outside it would let a full table stop everyone else. So the
// whole server takes at most kMaxSignUpAddresses + 1 addresses' worth of sign-ups an hour, and an
// address in the table keeps its own bound however many others arrive.
class SignUpGate
{
public:
    // Whether a sign-up from `address` at `now` is within the bound; it counts when it is.
    bool admit(const QHostAddress &address, const QDateTime &now);
    // Tests that make many accounts raise the bound.
    void setMaxPerHour(qsizetype count) { m_maxPerHour = count; }
    qsizetype addressesKept() const { return m_byAddress.size(); }

private:
    using Recent = std::vector<QDateTime>; // the sign-ups of the last hour, oldest first

    bool admitInto(Recent &recent, const QDateTime &hourAgo, const QDateTime &now) const;

    QHash<QHostAddress, Recent> m_byAddress;
    Recent m_outside; // of the addresses outside a full table
    qsizetype m_maxPerHour = kMaxSignUpsPerHour;
};

} // namespace veyra::devserver
