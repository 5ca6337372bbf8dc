// The Secret Service library (data/secret_service.so): the keyring client and what it brings
// along, loaded by the protector on first use.

#include "services/platform/secret_service_library.h"

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#include <openssl/rand.h>
#include <type_traits>

namespace {

// One attribute, purpose, identifies the key item; the entry with a null name ends the attribute
// list.
const SecretSchema *keySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "com.veyra.DataProtection";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = { "purpose", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { nullptr, SecretSchemaAttributeType(0) };
        return s;
    }();
    return &schema;
}

bool fail(QString *error, const QString &text)
{
    *error = text;
    return false;
}

// Takes ownership of cause: its message is copied before the GError is freed.
bool failWith(QString *error, GError *cause)
{
    const QString text = QString::fromUtf8(cause->message);
    g_error_free(cause);
    return fail(error, text);
}

} // namespace

extern "C" Q_DECL_EXPORT bool veyraFetchOrCreateKey(QByteArray *key, QString *error)
{
    // Checks at compile time that this export matches the pointer type the protector resolves it
    // as.
    static_assert(
        std::is_same_v<decltype(&veyraFetchOrCreateKey), veyra::FetchOrCreateKeyFunction>);
    using veyra::kDataProtectionKeySize;
    GError *cause = nullptr;
    gchar *stored = secret_password_lookup_sync(
        keySchema(), nullptr, &cause, "purpose", "master-key", nullptr);
    if (cause)
        return failWith(error, cause);
    // A stored key is base64 text. Decoding here is lenient, so the size check is what rejects a
    // damaged item.
    if (stored) {
        *key = QByteArray::fromBase64(QByteArray(stored));
        secret_password_free(stored);
        if (key->size() != kDataProtectionKeySize)
            return fail(error, QStringLiteral("the keyring holds a damaged data protection key"));
        return true;
    }

    // Nothing is stored yet, so 32 random bytes are made and stored base64-encoded in the default
    // collection. They are answered only once the keyring has accepted them.
    QByteArray fresh(kDataProtectionKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(fresh.data()), kDataProtectionKeySize) != 1)
        return fail(error, QStringLiteral("no secure random source"));
    const QByteArray encoded = fresh.toBase64();
    const gboolean storedOk = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT,
        "Veyra data protection key", encoded.constData(), nullptr, &cause, "purpose", "master-key",
        nullptr);
    // An error reported through cause is checked before the boolean result, so its message is the
    // one reported.
    if (cause)
        return failWith(error, cause);
    if (!storedOk)
        return fail(error, QStringLiteral("the keyring refused the data protection key"));
    *key = fresh;
    return true;
}
