/*
 * Reads the PEM file named by VEYRA_EXTRA_CA_CERTS and adds its certificates to Qt's default SSL
 * configuration, so connections set up after this call trust them too.
 */
#include "host/extra_certificates.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtGlobal>

namespace veyra::host {

void addExtraCertificateAuthorities()
{
    const QString path = qEnvironmentVariable("VEYRA_EXTRA_CA_CERTS");
    // If the variable is unset or empty, trust stays unchanged.
    if (path.isEmpty())
        return;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(path, QSsl::Pem);
    // A file with no parsable certificate only logs a warning; the default configuration is left
    // as it was.
    if (authorities.isEmpty()) {
        qWarning("VEYRA_EXTRA_CA_CERTS names no readable PEM certificate: %s", qPrintable(path));
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace veyra::host
