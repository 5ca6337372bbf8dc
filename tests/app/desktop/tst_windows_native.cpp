/*
 * Tests WindowsNative, which plays sounds, flashes the taskbar entry, focuses the main window and
 * hands over foreground rights through a function table it binds with WindowsNative::useBinder.
 * Most tests use RecordingNativeTable, whose fields script each call's answer, exception or
 * refused allocation and record what was passed, including a live list of records and out values
 * not yet given back. init installs a fresh table before every test. After each call, lastStatus
 * and windowSource are read to check the text left by the last operation and where the main window
 * was found. The last two tests bind bindStandInNativeFunctions and standInNativeBinder instead,
 * against real QWindows and real files.
 */
#include "desktop/platform/native_calls_standin.h"
#include "desktop/windows_native.h"
#include "recording_native_table.h"
#include "support/suite.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace veyra;
using veyra::test::RecordingNativeTable;

namespace {

using Windows = std::vector<RecordingNativeTable::FakeWindow>;
// As the lookup rows show, fake windows carrying kOwn are treated as this process's windows, while
// kOther ones are skipped.
constexpr std::uint32_t kOwn = 4242;
constexpr std::uint32_t kOther = 77;
// Status expected whenever no window of this process can be found.
const QString kNoWindow = QStringLiteral("未找到本进程的可见窗口");

} // namespace

// Registered so these types can be used as QTest data columns.
Q_DECLARE_METATYPE(Windows)
Q_DECLARE_METATYPE(native::Window)

class TestWindowsNative : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordingNativeTable> table;

