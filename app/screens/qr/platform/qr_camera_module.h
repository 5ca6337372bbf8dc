#pragma once

#include <QImage>
#include <QStringList>

// The functions of data/qr_camera.so, which brings the camera stack and the code reader along and
// is loaded only when the scanner page first opens. A camera is one opaque handle; everything
// runs on the UI thread, and the callbacks are called on it.
extern "C" {

struct VeyraQrCameraCallbacks
{
    void *context;
    void (*frame)(void *context, const QImage &frame);
    void (*codes)(void *context, const QStringList &codes);
};

using VeyraQrCameraOpen = void *(*)(VeyraQrCameraCallbacks callbacks);
using VeyraQrCameraSwitch = void (*)(void *camera, bool on);
using VeyraQrCameraClose = void (*)(void *camera);
}
