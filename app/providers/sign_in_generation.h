#pragma once

#include <QtGlobal>

namespace veyra {

// Counts the sign-ins of the store: raised when one starts and when one ends. Every load and sync
// of the store's parts carries the value it started under and drops its answer when the value
// moved on, so an answer of an earlier sign-in lands nowhere.
class SignInGeneration
{
public:
    quint64 current() const { return m_value; }
    bool isCurrent(quint64 started) const { return started == m_value; }
    void advance() { ++m_value; }

private:
    quint64 m_value = 0;
};

} // namespace veyra