private Q_SLOTS:
    void init()
    {
        table = std::make_unique<RecordingNativeTable>();
        // Each useBinder call starts over with the new binder, which later tests rely on after
        // failedBindingIsPermanent has left a failed binding.
        WindowsNative::useBinder(table->binder());
    }

    void failedBindingIsPermanent()
    {
        int attempts = 0;
        // The binder fails and fills error. It is counted to prove that it runs only once.
        WindowsNative::useBinder([&](native::Functions &, std::string &error) {
            ++attempts;
            error = "winmm.dll: not found";
            return false;
        });
        // The status is a fixed prefix followed by the error text the binder wrote.
        const QString status = QStringLiteral("DLL 加载失败: winmm.dll: not found");
        QVERIFY(!WindowsNative::playSoundFile(QStringLiteral("/a.wav")));
        QCOMPARE(WindowsNative::lastStatus(), status);
        QVERIFY(!WindowsNative::requestUserAttention());
        QVERIFY(!WindowsNative::focusMainWindow());
        QVERIFY(!WindowsNative::allowAnyForeground());
        // Four operations but one binding attempt: the failure is kept, and each later call fails
        // with the same status without calling the binder again.
        QCOMPARE(attempts, 1);
        QCOMPARE(WindowsNative::lastStatus(), status);
        // No window lookup ran, so no source is reported.
        QVERIFY(WindowsNative::windowSource().isNull());
    }

    void mainWindowLookup_data()
    {
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<native::Window>("console");
        QTest::addColumn<bool>("enumThrows");
        QTest::addColumn<native::Window>("expected");
        QTest::addColumn<QString>("source");

        // A minimized window is still visible; one hidden to the tray is not.
        QTest::newRow("first visible window of this process") << Windows {
            { 1, true, kOther }, { 2, false, kOwn }, { 3, true, kOwn }, { 4, true, kOwn }
        } << native::Window(0) << false << native::Window(3) << "EnumWindows";
        // In the first row, window 1 belongs to another process and window 2 is hidden, so 3, the
        // first visible own window, wins over 4. In this row only a hidden own window remains and
        // there is no console window, so nothing is found and the source reads 无.
        QTest::newRow("hidden to the tray, no console")
            << Windows { { 1, true, kOther }, { 2, false, kOwn } } << native::Window(0) << false
            << native::Window(0) << "无";
        // When no own window is visible, the console window returned by GetConsoleWindow is used.
        QTest::newRow("hidden to the tray, started from a console")
            << Windows { { 2, false, kOwn } } << native::Window(90) << false << native::Window(90)
            << "GetConsoleWindow";
        // enumThrows makes the enumeration throw; despite the console window nothing is found, and
        // "before" means the source set by the earlier call must remain.
        QTest::newRow("enumeration fails") << Windows { { 3, true, kOwn } } << native::Window(90)
                                           << true << native::Window(0) << "before";
    }

    void mainWindowLookup()
    {
        QFETCH(Windows, windows);
        QFETCH(native::Window, console);
        QFETCH(bool, enumThrows);
        QFETCH(native::Window, expected);
        QFETCH(QString, source);

        // A lookup that fails leaves the previous source in place.
        table->windows = { { 8, true, kOwn } };
        // One successful lookup on window 8 sets EnumWindows as the earlier source; its flash is
        // then cleared so only this row's flashes are counted.
        QVERIFY(WindowsNative::requestUserAttention());
        table->flashes.clear();
        table->windows = windows;
        table->console = console;
        table->enumThrows = enumThrows;
        const QString expectedSource
            = source == QLatin1String("before") ? QStringLiteral("EnumWindows") : source;

        // requestUserAttention succeeds exactly when a window is found.
        QCOMPARE(WindowsNative::requestUserAttention(), expected != 0);
        QCOMPARE(WindowsNative::windowSource(), expectedSource);
        if (expected == 0) {
            QCOMPARE(WindowsNative::lastStatus(), kNoWindow);
            QVERIFY(table->flashes.empty());
        } else {
            QCOMPARE(WindowsNative::lastStatus(), QStringLiteral("任务栏闪烁已触发"));
            QCOMPARE(table->flashes.size(), size_t(1));
            const native::FlashInfo &flash = table->flashes.front();
            // Every field of the flash record is pinned: its size, the target window, the flag
            // bits, a count of 3 and a timeout of 0.
            QCOMPARE(flash.cbSize, 32u);
            QCOMPARE(flash.hwnd, expected);
            QCOMPARE(flash.dwFlags, 0x0Fu);
            QCOMPARE(flash.uCount, 3u);
            QCOMPARE(flash.dwTimeout, 0u);
        }

        // focusMainWindow performs its own lookup and must reach the same window.
        QCOMPARE(WindowsNative::focusMainWindow(), expected != 0);
        if (expected == 0) {
            QCOMPARE(WindowsNative::lastStatus(), kNoWindow);
            QVERIFY(table->shown.empty());
        } else {
            QCOMPARE(WindowsNative::lastStatus(), QStringLiteral("已聚焦主窗口"));
            // The window is shown with command 9 before it is put in the foreground.
            QCOMPARE(table->shown.back(), std::make_pair(expected, std::int32_t(9)));
            QCOMPARE(table->focused.back(), expected);
        }
        // Every record and out value went back.
        QVERIFY(table->live.empty());
    }

    // Each row names an operation and a failure mode: empty for none, zero for a FALSE answer,
    // throw for an exception, alloc for a refused allocation. It then gives the result and status
    // expected.
    void outcomes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("status");

        // The path, including its non-ASCII character, appears unchanged in the status.
        QTest::newRow("play started") << "play"
                                      << "" << true << "PlaySound 已开始播放: /s/中.wav";
        QTest::newRow("play refused") << "play"
                                      << "zero" << false << "PlaySound 返回 FALSE";
        QTest::newRow("play throws") << "play"
                                     << "throw" << false << "PlaySound 异常: device lost";
        QTest::newRow("play no buffer") << "play"
                                        << "alloc" << false << "字符串分配失败";
        QTest::newRow("flash refused") << "flash"
                                       << "zero" << false << "FlashWindowEx 返回 FALSE";
        QTest::newRow("flash throws") << "flash"
                                      << "throw" << false << "FlashWindowEx 异常: flash broke";
        QTest::newRow("flash no record") << "flash"
                                         << "alloc" << false << "FLASHWINFO 分配失败";
        QTest::newRow("focus refused") << "focus"
                                       << "zero" << false << "SetForegroundWindow 返回 FALSE";
        QTest::newRow("focus throws")
            << "focus"
            << "throw" << false << "SetForegroundWindow 异常: no foreground";
        QTest::newRow("allow") << "allow"
                               << "" << true << "已让渡置前权(ASFW_ANY)";
        QTest::newRow("allow refused") << "allow"
                                       << "zero" << false << "AllowSetForegroundWindow 返回 FALSE";
        QTest::newRow("allow throws")
            << "allow"
            << "throw" << false << "AllowSetForegroundWindow 异常: refused";
    }

    void outcomes()
    {
        QFETCH(QString, operation);
        QFETCH(QString, failure);
        QFETCH(bool, answer);
        QFETCH(QString, status);

        // One visible own window, so flash and focus reach the native call under test.
        table->windows = { { 5, true, kOwn } };
        const bool zero = failure == QLatin1String("zero");
        const bool throws = failure == QLatin1String("throw");
        const QString path = QStringLiteral("/s/中.wav");
        bool result = false;
        if (operation == QLatin1String("play")) {
            table->playAnswer = zero ? 0 : 1;
            table->playThrows = throws;
            // The path buffer takes two bytes per UTF-16 unit plus two for the terminator.
            // /s/中.wav has 8 units, so the refused size is 2 × 8 + 2 = 18 bytes.
            if (failure == QLatin1String("alloc"))
                table->refusedAllocation = 2 * size_t(path.size()) + 2;
            result = WindowsNative::playSoundFile(path);
        } else if (operation == QLatin1String("flash")) {
            table->flashAnswer = zero ? 0 : 1;
            table->flashThrows = throws;
            // Refusing exactly the record's size makes the flash record's allocation fail.
            if (failure == QLatin1String("alloc"))
                table->refusedAllocation = sizeof(native::FlashInfo);
            result = WindowsNative::requestUserAttention();
            // Also after an error the record went back.
            QVERIFY(table->live.empty());
        } else if (operation == QLatin1String("focus")) {
            table->foregroundAnswer = zero ? 0 : 1;
            table->foregroundThrows = throws;
            result = WindowsNative::focusMainWindow();
        } else {
            table->allowAnswer = zero ? 0 : 1;
            table->allowThrows = throws;
            result = WindowsNative::allowAnyForeground();
            // Unless it throws, the call is recorded with 0xFFFFFFFF as its only argument, which
            // the status text names ASFW_ANY.
            if (!throws)
                QCOMPARE(table->allowed, std::vector<std::uint32_t> { 0xFFFFFFFFu });
        }
        QCOMPARE(result, answer);
        QCOMPARE(WindowsNative::lastStatus(), status);
    }

    void onePathKeepsOneBuffer()
    {
        const QString path = QStringLiteral("C:/声音/veyra_notif_bell.wav");
        QVERIFY(WindowsNative::playSoundFile(path));
        QVERIFY(WindowsNative::playSoundFile(path));
        QVERIFY(WindowsNative::playSoundFile(QStringLiteral("/other.wav")));
        // Two allocations for three calls: repeating the same path reuses its buffer, and only a
        // new path allocates one.
        QCOMPARE(table->allocations, 2);
        QCOMPARE(table->playedBuffers[0], table->playedBuffers[1]);
        QCOMPARE(table->played[0].first, path);
        // The flags passed to the sound call are pinned as well.
        QCOMPARE(table->played[0].second, 0x20003u);
        const char16_t *buffer = table->playedBuffers[0];
        // The buffer holds UTF-16 and ends with a terminator right after the last character.
        QCOMPARE(buffer[path.size()], u'\0');
    }

    // The stand-in table, with real windows of this process.
    void standInFindsRestoresAndFocusesOwnWindow()
    {
        // Binds the functions that work on real windows. hidden is created but never shown, so it
        // must not be picked.
        WindowsNative::useBinder(bindStandInNativeFunctions);
        QWindow hidden;
        hidden.create();
        QWindow main;
        main.resize(200, 100);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Minimized, main is still visible, and focusMainWindow is expected to restore it.
        main.setWindowStates(Qt::WindowMinimized);

        QVERIFY(WindowsNative::focusMainWindow());
        QCOMPARE(WindowsNative::windowSource(), QStringLiteral("EnumWindows"));
        QCOMPARE(WindowsNative::lastStatus(), QStringLiteral("已聚焦主窗口"));
        QVERIFY(!(main.windowStates() & Qt::WindowMinimized));
        QVERIFY(WindowsNative::requestUserAttention());

        main.hide();
        // After hide no visible own window remains, so the lookup fails and the source becomes 无.
        // allowAnyForeground needs no window and still succeeds.
        QVERIFY(!WindowsNative::requestUserAttention());
        QCOMPARE(WindowsNative::lastStatus(), kNoWindow);
        QCOMPARE(WindowsNative::windowSource(), QStringLiteral("无"));
        QVERIFY(WindowsNative::allowAnyForeground());
    }

    // The media stack is loaded only for a sound that can play; without its library the call
    // fails with the reason instead of taking the program down.
    void standInPlaysOnlyWavFilesThroughItsSoundLibrary()
    {
        // Last: the stand-in's string buffers stay with WindowsNative for the process.
        const QString library = QStringLiteral("/nonexistent/data/sound.so");
        WindowsNative::useBinder(standInNativeBinder(library));
        QTemporaryDir dir;
        // A missing file gives a plain FALSE answer, as does a .wav file that holds no sound,
        // without touching the library.
        QVERIFY(!WindowsNative::playSoundFile(dir.filePath(QStringLiteral("gone.wav"))));
        QCOMPARE(WindowsNative::lastStatus(), QStringLiteral("PlaySound 返回 FALSE"));
        const QString notes = written(dir.filePath(QStringLiteral("notes.wav")), "not a sound");
        QVERIFY(!notes.isEmpty());
        QVERIFY(!WindowsNative::playSoundFile(notes));
        QCOMPARE(WindowsNative::lastStatus(), QStringLiteral("PlaySound 返回 FALSE"));

        // 8 kHz mono, 16 bit, four samples of silence.
        const QByteArray samples(8, '\0');
        // The RIFF size is 36 plus the data size, the fmt chunk is 16 bytes, and the byte rate is
        // 8000 × 2 = 16000 with a block of 2 bytes.
        const QByteArray wav = "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1)
            + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16) + "data"
            + le32(samples.size()) + samples;
        const QString bell = written(dir.filePath(QStringLiteral("bell.wav")), wav);
        QVERIFY(!bell.isEmpty());
        // Tried twice, and both attempts must report the exception with the library path in its
        // text.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(!WindowsNative::playSoundFile(bell));
            QVERIFY2(WindowsNative::lastStatus().startsWith(
                         QStringLiteral("PlaySound 异常: sound playback is not available: ")),
                qPrintable(WindowsNative::lastStatus()));
            QVERIFY(WindowsNative::lastStatus().contains(library));
        }
    }

private:
    // The path, or empty when the file could not be written.
    static QString written(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A short write counts as a failure as well.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    static QByteArray le16(quint16 value)
    {
        // Low byte first.
        return QByteArray(1, char(value & 0xFF)) + char(value >> 8);
    }

    static QByteArray le32(quint32 value)
    {
        // Lower 16 bits first, which gives the little-endian order the WAV header uses.
        return le16(quint16(value)) + le16(quint16(value >> 16));
    }
};

VEYRA_TEST_MAIN(TestWindowsNative)
#include "tst_windows_native.moc"
