#define ZX_USE_UTF8
#include "support/suite.h"
#include "widgets/qr_code_view.h"

#include <QPainter>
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

bool isDark(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qGray(pixel) < 128;
}

// The smallest rectangle holding every dark pixel; empty when there is none.
QRect darkBounds(const QImage &picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (isDark(picture.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The picture on a white page, as a scanner sees it; a code without a margin of its own needs the
// white around it.
QImage onWhite(const QImage &picture)
{
    QImage page(picture.size() + QSize(24, 24), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(12, 12, picture);
    return page;
}

} // namespace

class TestQrCodeView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The dark modules span the side exactly, the white margin around them is as wide as asked,
    // at any screen density, and what a scanner reads is the text.
    void drawnCodeSpansItsSideInsideItsMargin_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("margin");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("own code") << "veyra://user/6f1c2a9e-3b7d-4c21-9a55-0d4e8b7f1a23" << 220 << 8
                                  << 1.0;
        QTest::newRow("own code, high density screen")
            << "veyra://user/6f1c2a9e-3b7d-4c21-9a55-0d4e8b7f1a23" << 220 << 8 << 2.0;
        QTest::newRow("own code, fractional scale") << "veyra://user/u1001" << 220 << 8 << 1.25;
        QTest::newRow("group code in its frame") << "veyra://group/10000023" << 200 << 0 << 1.0;
        QTest::newRow("friend code with Chinese")
            << R"({"type":"veyra_friend","nickname":"小周"})" << 240 << 8 << 1.0;
    }
    void drawnCodeSpansItsSideInsideItsMargin()
    {
        QFETCH(QString, payload);
        QFETCH(int, side);
        QFETCH(int, margin);
        QFETCH(qreal, scale);
        const QrCodeView view(payload, side, margin);
        QVERIFY(view.isValid());
        QCOMPARE(view.sizeHint(), QSize(side + 2 * margin, side + 2 * margin));
        QCOMPARE(view.size(), view.sizeHint());
        const QImage picture = view.render(scale);
        QCOMPARE(picture.size(), view.sizeHint() * scale);
        const int edge = qRound(margin * scale);
        const int span = qRound(side * scale);
        QCOMPARE(darkBounds(picture), QRect(edge, edge, span, span));
        QCOMPARE(decode(onWhite(picture)), payload);
    }

    // Text beyond what a code holds draws white ground, never a broken code.
    void textTooLongForACodeDrawsNothing()
    {
        const QrCodeView view(QString(4000, QLatin1Char('x')), 200, 8);
        QVERIFY(!view.isValid());
        const QImage picture = view.render();
        QVERIFY(darkBounds(picture).isEmpty());
        QCOMPARE(picture.pixel(108, 108), qRgb(255, 255, 255));
        QVERIFY(decode(onWhite(picture)).isEmpty());
    }
};

VEYRA_TEST_MAIN(TestQrCodeView)
#include "tst_qr_code_view.moc"
