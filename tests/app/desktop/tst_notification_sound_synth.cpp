/*
 * Tests NotificationSoundSynth. wavBytes yields a 44-byte PCM WAV header followed by 16-bit
 * little-endian mono samples at 44100 Hz. _rawSamples is static and takes only an id, while
 * _samples and wavBytes come from an instance built with a volume. Sample counts and values at
 * chosen indices are compared with separately computed figures. The other cases check where the
 * silences fall, that echo repeats are scaled copies, and how volume scaling rounds and clamps.
 */
#include "desktop/notification_sound_synth.h"
#include "support/suite.h"

#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>

using namespace veyra;

namespace {

using Samples = NotificationSoundSynth::Samples;

// Reads the little-endian 32-bit header field at byte offset at.
quint32 u32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Decodes everything after the 44-byte header as signed 16-bit little-endian samples; the at + 1
// bound ignores an odd trailing byte.
Samples samplesOf(const QByteArray &wav)
{
    Samples samples;
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        samples.push_back(qFromLittleEndian<qint16>(wav.constData() + at));
    return samples;
}

// True when count samples starting at index from are all zero; callers keep that range inside the
// vector.
bool allZero(const Samples &samples, size_t from, size_t count)
{
    return std::all_of(samples.begin() + from, samples.begin() + from + count,
        [](std::int16_t s) { return s == 0; });
}

} // namespace

