#pragma once

#include "brightness.h"

#include <QMetaType>
#include <QString>

#include <optional>

// Test data columns of these types appear in many suites; a folder's suites share one unit in the
// test build, where a second declaration would be a redefinition.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(veyra::Brightness)
