/*
 * Reads secrets from the preference store, unsealing the protected form and migrating values still
 * stored in the older base64 form. decodeBase64Text accepts only canonical padded base64 of valid
 * UTF-8.
 */
#include "services/protected_value.h"

#include "services/platform/data_protection.h"
#include "utils/json.h"
#include "utils/preference_store.h"

#include <QStringDecoder>

namespace veyra {

std::optional<QString> decodeBase64Text(const QString &text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const auto bytes
        = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding must give back the same text, which rejects non-canonical padding: "aGl="
    // decodes to "hi", but "hi" encodes as "aGk=".
    if (!bytes || bytes.decoded.toBase64() != text.toLatin1())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes.decoded);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString encodeBase64Text(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QCoro::Task<std::optional<QString>> readProtectedValue(
    DataProtector &protector, PreferenceStore &store, QString key)
{
    const std::optional<QString> stored = store.getString(key);
    if (!stored)
        co_return std::nullopt;
    if (protector.isProtectedForm(*stored)) {
        const auto plain = co_await protector.unprotect(*stored);
        if (!plain)
            co_return std::nullopt;
        co_return QString::fromUtf8(*plain);
    }
    // Not protected, so the older form is tried; anything else answers none and is left in place.
    const std::optional<QString> older = decodeBase64Text(*stored);
    if (!older)
        co_return std::nullopt;
    // A sealing failure is swallowed, so the decoded secret is still answered and the store stays
    // unchanged.
    try {
        const QString sealed = co_await protector.protect(older->toUtf8());
        // Only replace the value that was read; a newer one written meanwhile stays. A failed
        // write leaves the older value to be migrated at the next read.
        if (store.getString(key) == stored)
            (void)store.apply({ { key, json::fromQString(sealed) } });
    } catch (const ProtectionError &) { }
    co_return older;
}

} // namespace veyra
