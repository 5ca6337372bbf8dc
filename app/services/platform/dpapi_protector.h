#pragma once

#include "services/platform/data_protection.h"
#include "services/platform/dpapi_calls.h"

namespace veyra {

// Windows data protection. Blobs are kept as "dpapi1:" + base64, so they are never mistaken for
// plain base64, which has no ":".
class DpapiProtector final : public DataProtector
{
public:
    explicit DpapiProtector(win32::DpapiCalls calls);

    static const QString kPrefix;

    QCoro::Task<QString> protect(QByteArray plain) override;
    QCoro::Task<std::optional<QByteArray>> unprotect(QString text) override;
    bool isProtectedForm(const QString &text) const override;

private:
    win32::DpapiCalls m_calls;
};

} // namespace veyra
