/*
 * Tests voice notes. It covers the plain rules for levels, slide gestures, button texts, taps,
 * cache file names and overlay texts, then recording through VoiceRecorderController and playback
 * through VoicePlayerController and VoiceCache. Each case gets a fresh dev server with two friends
 * and their private chat, a signed-in state for ann, a temporary folder, and a 400 by 600 window
 * with a NoticeHost whose text notice() reads. Time moves only when a case advances the fake
 * clock, so recording lengths, the automatic stop and download timeouts land exactly, and Started
 * runs a task in the background meanwhile. FakeRecorder and FakePlayer replace the audio engine,
 * while some cache cases use the real downloader against the server.
 */
#include "../../providers/app_state_harness.h"
#include "devserver/state_builder.h"
#include "engine/plugins/audio_playback_plugin.h"
#include "engine/plugins/audio_recording_plugin.h"
#include "providers/app_state.h"
#include "screens/chat/voice/voice_player_controller.h"
#include "screens/chat/voice/voice_record_overlay.h"
#include "screens/chat/voice/voice_recorder_controller.h"
#include "screens/chat/voice/voice_slide.h"
#include "services/media_token_service.h"
#include "services/voice_cache.h"
#include "support/await.h"
#include "support/suite.h"
#include "widgets/notice_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(veyra::VoiceSlideAction)
Q_DECLARE_METATYPE(veyra::VoicePlayerController::Tap)

namespace {

// ann is u1, the account whose sign-in init stores; kChat is the private chat between u1 and u2
// that init seeds.
constexpr test::SeedAccount kAnn { "u1", "ann", "ann-pass" };
const QString kChat = QStringLiteral("u1:u2");

// Writes a few bytes where it is told to record, and hands the file back when stopped.
class FakeRecorder final : public engine::AudioRecorder
{
public:
    // One case clears this so that hasInputDevice reports no microphone.
    bool inputDevice = true;
    QString path;
    bool recording = false;

    bool hasInputDevice() const override { return inputDevice; }
    // Writes real bytes so the file exists for the cases that wait for its removal; a failed open
    // or write throws to the caller.
    void start(const QString &filePath, engine::RecordingConfig) override
    {
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write("fake m4a audio") < 0)
            throw std::runtime_error("cannot write");
        path = filePath;
        recording = true;
    }
    // Returns the path from the last start, even if cancel has already removed that file.
    QCoro::Task<std::optional<QString>> stop() override
    {
        recording = false;
        co_return path;
    }
    // Deletes the recorded file, so a cancelled take leaves nothing on disk.
    void cancel() override
    {
        recording = false;
        QFile::remove(path);
    }
    bool isRecording() const override { return recording; }
};

// Follows the calls like a player that plays at once.
class FakePlayer final : public engine::AudioPlayer
{
public:
    // sources and calls record every request in order; position and duration change only when set
    // by hand or by finish, since nothing advances them.
    QList<QUrl> sources;
    QStringList calls;
    engine::PlaybackState playback = engine::PlaybackState::Stopped;
    qint64 position = 0;
    qint64 duration = 0;

    void setSource(const QUrl &source) override { sources << source; }
    void play() override { setState(engine::PlaybackState::Playing, QStringLiteral("play")); }
    void pause() override { setState(engine::PlaybackState::Paused, QStringLiteral("pause")); }
    void stop() override { setState(engine::PlaybackState::Stopped, QStringLiteral("stop")); }
    void seek(qint64 positionMs) override
    {
        position = positionMs;
        calls << QStringLiteral("seek %1").arg(positionMs);
    }
    void setVolume(double) override { }
    engine::PlaybackState state() const override { return playback; }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }

    // Acts as the end of playback: the position jumps to the duration, then completed is emitted
    // before stateChanged.
    void finish()
    {
        position = duration;
        playback = engine::PlaybackState::Stopped;
        Q_EMIT completed();
        Q_EMIT stateChanged(playback);
    }

private:
    // Each transport call is logged and the new state is reported at once, with no loading delay.
    void setState(engine::PlaybackState state, const QString &call)
    {
        calls << call;
        playback = state;
        Q_EMIT stateChanged(state);
    }
};

