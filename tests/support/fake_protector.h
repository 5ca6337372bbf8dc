/*
 * Protects by reversing the bytes and base64-encoding them behind "fake1:", and unprotects the
 * same way backwards. It counts protect calls so tests can see how often protection was asked for.
 */
#pragma once

#include "services/platform/data_protection.h"

namespace veyra::test {

// A reversible stand-in for the per-user protection: "fake1:" + base64 of the reversed bytes.
// Switch `available` off to see callers fail closed.
class FakeProtector final : public DataProtector
{
public:
    bool available = true;
    int protectCalls = 0;

    QCoro::Task<QString> protect(QByteArray plain) override
    {
        // Counted before the availability check, so failed attempts count too.
        ++protectCalls;
        if (!available)
            throw ProtectionError("protection is not available");
        std::reverse(plain.begin(), plain.end());
        co_return QStringLiteral("fake1:") + QString::fromLatin1(plain.toBase64());
    }

    QCoro::Task<std::optional<QByteArray>> unprotect(QString text) override
    {
        // While unavailable, unprotect answers nullopt where protect throws.
        if (!available || !isProtectedForm(text))
            co_return std::nullopt;
        // mid(6) skips the six characters of "fake1:"; bad base64 aborts and yields nullopt rather
        // than partial bytes.
        const auto bytes = QByteArray::fromBase64Encoding(
            text.mid(6).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            co_return std::nullopt;
        QByteArray plain = bytes.decoded;
        std::reverse(plain.begin(), plain.end());
        co_return plain;
    }

    bool isProtectedForm(const QString &text) const override
    {
        return text.startsWith(QLatin1String("fake1:"));
    }
};

} // namespace veyra::test
