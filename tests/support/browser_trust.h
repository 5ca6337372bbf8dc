#pragma once

#include <QString>
#include <QTemporaryDir>

namespace veyra::test {

// The browser engine checks certificates against the NSS database in the home folder, not
// against what the program's own TLS trusts. This gives the process a home of its own whose
// database trusts the tests' certificate authority; set it up before the first web view loads.
// Throws std::runtime_error when the database cannot be made (certutil missing, for one).
class BrowserTrust
{
public:
    explicit BrowserTrust(const QString &authorityPath);

private:
    QTemporaryDir m_home;
};

} // namespace veyra::test
