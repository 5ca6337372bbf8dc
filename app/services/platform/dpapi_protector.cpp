/*
 * Adapts the injected Windows protect and unprotect calls to the DataProtector interface, turning
 * sealed bytes into prefixed base64 text and back. Sealing throws on failure, while opening
 * answers none instead.
 */
#include "services/platform/dpapi_protector.h"

namespace veyra {

const QString DpapiProtector::kPrefix = QStringLiteral("dpapi1:");

DpapiProtector::DpapiProtector(win32::DpapiCalls calls)
    : m_calls(calls)
{ }

QCoro::Task<QString> DpapiProtector::protect(QByteArray plain)
{
    // A missing protect call is handled like a refusal, so it throws too.
    const auto blob = m_calls.protect ? m_calls.protect(plain.toStdString()) : std::nullopt;
    if (!blob)
        throw ProtectionError("Windows data protection refused to seal the value");
    co_return kPrefix
        + QString::fromLatin1(QByteArray(blob->data(), qsizetype(blob->size())).toBase64());
}

QCoro::Task<std::optional<QByteArray>> DpapiProtector::unprotect(QString text)
{
    if (!isProtectedForm(text) || !m_calls.unprotect)
        co_return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        text.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Strict decoding and the empty check mean that a bare "dpapi1:" or a damaged base64 tail
    // answers none without calling Windows.
    if (!decoded || decoded.decoded.isEmpty())
        co_return std::nullopt;
    const auto plain = m_calls.unprotect(decoded.decoded.toStdString());
    if (!plain)
        co_return std::nullopt;
    co_return QByteArray(plain->data(), qsizetype(plain->size()));
}

bool DpapiProtector::isProtectedForm(const QString &text) const
{
    return text.startsWith(kPrefix);
}

} // namespace veyra
