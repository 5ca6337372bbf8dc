#pragma once

#include <chrono>

namespace veyra::test {

// How long a test waits for a condition before it calls it failed. Only a hang should reach it:
// a sanitizer build on a busy two-core machine runs many times slower than a quiet one, and how
// fast the machine is decides no verdict.
inline constexpr std::chrono::seconds kWaitLimit { 30 };
inline constexpr int kWaitLimitMs = int(std::chrono::milliseconds(kWaitLimit).count());

} // namespace veyra::test
