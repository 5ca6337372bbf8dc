#pragma once

namespace veyra::host {

// Adds the certificate authorities of the PEM file named by VEYRA_EXTRA_CA_CERTS to those the
// process trusts. This is how a private server (the local one of the demo) is reached without
// ever switching certificate checks off.
void addExtraCertificateAuthorities();

} // namespace veyra::host
