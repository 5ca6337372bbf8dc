#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace veyra {

// Readers of the console's loosely typed server data. None of them fails: a value of an
// unexpected type gives an empty result, the fallback or "-".

// Each element as an object (anything else an empty object); empty unless the value is a list.
QList<Json> adminMapList(const Json &value);
// The object, or an empty one.
Json adminMap(const Json &value);
// The value's text form, trimmed; the fallback when it is absent, null or blank.
QString adminText(const Json &value, const QString &fallback = {});
// The member's text form, as adminText; an absent member or a non-object gives the fallback.
QString adminText(const Json &object, const char *key, const QString &fallback = {});
// The file name of a media address: after the last "/", before any "?"; the whole address when
// that leaves nothing.
QString adminMediaName(const QString &url);
// "1023 B", "1.3 KB", "5120.0 MB"; "-" for anything that is not a positive whole size.
QString adminFileSize(const Json &value);

// The member's text form as the console shows it (adminValueText), "0" when it is absent or null:
// the counts of a result the server left out.
QString adminCountText(const Json &object, const char *key);
// The text form of each element of a list (adminValueText); none unless the value is a list.
QStringList adminTextList(const Json &value);
// What an archive of media did, as label and value, in the order shown: the four counts, and
// the retention rule when asked for.
QList<std::pair<QString, QString>> adminArchiveRows(const Json &result, bool withRetention);

// A configuration value as the console shows it: texts unquoted, numbers and booleans as
// written, null as "null", objects as {a: 1, b: x} and lists as [x, y].
QString adminValueText(const Json &value);
// The same, with the values under keys that name a secret hidden.
QString adminConfigText(const QString &key, const Json &value);
// Whether a configuration key names a password, secret, token or key.
bool adminKeyIsSecret(const QString &key);

} // namespace veyra
