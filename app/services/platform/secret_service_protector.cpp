/*
 * Seals values with AES-256-GCM under a per-user key kept in the desktop keyring, which is reached
 * through a separately loaded library. The first protect or unprotect call resolves the library's
 * key function and runs it on a worker thread. The answer is cached in the protector, and calls
 * made while the lookup runs await the same future. protect then seals with a fresh random nonce
 * and answers the prefix plus base64. unprotect checks the prefix, the key and the base64 before
 * openWithKey verifies the tag.
 */
#include "services/platform/secret_service_protector.h"

#include "services/platform/secret_service_library.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace veyra {

namespace {

constexpr int kKeySize = kDataProtectionKeySize;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Runs on a worker thread. A symbol that cannot be resolved answers the library's error. A failed
// fetch answers its error with an empty key, which masterKey reads as failure.
SecretServiceProtector::KeyResult fetchOrCreateKey(std::shared_ptr<engine::LazyLibrary> library)
{
    const auto fetch = library->resolveAs<FetchOrCreateKeyFunction>(kFetchOrCreateKeySymbol);
    if (!fetch)
        return { {}, library->errorString() };
    SecretServiceProtector::KeyResult result;
    if (!fetch(&result.key, &result.error))
        result.key.clear();
    return result;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

const QString SecretServiceProtector::kPrefix = QStringLiteral("vsealed1:");

QString SecretServiceProtector::defaultLibraryPath()
{
    return engine::LazyLibrary::inDataFolder(QStringLiteral("secret_service.so"));
}

SecretServiceProtector::SecretServiceProtector(const QString &libraryPath)
    : m_library(std::make_shared<engine::LazyLibrary>(libraryPath))
{ }

QByteArray sealWithKey(const QByteArray &key, const QByteArray &plain)
{
    // The layout is nonce | ciphertext | tag and GCM adds no padding, so a 5-byte plain gives 12 +
    // 5 + 16 = 33 bytes, with the ciphertext at offset 12 and the tag at 17.
    QByteArray out(kNonceSize + plain.size() + kTagSize, '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return {};
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    auto *cipher = nonce + kNonceSize;
    // Any failing step answers an empty array, which protect treats as failure.
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
               reinterpret_cast<const unsigned char *>(key.constData()), nonce)
            != 1
        || EVP_EncryptUpdate(context.get(), cipher, &length,
               reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(context.get(), cipher + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size())
            != 1)
        return {};
    return out;
}

std::optional<QByteArray> openWithKey(const QByteArray &key, const QByteArray &sealed)
{
    // Anything shorter than nonce plus tag (28 bytes) cannot be a sealed value; an empty plain
    // seals to exactly 28.
    if (key.size() != kKeySize || sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const auto *cipher = nonce + kNonceSize;
    const int cipherSize = int(sealed.size()) - kNonceSize - kTagSize;
    QByteArray plain(cipherSize, '\0');
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    // The expected tag is set before the final step, which fails on a wrong key or any changed
    // byte, so no plain text is answered unverified.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
               reinterpret_cast<const unsigned char *>(key.constData()), nonce)
            != 1
        || EVP_DecryptUpdate(context.get(), out, &length, cipher, cipherSize) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
               const_cast<unsigned char *>(cipher + cipherSize))
            != 1
        || EVP_DecryptFinal_ex(context.get(), out + length, &length) != 1)
        return std::nullopt;
    return plain;
}

QCoro::Task<QByteArray> SecretServiceProtector::masterKey()
{
    // A copy: QCoro moves from an lvalue handed to co_return, which would empty the cache.
    if (m_key)
        co_return QByteArray(*m_key);
    if (!m_pending)
        m_pending = QtConcurrent::run(&fetchOrCreateKey, m_library);
    const KeyResult result = co_await *m_pending;
    // Cleared before the result is checked, so after a failure the next call starts a fresh lookup
    // instead of reusing the failed one.
    m_pending.reset();
    if (result.key.isEmpty())
        throw ProtectionError(QStringLiteral("per-user data protection is not available: %1")
                                  .arg(result.error)
                                  .toStdString());
    m_key = result.key;
    co_return result.key;
}

QCoro::Task<QString> SecretServiceProtector::protect(QByteArray plain)
{
    const QByteArray key = co_await masterKey();
    const QByteArray sealed = sealWithKey(key, plain);
    if (sealed.isEmpty())
        throw ProtectionError("sealing failed");
    co_return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QCoro::Task<std::optional<QByteArray>> SecretServiceProtector::unprotect(QString text)
{
    if (!isProtectedForm(text))
        co_return std::nullopt;
    QByteArray key;
    try {
        // A key that cannot be had makes the value unreadable rather than an error. protect, by
        // contrast, lets the exception through.
        key = co_await masterKey();
    } catch (const ProtectionError &) {
        co_return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        text.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return std::nullopt;
    co_return openWithKey(key, decoded.decoded);
}

bool SecretServiceProtector::isProtectedForm(const QString &text) const
{
    return text.startsWith(kPrefix);
}

} // namespace veyra
