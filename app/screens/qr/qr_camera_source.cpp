/*
 * Loads the camera library on first use, resolves its three entry points and wraps one camera
 * handle in a QrScanSource. The C callbacks carry the source object as their context and turn into
 * its frameArrived and detected signals. Start and stop both pass through one guard that skips
 * repeats and records m_running, which also drops codes that arrive after a stop.
 * makeCameraScanSource yields nothing when any entry point is missing or when opening finds no
 * camera.
 */
#include "screens/qr/qr_camera_source.h"

#include "engine/lazy_library.h"
#include "screens/qr/platform/qr_camera_module.h"
#include "utils/log_categories.h"

namespace veyra {

namespace {

struct CameraFunctions
{
    VeyraQrCameraOpen open = nullptr;
    VeyraQrCameraSwitch turn = nullptr;
    VeyraQrCameraClose close = nullptr;
};

CameraFunctions cameraFunctions()
{
    // The library object is made once per process. Resolution is repeated on every call, and a
    // missing function is logged with the library's error text.
    static engine::LazyLibrary library(
        engine::LazyLibrary::inDataFolder(QStringLiteral("qr_camera.so")));
    CameraFunctions functions { library.resolveAs<VeyraQrCameraOpen>("veyra_qr_camera_open"),
        library.resolveAs<VeyraQrCameraSwitch>("veyra_qr_camera_switch"),
        library.resolveAs<VeyraQrCameraClose>("veyra_qr_camera_close") };
    if (!functions.open || !functions.turn || !functions.close)
        qCInfo(lcUi) << "no camera scanning:" << library.errorString();
    return functions;
}

class CameraScanSource final : public QrScanSource
{
public:
    explicit CameraScanSource(const CameraFunctions &functions)
        : m_functions(functions)
    {
        VeyraQrCameraCallbacks callbacks;
        callbacks.context = this;
        callbacks.frame = [](void *context, const QImage &frame) {
            Q_EMIT static_cast<CameraScanSource *>(context)->frameArrived(frame);
        };
        callbacks.codes = [](void *context, const QStringList &codes) {
            auto *source = static_cast<CameraScanSource *>(context);
            // A code read from a picture that came before the camera stopped is not taken.
            if (source->m_running)
                Q_EMIT source->detected(codes);
        };
        // Opening returns null when there is no camera; the destructor and turn both check
        // m_camera before using it.
        m_camera = m_functions.open(callbacks);
    }
    ~CameraScanSource() override
    {
        if (m_camera)
            m_functions.close(m_camera);
    }

    bool isAvailable() const override { return m_camera != nullptr; }
    void start() override { turn(true); }
    void stop() override { turn(false); }
    bool isRunning() const override { return m_running; }

private:
    void turn(bool on)
    {
        // Without a camera, or when the source is already in the asked state, nothing reaches the
        // library, so two starts in a row switch the camera on once.
        if (!m_camera || m_running == on)
            return;
        m_running = on;
        m_functions.turn(m_camera, on);
    }

    CameraFunctions m_functions;
    void *m_camera = nullptr;
    bool m_running = false;
};

} // namespace

std::unique_ptr<QrScanSource> makeCameraScanSource()
{
    const CameraFunctions functions = cameraFunctions();
    // Every function pointer is checked here, because the camera object calls them without
    // checking.
    if (!functions.open || !functions.turn || !functions.close)
        return nullptr;
    auto source = std::make_unique<CameraScanSource>(functions);
    if (!source->isAvailable())
        return nullptr;
    return source;
}

} // namespace veyra
