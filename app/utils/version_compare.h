#pragma once

#include <QString>

namespace veyra {

// 1 when `a` is the newer dotted version, -1 when `b` is, 0 when equal. A part that is not a
// whole number (a pre-release suffix included) counts 0; missing parts count 0.
int compareVersions(const QString &a, const QString &b);

} // namespace veyra
