/*
 * Picks the DataProtector at compile time, DPAPI on Windows and the Secret Service elsewhere,
 * built once at the first call.
 */
#include "services/platform/data_protection.h"

#ifdef Q_OS_WIN
#include "services/platform/dpapi_protector.h"
#else
#include "services/platform/secret_service_protector.h"
#endif

namespace veyra {

DataProtector &DataProtector::system()
{
#ifdef Q_OS_WIN
    static DpapiProtector protector(win32::systemDpapiCalls());
#else
    static SecretServiceProtector protector;
#endif
    return protector;
}

} // namespace veyra
