/*
 * Records from the default audio input to an AAC file through a Qt capture session, and meanwhile
 * reads the same device as 16 kHz mono 16-bit samples to report a level. start configures and
 * begins the recorder, then the meter. stop awaits the recorder's stopped state before reporting
 * the file, and cancel stops and deletes it. While recording, readLevel keeps the largest sample
 * magnitude and a 100 ms timer turns it into decibels and resets it.
 */
#include "host/media/qt_audio_recorder.h"

#include <QAudioSource>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QPointer>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace veyra::host {

namespace {

// What a silent input reads as.
constexpr double kSilenceDb = -160.0;

} // namespace

QtAudioRecorder::QtAudioRecorder()
{
    m_session.setAudioInput(&m_input);
    m_session.setRecorder(&m_recorder);
    connect(&m_recorder, &QMediaRecorder::errorOccurred, this,
        [this](QMediaRecorder::Error, const QString &text) { Q_EMIT errorOccurred(text); });
    m_levelTimer.setInterval(100);
    connect(&m_levelTimer, &QTimer::timeout, this, [this] {
        // Full scale is 32768, so a peak of 32768 reads 0 dB and 3277 about -20 dB. A zero peak
        // would need log10(0), hence the silence floor.
        const double db = m_peak > 0 ? 20.0 * std::log10(m_peak / 32768.0) : kSilenceDb;
        m_peak = 0;
        Q_EMIT amplitudeChanged(db);
    });
}

QtAudioRecorder::~QtAudioRecorder()
{
    stopLevelMeter();
}

bool QtAudioRecorder::hasInputDevice() const
{
    return !QMediaDevices::audioInputs().isEmpty();
}

void QtAudioRecorder::start(const QString &filePath, engine::RecordingConfig config)
{
    // Checked before anything is changed, so a second start leaves the running recording
    // untouched.
    if (isRecording())
        throw std::runtime_error("a recording is already running");
    if (!hasInputDevice())
        throw std::runtime_error("no audio input device");
    m_input.setDevice(QMediaDevices::defaultAudioInput());
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder.setMediaFormat(format);
    m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder.setAudioBitRate(config.bitRate);
    m_recorder.setAudioSampleRate(config.sampleRate);
    m_recorder.setAudioChannelCount(config.channels);
    m_recorder.setOutputLocation(QUrl::fromLocalFile(filePath));
    m_filePath = filePath;
    m_recorder.record();
    // An error already set after record() is thrown before the meter starts, so a failed start
    // leaves no meter running.
    if (m_recorder.error() != QMediaRecorder::NoError)
        throw std::runtime_error(m_recorder.errorString().toStdString());
    startLevelMeter();
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    // The coroutine may resume after this object is gone, so the guarded pointer is checked after
    // each wait.
    QPointer self(this);
    stopLevelMeter();
    // A recorder that was never started, or has already stopped, yields no file.
    if (m_recorder.recorderState() == QMediaRecorder::StoppedState)
        co_return std::nullopt;
    m_recorder.stop();
    // The file is complete only when the recorder reports that it stopped.
    while (self && m_recorder.recorderState() != QMediaRecorder::StoppedState)
        co_await qCoro(&m_recorder, &QMediaRecorder::recorderStateChanged);
    if (!self)
        co_return std::nullopt;
    const QString written = m_recorder.actualLocation().toLocalFile();
    // The recorder may write somewhere other than where it was asked. An empty actual location
    // falls back to the requested path, and a file that does not exist yields nothing.
    const QString path = written.isEmpty() ? m_filePath : written;
    co_return QFile::exists(path) ? std::optional<QString>(path) : std::nullopt;
}

void QtAudioRecorder::cancel()
{
    stopLevelMeter();
    m_recorder.stop();
    const QString written = m_recorder.actualLocation().toLocalFile();
    QFile::remove(written.isEmpty() ? m_filePath : written);
}

bool QtAudioRecorder::isRecording() const
{
    return m_recorder.recorderState() == QMediaRecorder::RecordingState;
}

void QtAudioRecorder::startLevelMeter()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_levelSource = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
    m_levelDevice = m_levelSource->start();
    if (m_levelDevice)
        connect(m_levelDevice, &QIODevice::readyRead, this, &QtAudioRecorder::readLevel);
    m_peak = 0;
    m_levelTimer.start();
}

void QtAudioRecorder::stopLevelMeter()
{
    m_levelTimer.stop();
    if (m_levelSource)
        m_levelSource->stop();
    m_levelDevice = nullptr;
    m_levelSource.reset();
}

void QtAudioRecorder::readLevel()
{
    if (!m_levelDevice)
        return;
    const QByteArray data = m_levelDevice->readAll();
    // Only whole two-byte samples are read. A trailing odd byte from this read is dropped.
    for (qsizetype at = 0; at + qsizetype(sizeof(qint16)) <= data.size(); at += sizeof(qint16)) {
        qint16 sample = 0;
        std::memcpy(&sample, data.constData() + at, sizeof(sample));
        // Casting to int first lets -32768 become 32768 without overflowing qint16.
        m_peak = std::max(m_peak, std::abs(int(sample)));
    }
}

} // namespace veyra::host
