#include "providers/device_store.h"

#include "providers/device_labels.h"

namespace veyra {

std::optional<DeviceModel> DeviceStore::desktopPeer() const
{
    return firstDesktopPeer(m_value.otherDevices);
}

} // namespace veyra
