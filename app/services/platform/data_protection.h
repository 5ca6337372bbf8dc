#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace veyra {

// Per-user protection is not available (no keyring, no session bus, a refused seal). Callers
// store nothing secret then: never the plain or merely encoded value.
class ProtectionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Seals secrets so that only the same operating-system user can read them back, as text that
// fits a preference value.
class DataProtector
{
public:
    virtual ~DataProtector() = default;

    // Throws ProtectionError when protection is not available.
    virtual QCoro::Task<QString> protect(QByteArray plain) = 0;
    // None when the text is not in this protector's form or does not unseal.
    virtual QCoro::Task<std::optional<QByteArray>> unprotect(QString text) = 0;
    // Whether the text is in this protector's form, without unsealing it.
    virtual bool isProtectedForm(const QString &text) const = 0;

    // DPAPI on Windows; elsewhere a key kept in the Secret Service.
    static DataProtector &system();
};

} // namespace veyra
