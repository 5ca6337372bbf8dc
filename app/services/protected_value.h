#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veyra {

class DataProtector;
class PreferenceStore;

// The older, merely encoded form of stored values: standard base64 with padding of UTF-8 text.
// None for anything else, so a damaged value is never mistaken for a secret.
std::optional<QString> decodeBase64Text(const QString &text);
QString encodeBase64Text(const QString &text);

// The secret kept under `key`: the protected form unsealed, or the older base64 form decoded and
// then stored again protected, so it is read in that form only once. None when the key is absent
// or its value can be neither unsealed nor decoded; the stored value then stays as it is. Without
// protection an older value is answered but left as it was: it is never written again unsealed.
QCoro::Task<std::optional<QString>> readProtectedValue(
    DataProtector &protector, PreferenceStore &store, QString key);

} // namespace veyra
