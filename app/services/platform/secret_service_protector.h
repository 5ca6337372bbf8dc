#pragma once

#include "engine/lazy_library.h"
#include "services/platform/data_protection.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace veyra {

// Values are sealed with AES-256-GCM under a random 256-bit key that lives in the user's Secret
// Service (the desktop keyring). The text form "vsealed1:" + base64(nonce | ciphertext | tag)
// cannot be mistaken for plain base64, which has no ":".
class SecretServiceProtector final : public DataProtector
{
public:
    static const QString kPrefix;

    // The keyring client's library beside the program: data/secret_service.so.
    static QString defaultLibraryPath();

    explicit SecretServiceProtector(const QString &libraryPath = defaultLibraryPath());

    QCoro::Task<QString> protect(QByteArray plain) override;
    QCoro::Task<std::optional<QByteArray>> unprotect(QString text) override;
    bool isProtectedForm(const QString &text) const override;

    struct KeyResult
    {
        QByteArray key;
        QString error;
    };

private:
    // The key is looked up (or created) once, on a worker thread: loading the keyring client and
    // the D-Bus round trips may take a while. Concurrent first uses share the one lookup, so two
    // keys are never created.
    QCoro::Task<QByteArray> masterKey();

    // Shared with the lookup on the worker thread, which may outlive this protector.
    std::shared_ptr<engine::LazyLibrary> m_library;
    std::optional<QByteArray> m_key;
    std::optional<QFuture<KeyResult>> m_pending;
};

// AES-256-GCM, exposed for the protector and its tests. seal() answers nonce | ciphertext | tag;
// open() answers none for a wrong key or any tampering.
QByteArray sealWithKey(const QByteArray &key, const QByteArray &plain);
std::optional<QByteArray> openWithKey(const QByteArray &key, const QByteArray &sealed);

} // namespace veyra