class TestNotificationSoundSynth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected samples from an independent computation of the recipes in double precision.
    void everySound_data()
    {
        // Each row gives the id, the total sample count, then sample indices and the values
        // expected at them.
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("at");
        QTest::addColumn<QList<int>>("values");

        // 4410 samples at 44100 Hz is 0.1 s, so the file is 44 + 2 * 4410 = 8864 bytes long.
        QTest::newRow("crisp") << "crisp" << 4410 << QList<int> { 1, 37, 1000, 4409 }
                               << QList<int> { 10204, 18346, 14907, -1382 };
        QTest::newRow("soft") << "soft" << 12348 << QList<int> { 1, 37, 1000, 12347 }
                              << QList<int> { 4, -496, 17514, -1697 };
        QTest::newRow("bright") << "bright" << 12570 << QList<int> { 1, 37, 1000, 6285 }
                                << QList<int> { 6, -1091, -13477, -19597 };
        QTest::newRow("melodic") << "melodic" << 22052 << QList<int> { 1, 37, 1000 }
                                 << QList<int> { 2, 114, -16943 };
        QTest::newRow("short") << "short" << 2205 << QList<int> { 1, 37, 1000, 1102, 2204 }
                               << QList<int> { 12577, -19968, 11369, -3930, -4631 };
        QTest::newRow("echo") << "echo" << 26460 << QList<int> { 1, 37, 1000, 13230, 26459 }
                              << QList<int> { 5095, -22939, -1201, -1272, -19 };
        QTest::newRow("piano") << "piano" << 17640 << QList<int> { 1, 37, 1000, 8820, 17639 }
                               << QList<int> { 6397, 3694, -29012, -3606, 5996 };
        QTest::newRow("xylophone")
            << "xylophone" << 11025 << QList<int> { 1, 37, 1000, 5512, 11024 }
            << QList<int> { 62, -2235, -22208, -3136, -2690 };
        QTest::newRow("bell") << "bell" << 15435 << QList<int> { 1, 37, 1000, 7717, 15434 }
                              << QList<int> { 9803, -29455, 5805, -15773, -11118 };
        QTest::newRow("buzz") << "buzz" << 11025 << QList<int> { 1, 37, 1000, 5512, 11024 }
                              << QList<int> { 1429, 26383, 17238, 79, -1435 };
        QTest::newRow("chime") << "chime" << 41454 << QList<int> { 1, 37, 1000, 20727, 41453 }
                               << QList<int> { 5575, 15115, -24920, 11809, -2617 };
        QTest::newRow("default") << "default" << 12348 << QList<int> { 1, 37, 1000, 12347 }
                                 << QList<int> { 7104, -30202, -16879, -5403 };
        // An empty id and system both give the default recipe's count and values.
        QTest::newRow("empty id is the ding-dong")
            << "" << 12348 << QList<int> { 1, 37 } << QList<int> { 7104, -30202 };
        QTest::newRow("system is the ding-dong")
            << "system" << 12348 << QList<int> { 1 } << QList<int> { 7104 };
    }

    void everySound()
    {
        QFETCH(QString, id);
        QFETCH(int, count);
        QFETCH(QList<int>, at);
        QFETCH(QList<int>, values);

        const QByteArray wav = NotificationSoundSynth(1.0).wavBytes(id);
        QCOMPARE(wav.size(), 44 + 2 * count);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // The RIFF size excludes the first 8 bytes: for crisp, 36 + 8820 = 8856.
        QCOMPARE(u32(wav, 4), quint32(36 + 2 * count));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // The fmt chunk is 16 bytes: format 1 (PCM), 1 channel, 44100 Hz, byte rate 44100 * 2 =
        // 88200, block align 2 and 16 bits per sample.
        QCOMPARE(u32(wav, 16), 16u);
        QCOMPARE(u16(wav, 20), 1u);
        QCOMPARE(u16(wav, 22), 1u);
        QCOMPARE(u32(wav, 24), 44100u);
        QCOMPARE(u32(wav, 28), 88200u);
        QCOMPARE(u16(wav, 32), 2u);
        QCOMPARE(u16(wav, 34), 16u);
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(wav, 40), quint32(2 * count));

        const Samples samples = samplesOf(wav);
        // Every recipe starts at exactly zero.
        QCOMPARE(samples[0], 0);
        for (qsizetype i = 0; i < at.size(); ++i)
            QCOMPARE(int(samples[at[i]]), values[i]);
    }

    void silencesSitWhereTheRecipesPutThem()
    {
        // 1102.5 rounds away from zero: 1103 zeros after every note, the last one too.
        const Samples bright = NotificationSoundSynth::_rawSamples(QStringLiteral("bright"));
        // bright has three notes of 3087 samples, each followed by 1103 zeros; note 1 ends at 4190
        // + 3087 = 7277, and 3 * 4190 = 12570 matches the count in everySound.
        for (size_t note = 0; note < 3; ++note) {
            const size_t end = note * (3087 + 1103) + 3087;
            QVERIFY(bright[end - 1] != 0);
            QVERIFY(allZero(bright, end, 1103));
        }

        // default is a 5292-sample tone, 1764 zeros at 5292..7055, then a second tone; 5292 + 1764
        // + 5292 = 12348. Index 7056 is skipped because a tone may begin at zero, as sample 0
        // does.
        const Samples ding = NotificationSoundSynth::_rawSamples(QStringLiteral("default"));
        QVERIFY(ding[5291] != 0);
        QVERIFY(allZero(ding, 5292, 1764));
        QVERIFY(ding[5292 + 1764 + 1] != 0);
        QVERIFY(ding.back() != 0);

        const Samples chime = NotificationSoundSynth::_rawSamples(QStringLiteral("chime"));
        // The third chime note starts at 2 * 7938 = 15876 and is followed by its 1323 zeros and a
        // 17640-sample tail; 15876 + 7938 + 17640 = 41454.
        const size_t third = 2 * (6615 + 1323);
        QVERIFY(chime[third + 6614] != 0);
        QVERIFY(allZero(chime, third + 6615, 1323));
        QCOMPARE(chime.size() - (third + 6615 + 1323), size_t(17640));
    }

    void echoesRepeatTheBaseScaledDown()
    {
        const Samples echo = NotificationSoundSynth::_rawSamples(QStringLiteral("echo"));
        // echo is a 5292-sample base followed by copies scaled by 0.35 per repeat and rounded; the
        // fifth block, starting at 4 * 5292, uses 0.35^4, and 5 * 5292 = 26460.
        for (int j = 0; j < 5292; ++j) {
            QCOMPARE(echo[5292 + j], std::int16_t(std::round(echo[j] * 0.35)));
            QCOMPARE(echo[4 * 5292 + j], std::int16_t(std::round(echo[j] * std::pow(0.35, 4))));
        }
    }

    void volumeScalesWithHalvesAwayFromZero()
    {
        const QString id = QStringLiteral("echo");
        const Samples full = NotificationSoundSynth(1.0)._samples(id);
        // Up to 0.999 counts as full volume.
        QCOMPARE(NotificationSoundSynth(0.9995)._samples(id), full);
        // A volume above 1 gives the same bytes as full volume.
        QCOMPARE(
            NotificationSoundSynth(1.0).wavBytes(id), NotificationSoundSynth(1.5).wavBytes(id));

        const Samples half = NotificationSoundSynth(0.5)._samples(id);
        // Halving rounds half away from zero: 3 becomes 1.5, which rounds to 2, and -3 becomes -2.
        QCOMPARE(full[16956], 3);
        QCOMPARE(half[16956], 2);
        QCOMPARE(full[14065], -3);
        QCOMPARE(half[14065], -2);
        QCOMPARE(half[37], std::int16_t(-11470)); // -22939 / 2 = -11469.5

        // Zero and negative volumes give silence of the full length rather than an empty buffer.
        for (const double silent : { 0.0, -0.5 }) {
            const Samples none = NotificationSoundSynth(silent)._samples(id);
            QCOMPARE(none.size(), full.size());
            QVERIFY(allZero(none, 0, none.size()));
        }
    }
};

VEYRA_TEST_MAIN(TestNotificationSoundSynth)
#include "tst_notification_sound_synth.moc"
