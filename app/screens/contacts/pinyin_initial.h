#pragma once

#include <QString>

namespace veyra {

// The index letter of a name: "A" to "Z" from the first letter of its first syllable, where a
// Chinese first character is read in pinyin, or "#" for anything else (digits, accented Latin,
// symbols, an empty name). A Chinese character without a reading is reported and gives "#".
//
// The converter behind it is built once per process and used on the UI thread only.
QString pinyinInitialOf(const QString &name);

// Builds the converter off the UI thread, so the first list with Chinese names does not wait
// for it. Harmless to call more than once.
void preparePinyinConverter();

} // namespace veyra
