/*
 * Supplies the platform's protector for secrets: on Windows a DPAPI protector defined here,
 * elsewhere SecretServiceProtector, each one static instance returned by system(). The DPAPI
 * protector seals bytes into a prefixed base64 text and unprotects only texts carrying that
 * prefix.
 */
#include "platform/data_protection.h"

#ifdef Q_OS_WIN
#include "platform/dpapi_win.h"
#else
#include "platform/secret_service_protector.h"
#endif

namespace veyra {

#ifdef Q_OS_WIN
namespace {

// DPAPI blobs as "dpapi1:" + base64, so they are never mistaken for plain base64.
class DpapiProtector final : public DataProtector
{
public:
    QCoro::Task<QString> protect(QByteArray plain) override
    {
        // A refusal throws ProtectionError, so protect returns no text unless the value was
        // sealed.
        const auto blob = win32::dpapiProtect(plain.toStdString());
        if (!blob)
            throw ProtectionError("Windows data protection refused to seal the value");
        co_return kPrefix
            + QString::fromLatin1(QByteArray(blob->data(), qsizetype(blob->size())).toBase64());
    }

    QCoro::Task<std::optional<QByteArray>> unprotect(QString text) override
    {
        if (!isProtectedForm(text))
            co_return std::nullopt;
        // Strict decoding: invalid base64 after the prefix yields nothing rather than partial
        // bytes.
        const auto decoded = QByteArray::fromBase64Encoding(
            text.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            co_return std::nullopt;
        const auto plain = win32::dpapiUnprotect(decoded.decoded.toStdString());
        // A failed unseal also yields nothing, so callers see one outcome for every unreadable
        // text.
        if (!plain)
            co_return std::nullopt;
        co_return QByteArray(plain->data(), qsizetype(plain->size()));
    }

    bool isProtectedForm(const QString &text) const override { return text.startsWith(kPrefix); }

private:
    const QString kPrefix = QStringLiteral("dpapi1:");
};

} // namespace
#endif

DataProtector &DataProtector::system()
{
#ifdef Q_OS_WIN
    // A function-local static, built once on the first call, thread-safe since C++11.
    static DpapiProtector protector;
#else
    static SecretServiceProtector protector;
#endif
    return protector;
}

} // namespace veyra
