/*
 * Checks MediaPrepare, which turns a picked picture or video into the file that goes up. Pictures
 * are decoded, turned upright by their EXIF orientation, put on white, scaled so the long side is
 * at most 1920 and written as a temporary JPEG under the folder given to setTemporaryFolder.
 * Videos and undecodable pictures come back as the picked path when they are within their byte
 * limits. test::await blocks on each asynchronous preparation and rethrows its
 * MediaPrepareException, which the failure rows catch; deleteIfTemporary removes only copies.
 */
#include "services/media_prepare.h"
#include "support/await.h"
#include "support/sparse_file.h"
#include "support/suite.h"
#include "utils/debug_log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {

// Encodes in memory; quality -1 keeps the writer's default, and a failed encode aborts the run
// rather than letting a test compare against empty bytes.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot encode the test picture");
    return buffer.data();
}

// A JPEG with an EXIF block saying the camera stored it turned (orientation 6: show it turned a
// quarter clockwise).
QByteArray withExifOrientation6(const QByteArray &jpeg)
{
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" // big-endian header, IFD at 8
                                                "0001" // one entry
                                                "011200030000000100060000" // orientation = 6
                                                "00000000"); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // The APP1 length counts its own two bytes but not the marker: the 26-byte TIFF block plus the
    // six-byte Exif prefix is 32, so 34 is written big-endian.
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // The segment goes right after the two-byte start-of-image marker, ahead of everything the
    // encoder wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A fixed seed gives the same picture on every call, so encoded sizes repeat; random colours also
// make JPEG sizes fall clearly as quality drops.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

QImage decode(const QString &path)
{
    QImageReader reader(path);
    // Chooses the decoder from the bytes, not the file name.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// Each of red, green and blue may differ by at most 23, which absorbs JPEG loss; alpha is ignored.
bool near(QRgb actual, QRgb expected)
{
    return qAbs(qRed(actual) - qRed(expected)) < 24 && qAbs(qGreen(actual) - qGreen(expected)) < 24
        && qAbs(qBlue(actual) - qBlue(expected)) < 24;
}

} // namespace

