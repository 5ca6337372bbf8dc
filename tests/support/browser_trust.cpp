/*
 * Builds a fresh NSS certificate database in a temporary home folder and adds the given authority
 * to it, using the certutil tool. It then points this process's HOME at that folder.
 */
#include "support/browser_trust.h"

#include <QDir>
#include <QProcess>

#include <stdexcept>

namespace veyra::test {

namespace {

// Throws if certutil cannot start, takes longer than 30 s, crashes or exits nonzero; the message
// includes the process error and certutil's stderr.
void runCertutil(const QStringList &arguments)
{
    QProcess certutil;
    certutil.start(QStringLiteral("certutil"), arguments);
    if (!certutil.waitForFinished(30000) || certutil.exitStatus() != QProcess::NormalExit
        || certutil.exitCode() != 0)
        throw std::runtime_error(
            "certutil (libnss3-tools) failed: " + certutil.errorString().toStdString() + " "
            + certutil.readAllStandardError().toStdString());
}

} // namespace

BrowserTrust::BrowserTrust(const QString &authorityPath)
{
    if (!m_home.isValid())
        throw std::runtime_error("no temporary home folder");
    const QString database = m_home.filePath(QStringLiteral(".pki/nssdb"));
    if (!QDir().mkpath(database))
        throw std::runtime_error("cannot make the NSS database folder");
    // The "sql:" prefix selects NSS's SQLite database format.
    const QString store = QStringLiteral("sql:") + database;
    // -N creates the database; an empty password means the later commands never prompt.
    runCertutil(
        { QStringLiteral("-d"), store, QStringLiteral("-N"), QStringLiteral("--empty-password") });
    // Trusted to vouch for servers only.
    runCertutil({ QStringLiteral("-d"), store, QStringLiteral("-A"), QStringLiteral("-t"),
        QStringLiteral("C,,"), QStringLiteral("-n"), QStringLiteral("veyra-test-ca"),
        QStringLiteral("-i"), authorityPath });
    // HOME changes only after both commands succeed; the folder is deleted along with this object,
    // so the object must outlive the web views that use it.
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

} // namespace veyra::test
