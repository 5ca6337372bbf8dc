#define ZX_USE_UTF8
#include "support/suite.h"
#include "widgets/qr_code_view.h"

#include <QTest>

#include <ZXing/ReadBarcode.h>

using namespace veyra;

namespace {

// What a scanner reads from the picture, or an empty text.
QString decode(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
        ZXing::ImageFormat::Lum, grey.bytesPerLine());
    const ZXing::Result result
        = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

bool edgeIsWhite(const QImage &picture, int depth)
{
    for (int i = 0; i < picture.width(); ++i) {
        for (int d = 0; d < depth; ++d) {
            for (const QPoint p : { QPoint(i, d), QPoint(i, picture.height() - 1 - d), QPoint(d, i),
                     QPoint(picture.width() - 1 - d, i) }) {
                if (picture.pixel(p) != qRgb(255, 255, 255))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

class TestQrCodeView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawnCodeReadsBackAsItsText_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("side");
        QTest::newRow("group link") << "veyra://group/10000023" << 200;
        QTest::newRow("group link, high density screen") << "veyra://group/10000023" << 400;
        QTest::newRow("user link") << "veyra://user/6f1c2a9e-3b7d-4c21-9a55-0d4e8b7f1a23" << 200;
        QTest::newRow("friend code with Chinese")
            << R"({"type":"veyra_friend","nickname":"小周"})" << 240;
    }
    void drawnCodeReadsBackAsItsText()
    {
        QFETCH(QString, payload);
        QFETCH(int, side);
        const QrCodeView view(payload, 200);
        QVERIFY(view.isValid());
        QCOMPARE(view.sizeHint(), QSize(200, 200));
        const QImage picture = view.render(side);
        QCOMPARE(picture.size(), QSize(side, side));
        QCOMPARE(decode(picture), payload);
        // The quiet margin: at least four modules of white, and a module is at least a pixel.
        QVERIFY(edgeIsWhite(picture, 4));
    }

    // Text beyond what a code holds draws white ground, never a broken code.
    void textTooLongForACodeDrawsNothing()
    {
        const QrCodeView view(QString(4000, QLatin1Char('x')), 200);
        QVERIFY(!view.isValid());
        const QImage picture = view.render(200);
        QVERIFY(edgeIsWhite(picture, 100));
        QVERIFY(decode(picture).isEmpty());
    }
};

VEYRA_TEST_MAIN(TestQrCodeView)
#include "tst_qr_code_view.moc"