class TestMediaPrepare : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object goes; holds the inputs and, under copies,
    // every prepared file.
    QTemporaryDir m_dir;
    QString m_copies;

    // Answers the full path; a failed open or a short write aborts the run.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_copies = m_dir.filePath(QStringLiteral("copies"));
        QVERIFY(QDir().mkpath(m_copies));
        // Set once for the whole run, so every prepared copy below is expected under m_copies.
        MediaPrepare::setTemporaryFolder(m_copies);
    }

    void resizesToTheLongSide_data()
    {
        QTest::addColumn<QSize>("picked");
        QTest::addColumn<QSize>("expected");
        // The scale is 1920 over the long side: 4000×3000 becomes 1920×1440 at 0.48, and 1000×3000
        // becomes 640×1920 at 0.64; a picture already at 1920 is not enlarged but still comes back
        // as a new JPEG.
        QTest::newRow("landscape photo") << QSize(4000, 3000) << QSize(1920, 1440);
        QTest::newRow("tall picture") << QSize(1000, 3000) << QSize(640, 1920);
        QTest::newRow("square") << QSize(2500, 2500) << QSize(1920, 1920);
        QTest::newRow("already small: re-encoded at its size")
            << QSize(1920, 1080) << QSize(1920, 1080);
    }
    void resizesToTheLongSide()
    {
        QFETCH(QSize, picked);
        QFETCH(QSize, expected);
        QImage image(picked, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = write(QStringLiteral("photo.png"), encoded(image, "png"));

        const PreparedMedia prepared = test::await(MediaPrepare::prepareImage(path));
        QVERIFY(prepared.isTemporary);
        QVERIFY(prepared.path.startsWith(m_copies + QStringLiteral("/veyra_media_")));
        QVERIFY(QFileInfo(prepared.path).fileName().startsWith(QStringLiteral("veyra_")));
        QVERIFY(prepared.path.endsWith(QStringLiteral(".jpg")));
        QImageReader reader(prepared.path);
        // format() reads the content, so this checks real JPEG bytes, not only the .jpg suffix.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), expected);
        test::await(prepared.deleteIfTemporary());
        QVERIFY(!QFile::exists(prepared.path));
    }

    void standsUprightByItsExifOrientation()
    {
        // Stored 200 × 100, red on the left, blue on the right; shown turned a quarter clockwise,
        // the red half is on top.
        QImage stored(200, 100, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                stored.setPixel(x, y, qRgb(255, 0, 0));
        // Quality 95 keeps the red and blue halves clean enough for the near() checks after the
        // second encode.
        const QString path = write(
            QStringLiteral("portrait.jpg"), withExifOrientation6(encoded(stored, "jpeg", 95)));

        const PreparedMedia prepared = test::await(MediaPrepare::prepareImage(path));
        QVERIFY(prepared.isTemporary);
        const QImage upright = decode(prepared.path);
        // Orientation 6 swaps the sides, so the stored 200×100 must come out 100×200; the samples
        // lie well inside the red top and blue bottom, away from the blurred edge.
        QCOMPARE(upright.size(), QSize(100, 200));
        QVERIFY(near(upright.pixel(50, 20), qRgb(255, 0, 0)));
        QVERIFY(near(upright.pixel(50, 180), qRgb(0, 0, 255)));
        // The copy carries no orientation of its own, so it is not turned a second time.
        QImageReader plain(prepared.path);
        QCOMPARE(plain.transformation(), QImageIOHandler::TransformationNone);
        test::await(prepared.deleteIfTemporary());
    }

    void transparencyBecomesWhite()
    {
        // JPEG holds no alpha, so the transparent right half must come out white, sampled at x 35,
        // while the opaque black left half, sampled at x 5, stays black.
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 40; ++y)
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
        const QString path = write(QStringLiteral("logo.png"), encoded(image, "png"));

        const PreparedMedia prepared = test::await(MediaPrepare::prepareImage(path));
        const QImage result = decode(prepared.path);
        QVERIFY(near(result.pixel(35, 20), qRgb(255, 255, 255)));
        QVERIFY(near(result.pixel(5, 20), qRgb(0, 0, 0)));
        test::await(prepared.deleteIfTemporary());
    }

    // The first quality whose JPEG fits the limit wins; none fitting is "too large".
    void walksDownTheQualityLadder()
    {
        // The expected sizes come from QImageWriter on the same picture, so the rows hold only
        // while _compressImage yields those same bytes at 85, 70 and 60.
        const QImage picture = noise(300, 300);
        const QByteArray png = encoded(picture, "png");
        const qint64 at85 = encoded(picture, "jpeg", 85).size();
        const qint64 at70 = encoded(picture, "jpeg", 70).size();
        const qint64 at60 = encoded(picture, "jpeg", 60).size();
        // Strictly falling sizes are needed, or the limits below could not single out one step.
        QVERIFY(at85 > at70 && at70 > at60);

        // Each limit sits one byte under the previous step: a limit of at85 still fits 85, so the
        // limit is inclusive; at85 - 1 forces 70, at70 - 1 forces 60, and at60 - 1 leaves nothing.
        const struct
        {
            qint64 limit;
            qint64 size; // 0: too large
        } cases[] = { { at85, at85 }, { at85 - 1, at70 }, { at70 - 1, at60 }, { at60 - 1, 0 } };
        for (const auto &row : cases) {
            const MediaPrepare::CompressOutcome outcome
                = MediaPrepare::_compressImage(png, row.limit);
            if (row.size == 0) {
                QCOMPARE(outcome.failure, MediaPrepare::CompressFailure::tooLarge);
            } else {
                QVERIFY(!outcome.failure);
                QCOMPARE(qint64(outcome.bytes.size()), row.size);
            }
        }
    }

    void undecodableFallsBackToThePickedFile()
    {
        // 5000 'x' bytes cannot be decoded; being under the limit, the picked path itself comes
        // back, not a copy.
        const QString small = write(QStringLiteral("notes.jpg"), QByteArray(5000, 'x'));
        const PreparedMedia prepared = test::await(MediaPrepare::prepareImage(small));
        QCOMPARE(prepared.path, small);
        QVERIFY(!prepared.isTemporary);
        test::await(prepared.deleteIfTemporary());
        QVERIFY(QFile::exists(small)); // a picked file is never deleted

        const QString exact
            = test::sparseFile(m_dir, QStringLiteral("exact.bin"), MediaPrepare::kMaxImageBytes);
        QCOMPARE(test::await(MediaPrepare::prepareImage(exact)).path, exact);
    }

    void failures_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<qint64>("size"); // -1: no such file
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // A missing picture and a missing video both give compressionFailed, each with its own
        // text; one byte over either limit gives tooLarge.
        QTest::newRow("picture missing")
            << false << qint64(-1) << int(MediaPrepareErrorKind::compressionFailed)
            << "图片压缩失败，请更换图片";
        QTest::newRow("undecodable picture over 10 MiB")
            << false << MediaPrepare::kMaxImageBytes + 1 << int(MediaPrepareErrorKind::tooLarge)
            << "图片压缩后仍超过 10MB，请更换图片";
        QTest::newRow("video missing")
            << true << qint64(-1) << int(MediaPrepareErrorKind::compressionFailed)
            << "视频读取失败，请重试";
        QTest::newRow("video one byte over 60 MiB")
            << true << MediaPrepare::kMaxVideoBytes + 1 << int(MediaPrepareErrorKind::tooLarge)
            << "视频超过60MB，请先裁剪或压缩";
    }
    void failures()
    {
        QFETCH(bool, video);
        QFETCH(qint64, size);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // A size of -1 uses a path that is never created; other rows make a file of that size.
        const QString path = size < 0 ? m_dir.filePath(QStringLiteral("gone"))
                                      : test::sparseFile(m_dir, QStringLiteral("big.bin"), size);
        try {
            test::await(
                video ? MediaPrepare::prepareVideo(path) : MediaPrepare::prepareImage(path));
            QFAIL("the preparation did not fail");
        } catch (const MediaPrepareException &error) {
            // Compared as int because the data column holds the kind that way.
            QCOMPARE(int(error.kind()), kind);
            QCOMPARE(error.message(), message);
        }
    }

    void videoAtTheLimitGoesUpUnchanged()
    {
        // Exactly kMaxVideoBytes goes through unchanged, pairing with the failures row one byte
        // over.
        const QString path
            = test::sparseFile(m_dir, QStringLiteral("clip.mp4"), MediaPrepare::kMaxVideoBytes);
        const PreparedMedia prepared = test::await(MediaPrepare::prepareVideo(path));
        QCOMPARE(prepared.path, path);
        QVERIFY(!prepared.isTemporary);
    }
};

VEYRA_TEST_MAIN(TestMediaPrepare)
#include "tst_media_prepare.moc"
