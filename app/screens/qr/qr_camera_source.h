#pragma once

#include "screens/qr/qr_scan_source.h"

#include <memory>

namespace veyra {

// The scanner's source on the computer's camera, read through data/qr_camera.so. None when the
// library cannot be loaded or there is no camera.
std::unique_ptr<QrScanSource> makeCameraScanSource();

} // namespace veyra
