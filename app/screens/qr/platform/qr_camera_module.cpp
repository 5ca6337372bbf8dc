// The reader answers texts as UTF-8.
#define ZX_USE_UTF8
#include "screens/qr/platform/qr_camera_module.h"

#include <QCamera>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QStringList>
#include <QVideoFrame>
#include <QVideoSink>

#include <ZXing/ReadBarcode.h>
#include <memory>

namespace {

// Reading a code takes a few milliseconds on a small picture; pictures come far more often than
// a code can change, so only some of them are read, scaled down first.
constexpr qint64 kReadEveryMs = 200;
// Both sides are capped at this many pixels with the aspect ratio kept, so a 1280×720 picture is
// read at 640×360.
constexpr int kReadSide = 640;

// Holds the default camera together with a capture session that routes its pictures into a video
// sink, plus the timer that spaces out reads; each is a member, so all of them go when the handle
// is deleted.
class QrCamera
{
public:
    explicit QrCamera(VeyraQrCameraCallbacks callbacks)
        : m_callbacks(callbacks)
        , m_camera(std::make_unique<QCamera>(QMediaDevices::defaultVideoInput()))
    {
        m_session.setCamera(m_camera.get());
        m_session.setVideoSink(&m_sink);
        // The connection's context is the sink, a member, so it is dropped together with the
        // object that the captured this points to.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink,
            [this](const QVideoFrame &frame) { take(frame); });
        m_sinceRead.start();
    }

    void setOn(bool on)
    {
        if (on)
            m_camera->start();
        else
            m_camera->stop();
    }

private:
    // Every non-null picture goes to the frame callback for display. Only a picture arriving at
    // least kReadEveryMs after the last read is scaled, turned grey and read, and a valid QR
    // result reaches the codes callback as a one-element list.
    void take(const QVideoFrame &frame)
    {
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        m_callbacks.frame(m_callbacks.context, image);
        if (m_sinceRead.elapsed() < kReadEveryMs)
            return;
        m_sinceRead.restart();
        // Grayscale8 stores one luminance byte per pixel, which is what ImageFormat::Lum
        // describes. The stride is passed separately because scanlines may be padded.
        const QImage grey = image.scaled(kReadSide, kReadSide, Qt::KeepAspectRatio)
                                .convertToFormat(QImage::Format_Grayscale8);
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
            ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(
            view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        if (result.isValid())
            m_callbacks.codes(
                m_callbacks.context, QStringList { QString::fromStdString(result.text()) });
    }

    VeyraQrCameraCallbacks m_callbacks;
    std::unique_ptr<QCamera> m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QElapsedTimer m_sinceRead;
};

} // namespace

extern "C" {

// Returns null when the system lists no video input. Otherwise the caller owns the handle and
// frees it with veyra_qr_camera_close.
Q_DECL_EXPORT void *veyra_qr_camera_open(VeyraQrCameraCallbacks callbacks)
{
    if (QMediaDevices::videoInputs().isEmpty())
        return nullptr;
    return new QrCamera(callbacks);
}

Q_DECL_EXPORT void veyra_qr_camera_switch(void *camera, bool on)
{
    static_cast<QrCamera *>(camera)->setOn(on);
}

Q_DECL_EXPORT void veyra_qr_camera_close(void *camera)
{
    delete static_cast<QrCamera *>(camera);
}
}
