/*
 * Returns the one process-wide key, a function-local static built on first call.
 */
#include "utils/app_navigator.h"

namespace veyra {

NavigatorKey &appNavigatorKey()
{
    static NavigatorKey key;
    return key;
}

} // namespace veyra