// A task started now whose outcome the case reads later, while it moves the virtual clock.
template<typename T> struct Started
{
    // Holds the outcome that the runner records; it is shared so that the runner and this holder
    // both keep it alive.
    std::shared_ptr<test::detail::AwaitState<T>> state;
    QCoro::Task<> runner;

    explicit Started(QCoro::Task<T> task)
        : state(std::make_shared<test::detail::AwaitState<T>>())
        , runner(test::detail::runInto<T>(std::move(task), state))
    { }
    bool done() const { return state->done; }
    // Empty while no error is stored; otherwise the what() text of the std::exception the task
    // threw.
    QString errorText() const
    {
        if (!state->error)
            return {};
        try {
            std::rethrow_exception(state->error);
        } catch (const std::exception &error) {
            return QString::fromStdString(error.what());
        }
        return {};
    }
};

} // namespace

class TestVoiceNotes : public test::AppStateTestBase
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    QWidget *m_screen = nullptr;
    NoticeHost *m_notices = nullptr;
    std::unique_ptr<QTemporaryDir> m_temp;
    // Points at the FakeRecorder built by the most recent createRecorder call.
    FakeRecorder *m_recorder = nullptr;
    // Every message that a recorder controller reports as sent; init clears it for each case.
    QList<MessageModel> m_sent;

    // The current install's fake clock; the same clock is handed to the controllers, the caches
    // and the notice host.
    test::FakeClock &clock() { return install().clock; }

    // Builds a controller parented to m_screen, so it is deleted with the window in cleanup. It
    // always has microphone permission, records into the temporary folder, sends to kChat with u2
    // as the target, and adds each sent message to m_sent.
    VoiceRecorderController *newRecorder()
    {
        SystemServices services;
        services.createRecorder = [this] {
            auto recorder = std::make_unique<FakeRecorder>();
            m_recorder = recorder.get();
            return recorder;
        };
        services.askMicrophone = []() -> QCoro::Task<bool> { co_return true; };
        services.temporaryFolder = [this] { return std::optional<QString>(m_temp->path()); };
        auto *controller
            = new VoiceRecorderController(m_screen, m_state->outbox(), clock(), services, [] {
                  return VoiceTarget { kChat, QStringLiteral("u2") };
              });
        connect(controller, &VoiceRecorderController::messageSent, this,
            [this](const MessageModel &message) { m_sent << message; });
        return controller;
    }

    // Holds the button from now until the case lets go.
    void press(VoiceRecorderController &controller)
    {
        // Recording starts asynchronously after the press, so this waits until isRecording turns
        // true.
        controller.onPointerDown(QPointF(100, 20));
        QTRY_VERIFY(controller.isRecording());
    }

    VoiceCache::Settings cacheSettings(VoiceCache::Downloader downloader)
    {
        // Uses the given downloader with the temporary folder and the standard size cap.
        return VoiceCache::Settings { std::move(downloader),
            [this] { return std::optional<QString>(m_temp->path()); }, VoiceCache::kSizeCap };
    }

    // The real downloader, on the virtual clock.
    VoiceCache::Settings realCacheSettings()
    {
        // Keeps the default settings built on the fake clock and only moves the folder into the
        // temporary directory, so the real downloader's timing follows advance().
        VoiceCache::Settings settings = VoiceCache::_default(clock());
        settings.temporaryFolder = [this] { return std::optional<QString>(m_temp->path()); };
        return settings;
    }

    // Uploads the bytes through the API and returns the media_url the server assigns. It returns
    // an empty string if writing the file or the upload fails.
    QString uploadVoice(const QByteArray &bytes)
    {
        const QString file = m_temp->filePath(QStringLiteral("upload.m4a"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
        out.close();
        const ApiResponse response = test::await(m_state->api().uploadAudio(file));
        if (!response.isSuccess() || !response.data)
            return {};
        return QString::fromStdString((*response.data)["media_url"].get<std::string>());
    }

    QString notice() const
    {
        // Empty when no notice is showing, so a case can compare against an empty string.
        return m_notices->isShowingNotice() ? m_notices->noticeText() : QString();
    }

private Q_SLOTS:
    void init()
    {
        devserver::StateBuilder builder;
        builder.user("u1", "ann", "ann-pass", "Ann")
            .user("u2", "bob", "bob-pass", "Bob")
            .friends("u1", "u2")
            .privateChat(kChat, "u1", "u2");
        // The seeded server comes first, then the install that stores ann's sign-in, and only then
        // the state, whose initialisation must end with a current user.
        m_fixture = std::make_unique<test::DevServerFixture>(builder.build());
        m_install = std::make_unique<test::Install>();
        install().storeSignIn(kAnn);
        test::await(newState().initialize());
        QVERIFY(m_state->account().currentUser());
        m_state->events().detach();
        m_temp = std::make_unique<QTemporaryDir>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 600);
        m_screen = new QWidget(m_window.get());
        m_screen->resize(400, 600);
        m_notices = new NoticeHost(m_window.get(), clock());
        m_window->show();
        m_sent.clear();
    }
    void cleanup()
    {
        // Lets pending server work finish before the window goes, which also deletes the
        // controllers parented to m_screen; the folder and then the fixture follow.
        QVERIFY(m_fixture->settle());
        m_window.reset();
        m_temp.reset();
        stopFixture();
    }

    // ---- Rules ----

    void levelFromDb_data()
    {
        QTest::addColumn<double>("db");
        QTest::addColumn<double>("level");
        // The rows fit a linear map from -55 dBFS, giving 0, to -10 dBFS, giving 1, clamped
        // outside that range. For example, -32.5 is halfway: (-32.5 + 55) / 45 = 0.5.
        QTest::newRow("-60 dBFS") << -60.0 << 0.0;
        QTest::newRow("-55 dBFS") << -55.0 << 0.0;
        QTest::newRow("-32.5 dBFS") << -32.5 << 0.5;
        QTest::newRow("-10 dBFS") << -10.0 << 1.0;
        QTest::newRow("-5 dBFS") << -5.0 << 1.0;
        QTest::newRow("silence") << -160.0 << 0.0;
    }
    void levelFromDb()
    {
        QFETCH(double, db);
        QFETCH(double, level);
        QCOMPARE(VoiceRecorderController::levelFromDb(db), level);
    }

    void slideDecisions_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<VoiceSlideAction>("action");
        // Thresholds are strict: exactly 80 up or 90 right does nothing, while 81 and 91 act.
        // Sideways drift limits an upward cancel in proportion to its height: 60 aside blocks it
        // at 81 up but not at 100. A left slide with 100 down does nothing, while 70 down cancels
        // it, and when both up and left qualify, up wins.
        QTest::newRow("still") << QPointF(0, 0) << VoiceSlideAction::none;
        QTest::newRow("exactly 80 up") << QPointF(0, -80) << VoiceSlideAction::none;
        QTest::newRow("81 up, 60 aside") << QPointF(60, -81) << VoiceSlideAction::none;
        QTest::newRow("81 up, 50 aside") << QPointF(50, -81) << VoiceSlideAction::cancelUp;
        QTest::newRow("100 up, 60 aside") << QPointF(-60, -100) << VoiceSlideAction::cancelUp;
        QTest::newRow("100 left, 100 down") << QPointF(-100, 100) << VoiceSlideAction::none;
        QTest::newRow("100 left, 70 down") << QPointF(-100, 70) << VoiceSlideAction::cancelLeft;
        QTest::newRow("91 right, 60 up") << QPointF(91, -60) << VoiceSlideAction::toText;
        QTest::newRow("91 right, 10 down") << QPointF(91, 10) << VoiceSlideAction::toText;
        QTest::newRow("exactly 90 right") << QPointF(90, 0) << VoiceSlideAction::none;
        QTest::newRow("up beats left") << QPointF(-90, -200) << VoiceSlideAction::cancelUp;
    }
    void slideDecisions()
    {
        QFETCH(QPointF, offset);
        QFETCH(VoiceSlideAction, action);
        // Compared through toString so that a failure prints the action names.
        QCOMPARE(toString(decideVoiceSlide(offset)), toString(action));
    }

    void talkTexts_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<VoiceSlideAction>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << false << VoiceSlideAction::none << QStringLiteral("按住 说话");
        // Before the recorder starts the button still invites, wherever the pointer went.
        QTest::newRow("idle, slid up")
            << false << VoiceSlideAction::cancelUp << QStringLiteral("按住 说话");
        QTest::newRow("recording") << true << VoiceSlideAction::none << QStringLiteral("松开发送");
        QTest::newRow("slid up") << true << VoiceSlideAction::cancelUp
                                 << QStringLiteral("松开取消");
        QTest::newRow("slid left")
            << true << VoiceSlideAction::cancelLeft << QStringLiteral("松开取消");
        QTest::newRow("slid right")
            << true << VoiceSlideAction::toText << QStringLiteral("松手转文字");
    }
    void talkTexts()
    {
        QFETCH(bool, recording);
        QFETCH(VoiceSlideAction, action);
        QFETCH(QString, text);
        QCOMPARE(talkButtonText(recording, action), text);
    }

    void tapRules_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<VoicePlayerController::Tap>("tap");
        using Tap = VoicePlayerController::Tap;
        // A finished message restarts. A paused one within 150 ms of its end also restarts (2850
        // of 3000), while one ms earlier it resumes (2849). With duration 0 the end is unknown, so
        // a playing message simply pauses.
        QTest::newRow("completed") << true << qint64(3000) << qint64(3000) << false << Tap::restart;
        QTest::newRow("playing") << false << qint64(3000) << qint64(1000) << true << Tap::pause;
        QTest::newRow("paused") << false << qint64(3000) << qint64(1000) << false << Tap::resume;
        QTest::newRow("paused 150 ms before the end")
            << false << qint64(3000) << qint64(2850) << false << Tap::restart;
        QTest::newRow("paused 151 ms before the end")
            << false << qint64(3000) << qint64(2849) << false << Tap::resume;
        QTest::newRow("duration unknown")
            << false << qint64(0) << qint64(2900) << true << Tap::pause;
    }
    void tapRules()
    {
        QFETCH(bool, completed);
        QFETCH(qint64, duration);
        QFETCH(qint64, position);
        QFETCH(bool, playing);
        QFETCH(VoicePlayerController::Tap, tap);
        QCOMPARE(int(VoicePlayerController::decideTap(completed, duration, position, playing)),
            int(tap));
    }

    void cacheFileNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("extension");
        // The extension is read from the path alone and lower-cased. A dot only in the host, no
        // dot at all, a suffix longer than 6, or one not on the allowed list all fall back to
        // .m4a.
        QTest::newRow("upper case with a query")
            << QStringLiteral("/media/a.OPUS?token=x") << QStringLiteral(".opus");
        QTest::newRow("absolute") << QStringLiteral("https://h/media/v.mp3")
                                  << QStringLiteral(".mp3");
        QTest::newRow("unknown") << QStringLiteral("/media/a.weird") << QStringLiteral(".m4a");
        QTest::newRow("longer than 6")
            << QStringLiteral("/media/a.abcdefg") << QStringLiteral(".m4a");
        QTest::newRow("no dot") << QStringLiteral("/media/voice") << QStringLiteral(".m4a");
        QTest::newRow("dot in the host only")
            << QStringLiteral("https://files.example/voice") << QStringLiteral(".m4a");
        QTest::newRow("path outside the list")
            << QStringLiteral("/media/x.exe") << QStringLiteral(".m4a");
    }
    void cacheFileNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, extension);
        QCOMPARE(VoiceCache::_voiceFileExtension(key), extension);
        // The file name is the hex SHA-1 of the whole key, query included, followed by that
        // extension.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
        QCOMPARE(VoiceCache::fileNameFor(key), digest + extension);
    }

    void overlayTexts()
    {
        QCOMPARE(VoiceRecordOverlay::timeLine(0, 60), QStringLiteral("0\" / 剩 60\""));
        // The remaining time never drops below 0: 61 seconds against a 60-second limit shows 0
        // left.
        QCOMPARE(VoiceRecordOverlay::timeLine(61, 60), QStringLiteral("61\" / 剩 0\""));
        QVERIFY(!VoiceRecordOverlay::isBright(18, 24));
        QVERIFY(VoiceRecordOverlay::isBright(19, 24));
        QVERIFY(VoiceRecordOverlay::isBright(0, 3));
        QCOMPARE(VoiceRecordOverlay::lookOf(VoiceSlideAction::cancelLeft).label,
            QStringLiteral("松开取消"));
        QCOMPARE(VoiceRecordOverlay::lookOf(VoiceSlideAction::toText).label,
            QStringLiteral("松手转文字"));
        QCOMPARE(
            VoiceRecordOverlay::lookOf(VoiceSlideAction::none).label, QStringLiteral("松开发送"));
    }

    // ---- Recording ----

    // Whole seconds from the recorder's start to the release decide; a short one is dropped.
    void releaseAfter_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("sends");
        QTest::newRow("0.9 s") << 900 << false;
        QTest::newRow("1.0 s") << 1000 << true;
    }
    void releaseAfter()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, sends);
        VoiceRecorderController &controller = *newRecorder();
        press(controller);
        // The path is set once recording has started; the file sits in the temporary folder with a
        // fixed prefix and the .m4a suffix.
        const QString file = *controller.recordPath();
        QVERIFY(file.startsWith(m_temp->path() + QStringLiteral("/veyra_voice_")));
        QVERIFY(file.endsWith(QStringLiteral(".m4a")));
        // One amplitude of -32.5 dBFS becomes level 0.5 as the newest of 24 bars, per levelFromDb.
        controller._onAmplitude(-32.5);
        QCOMPARE(controller.levels().size(), 24);
        QCOMPARE(controller.levels().last(), 0.5);
        // Only the fake clock moves, so the hold lasts exactly heldMs. 900 ms is 0 whole seconds
        // and is dropped; 1000 ms is 1 second and is sent with duration 1.
        clock().advance(std::chrono::milliseconds(heldMs));
        controller.onPointerUp();
        QTRY_VERIFY(!controller.isRecording());
        if (sends) {
            QTRY_COMPARE(m_sent.size(), 1);
            QCOMPARE(m_sent.first().contentType, QStringLiteral("audio"));
            QCOMPARE(m_sent.first().audioDurationSeconds, 1);
            QVERIFY(!notice().contains(QStringLiteral("说话时间太短")));
        } else {
            QTRY_COMPARE(notice(), QStringLiteral("说话时间太短"));
            // settle lets any pending request finish first, so zero uploads means none was made.
            QVERIFY(m_fixture->settle());
            QCOMPARE(countOf(QStringLiteral("POST /api/upload/audio")), 0);
        }
        // Sent or dropped, the recording does not stay behind.
        QTRY_VERIFY(!QFile::exists(file));
    }

    void stopsBySelfAtSixtySeconds()
    {
        VoiceRecorderController &controller = *newRecorder();
        press(controller);
        // At 59.8 s it still records and counts 59 whole seconds; 200 ms more reaches 60 s, where
        // it stops and sends on its own.
        clock().advance(59'800ms);
        QVERIFY(controller.isRecording());
        QCOMPARE(controller.recordSeconds(), 59);
        clock().advance(200ms);
        QTRY_COMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent.first().audioDurationSeconds, 60);
        QCOMPARE(m_sent.first().chatId, kChat);
        // A release after the automatic send must not send or upload a second time.
        controller.onPointerUp();
        QVERIFY(m_fixture->settle());
        QCOMPARE(countOf(QStringLiteral("POST /api/upload/audio")), 1);
        QCOMPARE(m_sent.size(), 1);
    }

    void slidingAwayCancelsSilently_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("systemCancel");
        // The moves are relative to the press at (100, 20): (100, -80) is 100 up, and (-10, 20) is
        // 110 left, both past the cancel thresholds. The last row stays put and has the system
        // cancel the pointer instead.
        QTest::newRow("slid up") << QPointF(100, -80) << false;
        QTest::newRow("slid left") << QPointF(-10, 20) << false;
        QTest::newRow("pointer taken away") << QPointF(100, 20) << true;
    }
    void slidingAwayCancelsSilently()
    {
        QFETCH(QPointF, to);
        QFETCH(bool, systemCancel);
        VoiceRecorderController &controller = *newRecorder();
        press(controller);
        const QString file = *controller.recordPath();
        clock().advance(3s);
        controller._onVoicePointerMove(to);
        if (systemCancel)
            controller.onPointerCancel();
        else
            controller.onPointerUp();
        // Each way out leaves no file, no message, no notice and no upload.
        QTRY_VERIFY(!QFile::exists(file));
        QVERIFY(m_fixture->settle());
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(notice(), QString());
        QCOMPARE(countOf(QStringLiteral("POST /api/upload/audio")), 0);
    }

    void noInputDeviceSaysSo()
    {
        SystemServices services;
        // Permission is granted but this recorder reports no input device, so the failure comes
        // from the device check alone.
        services.createRecorder = [] {
            auto recorder = std::make_unique<FakeRecorder>();
            recorder->inputDevice = false;
            return recorder;
        };
        services.askMicrophone = []() -> QCoro::Task<bool> { co_return true; };
        auto *controller
            = new VoiceRecorderController(m_screen, m_state->outbox(), clock(), services, [] {
                  return VoiceTarget { kChat, std::nullopt };
              });
        controller->onPointerDown(QPointF());
        QTRY_COMPARE(notice(), QStringLiteral("录音启动失败: 没有找到可用的麦克风"));
        QVERIFY(!controller->isRecording());
    }

    // ---- Playback and the cache ----

    void newerTapSupersedesOlder()
    {
        int downloads = 0;
        auto cache = std::make_unique<VoiceCache>(
            cacheSettings([this, &downloads](QUrl uri, QString part) -> QCoro::Task<> {
                ++downloads;
                // a's download waits 5 s and then fails, while b's waits 1 s and writes the file,
                // so the older tap finishes last and with an error.
                const bool slowFailure = uri.path().endsWith(QStringLiteral("a.m4a"));
                co_await clock().sleep(slowFailure ? 5s : 1s);
                if (slowFailure)
                    throw std::runtime_error("A went wrong");
                QFile file(part);
                if (file.open(QIODevice::WriteOnly))
                    file.write("voice");
            }),
            QStringLiteral("u1"));
        FakePlayer *player = nullptr;
        const MediaTokenService addresses;
        VoicePlayerController controller(
            m_screen, std::move(cache),
            [&player] {
                auto made = std::make_unique<FakePlayer>();
                player = made.get();
                return made;
            },
            addresses);
        MessageModel a;
        a.id = QStringLiteral("a");
        a.contentType = QStringLiteral("audio");
        a.mediaUrl = QStringLiteral("/media/a.m4a");
        MessageModel b = a;
        b.id = QStringLiteral("b");
        b.mediaUrl = QStringLiteral("/media/b.m4a");

        Started<void> first(controller._playAudio(a));
        QCOMPARE(controller.voiceLoadingId(), QStringLiteral("a"));
        // Tapping b while a is still loading makes b the current request. b is done after 1 s, and
        // a's failure at 5 s must neither play anything nor show a notice.
        Started<void> second(controller._playAudio(b));
        clock().advance(1s);
        QTRY_VERIFY(second.done());
        clock().advance(4s);
        QTRY_VERIFY(first.done());
        QVERIFY(player);
        // Only b's cached file ever reached the player.
        QCOMPARE(player->sources.size(), 1);
        QVERIFY(
            player->sources.first().toLocalFile().endsWith(VoiceCache::fileNameFor(*b.mediaUrl)));
        QCOMPARE(controller.playingMessageId(), QStringLiteral("b"));
        QVERIFY(controller.isVoicePlaying(QStringLiteral("b")));
        QCOMPARE(notice(), QString());
        QCOMPARE(downloads, 2);

        // The loaded message: pause, resume, and after its end a restart from 0.
        player->position = 1000;
        player->duration = 3000;
        test::await(controller._playAudio(b));
        test::await(controller._playAudio(b));
        player->finish();
        QVERIFY(controller.isVoicePlayed(QStringLiteral("b")));
        test::await(controller._playAudio(b));
        QCOMPARE(player->calls,
            QStringList({ QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("play"),
                QStringLiteral("seek 0"), QStringLiteral("play") }));
        QCOMPARE(downloads, 2);
    }

    void oneDownloadPerKey()
    {
        int downloads = 0;
        VoiceCache cache(cacheSettings([this, &downloads](QUrl, QString part) -> QCoro::Task<> {
            ++downloads;
            co_await clock().sleep(1s);
            QFile file(part);
            if (file.open(QIODevice::WriteOnly))
                file.write("voice");
        }),
            QStringLiteral("u1"));
        const QString key = QStringLiteral("/media/v.ogg");
        // Two requests for one key, made before either completes, share a single download and get
        // the same path after 1 s.
        Started<std::optional<QString>> tap(
            cache._cacheVoice(key, QStringLiteral("https://h/media/v.ogg")));
        Started<std::optional<QString>> prefetch(
            cache._cacheVoice(key, QStringLiteral("https://h/media/v.ogg")));
        clock().advance(1s);
        QTRY_VERIFY(tap.done() && prefetch.done());
        QCOMPARE(downloads, 1);
        QVERIFY(tap.state->value && *tap.state->value);
        QCOMPARE(**tap.state->value, **prefetch.state->value);
        QVERIFY((*tap.state->value)->endsWith(VoiceCache::fileNameFor(key)));
        // The downloader wrote to the part path it was given, and no .part file is left beside the
        // final one.
        QVERIFY(!QFile::exists(**tap.state->value + QStringLiteral(".part")));
        // The file on disk serves the next request.
        QCOMPARE(test::await(cache._cacheVoice(key, QString())), *tap.state->value);
        QCOMPARE(downloads, 1);
    }

    void downloadsFromTheLocalServer()
    {
        // Real bytes are uploaded first so that the real downloader has something to fetch.
        const QString mediaUrl = uploadVoice("local server voice bytes");
        QVERIFY(!mediaUrl.isEmpty());
        VoiceCache cache(realCacheSettings(), QStringLiteral("u1"));
        const std::optional<QString> path
            = test::await(cache._cacheVoice(mediaUrl, AppConfig::mediaUrl(mediaUrl)));
        QVERIFY(path);
        QVERIFY(path->startsWith(*cache.folder()));
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("local server voice bytes"));

        // Another account does not see it; sign-out clears every account's files.
        VoiceCache other(realCacheSettings(), QStringLiteral("u2"));
        QVERIFY(*other.folder() != *cache.folder());
        VoiceCache::clearAll(m_temp->path());
        QVERIFY(!QFile::exists(*path));
    }

    void missingVoiceShowsTheStatus()
    {
        const MediaTokenService addresses;
        VoicePlayerController controller(
            m_screen, std::make_unique<VoiceCache>(realCacheSettings(), QStringLiteral("u1")),
            [] { return std::make_unique<FakePlayer>(); }, addresses);
        MessageModel missing;
        missing.id = QStringLiteral("m");
        missing.contentType = QStringLiteral("audio");
        missing.mediaUrl = QStringLiteral("/media/nothing-here.m4a");
        // The real downloader gets HTTP 404 for a file never uploaded. The notice must carry the
        // playback-failure prefix and that status, with no question mark, and nothing is left
        // playing.
        test::await(controller._playAudio(missing));
        const QString shown = notice();
        QVERIFY2(shown.startsWith(QStringLiteral("语音播放失败：")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("语音下载失败: HTTP 404")), qPrintable(shown));
        QVERIFY(!shown.contains(QLatin1Char('?')));
        QCOMPARE(controller.playingMessageId(), std::nullopt);
    }

    void stalledDownloadFailsAfterTwentySeconds()
    {
        const QString mediaUrl = uploadVoice("late voice");
        QVERIFY(!mediaUrl.isEmpty());
        VoiceCache cache(realCacheSettings(), QStringLiteral("u1"));
        const QString path = QUrl(AppConfig::mediaUrl(mediaUrl)).path();
        // Holds the server's answer to the next request for this path, so the download stalls once
        // the request arrives.
        server().holdNext(1, path);
        Started<std::optional<QString>> download(
            cache._cacheVoice(mediaUrl, AppConfig::mediaUrl(mediaUrl)));
        // Waits on real events until the request is held; if it never is, the message lists the
        // requests the server saw.
        QTRY_VERIFY2(
            server().heldAnswers() == 1, qPrintable(requestLines().join(QLatin1Char(','))));
        // 19.9 s of fake time is not enough; the extra 100 ms that reaches 20 s must end the
        // download with the timeout message.
        clock().advance(19'900ms);
        QCoreApplication::processEvents();
        QVERIFY2(!download.done(), qPrintable(download.errorText()));
        clock().advance(100ms);
        QTRY_VERIFY(download.done());
        QCOMPARE(download.errorText(), QStringLiteral("语音下载超时"));
        // The answer that comes after the limit leaves nothing behind either.
        server().releaseHeld();
        QVERIFY(m_fixture->settle());
        // No file, partial or final, may remain in the account's cache folder.
        QVERIFY(QDir(*cache.folder()).entryList(QDir::Files).isEmpty());
    }
};

VEYRA_TEST_MAIN(TestVoiceNotes)
#include "tst_voice_notes.moc"
