// The soak: signed in against the in-process local server, 10 messages a second arrive into two
// private chats in turn, one of them open on the screen and the other behind it in the list, a
// picture of its own every 50th and a text of 3,000 characters every 20th. The push channel is cut
// twice for 10 s (the socket closed, new ones refused), after the warm-up. Toasts and sounds go
// through the program's own services, toasts through the stand-in shell. Figures: the resident
// memory's growth after the warm-up (the program's part, less what the local server and the bench
// keep of each message) with the memory minute by minute, the most child processes seen at once,
// every message of the open chat shown once, the other chat's unread count against what was sent,
// and the time from a message's push until it is shown (in the open chat, or in the list for the
// other one) and until its toast is asked for, at the 99th percentile, apart from the messages sent
// while the channel was cut, which come with the catching up once it is back. Run through
// scripts/bench, in a Release build, on a display:
//   bench_soak [seconds, 1200 unless given] [warm-up seconds, 300 or a quarter of the run]

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "desktop/windows_toast.h"
#include "devserver/route_support.h"
#include "devserver/state_builder.h"
#include "providers/desktop_services.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/main/main_screen.h"
#include "screens/root/shell_services.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "veyra_app.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <vector>

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;
using namespace std::chrono_literals;

namespace {

constexpr int kPerSecond = 10;
constexpr int kPictureEvery = 50;
constexpr int kLongTextEvery = 20;
constexpr int kLongTextLength = 3000;
constexpr int kCutSeconds = 10;
// Where in the part after the warm-up the two cuts start.
constexpr double kCutsAt[] = { 0.3, 0.65 };
constexpr int kDefaultSeconds = 20 * 60;
constexpr int kDefaultWarmUpSeconds = 5 * 60;
constexpr double kGrowthLimitMiB = 5;
constexpr int kChildLimit = 2;
constexpr int kShellOnItsOwnLimit = 2;
constexpr double kShownLimitMs = 1000;
constexpr SeedAccount kOwner { "u0", "owner", "owner-pass-1" };
const QString kOpenChat = QStringLiteral("p-open");
const QString kOtherChat = QStringLiteral("p-other");
// Between the two senders only: the program hears nothing of it.
const QString kCalibrationChat = QStringLiteral("p-calibration");

devserver::StateBuilder chats()
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("owner"), QStringLiteral("owner-pass-1"),
        QStringLiteral("Owner"));
    builder.user(QStringLiteral("u1"), QStringLiteral("li"), QStringLiteral("li-pass-1"),
        QStringLiteral("Li Hua"));
    builder.user(QStringLiteral("u2"), QStringLiteral("wang"), QStringLiteral("wang-pass-1"),
        QStringLiteral("王小明"));
    builder.privateChat(kOpenChat, QStringLiteral("u0"), QStringLiteral("u1"));
    builder.privateChat(kOtherChat, QStringLiteral("u0"), QStringLiteral("u2"));
    builder.privateChat(kCalibrationChat, QStringLiteral("u1"), QStringLiteral("u2"));
    builder.message(kOpenChat, QStringLiteral("u1"), QStringLiteral("开始"));
    builder.message(kOtherChat, QStringLiteral("u2"), QStringLiteral("开始"));
    return builder;
}

QByteArray pictureBytes()
{
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(200, 160, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The message of that number in the soak's mix: a picture with an address of its own (the same
// bytes, which the local server shares), a long text, or a short one. Texts begin with
// "soak <number>", by which their toasts are known.
devserver::DevMessage soakMessage(
    devserver::DevServer &server, const QByteArray &picture, const QString &senderId, int sequence)
{
    devserver::DevMessage message;
    message.senderId = senderId;
    if ((sequence + 1) % kPictureEvery == 0) {
        const QString path = QStringLiteral("/uploads/soak/picture-%1.jpg").arg(sequence);
        server.media().put(path, picture);
        message.contentType = QStringLiteral("image");
        message.mediaUrl = path;
        message.mediaThumbnailUrl = path;
        return message;
    }
    QString text = QStringLiteral("soak %1").arg(sequence);
    if ((sequence + 1) % kLongTextEvery == 0) {
        const QString filler = QStringLiteral(" 这是一段很长的消息，用来看长文本在聊天里的代价。");
        while (text.size() < kLongTextLength)
            text += filler;
        text.truncate(kLongTextLength);
    }
    message.content = text;
    return message;
}

// "soak <number>" of a text of the mix.
QString soakKey(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 1);
}

struct ProcessCount
{
    int children = 0;
    // Processes of the toast shell whose parent is not this one: the watcher it leaves behind
    // detached, and the toast a run is handing over to it.
    int shellOnItsOwn = 0;
};

// The processes whose parent is this one, and those of the toast shell wherever they run, now.
ProcessCount processesNow()
{
    const QByteArray own = QByteArray::number(getpid());
    const QString shell = QFileInfo(QStringLiteral(VEYRA_TOAST_SHELL)).canonicalFilePath();
    ProcessCount count;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == own) {
            ++count.children;
            continue;
        }
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(entry));
        if (exe.isSymLink() && exe.symLinkTarget() == shell)
            ++count.shellOnItsOwn;
    }
    return count;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// One message sent: when it was pushed, and when it was first shown and toasted (-1: not yet).
struct Sent
{
    QString id;
    bool open = false;
    // Sent while the push channel was cut, or before it was back.
    bool duringCut = false;
    qint64 pushedNs = 0;
    qint64 shownNs = -1;
    qint64 toastNs = -1;
};

std::vector<double> delaysMs(const std::vector<Sent> &sent, qint64 Sent::*when, bool duringCut)
{
    std::vector<double> delays;
    for (const Sent &message : sent) {
        if (message.*when >= 0 && message.duringCut == duringCut)
            delays.push_back(double(message.*when - message.pushedNs) / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

// What the local server and this bench keep of that many messages, in resident memory: as many
// posted into a chat the program is not in, with records like the run's.
double outsideCost(
    devserver::DevServer &server, devserver::DevChat &chat, const QByteArray &picture, size_t count)
{
    return residentCostOf([&] {
        struct Records
        {
            std::vector<Sent> sent;
            QHash<QString, size_t> bySequence;
            QHash<QString, size_t> byId;
        } records;
        for (size_t i = 0; i < count; ++i) {
            // Numbers of their own, so the pictures' addresses are not the run's.
            devserver::DevMessage message
                = soakMessage(server, picture, QStringLiteral("u1"), int(count + i));
            if (message.content)
                records.bySequence.insert(soakKey(*message.content), i);
            Sent record;
            record.id = devserver::postMessage(server, chat, std::move(message)).id;
            records.byId.insert(record.id, i);
            records.sent.push_back(record);
        }
        return records;
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    const QStringList arguments = application.arguments();
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : kDefaultSeconds;
    const int warmUpSeconds = arguments.size() > 2 ? arguments[2].toInt()
                                                   : std::min(kDefaultWarmUpSeconds, seconds / 4);
    if (seconds <= 0 || warmUpSeconds < 0 || warmUpSeconds >= seconds) {
        std::fprintf(stderr, "usage: bench_soak [seconds] [warm-up seconds, below the run]\n");
        return 2;
    }

    // Toasts run the stand-in shell the build put beside the program, not beside this bench. What
    // it writes for the desktop (the link handler, its log) goes to folders of the bench's own.
    QTemporaryDir desktopHome;
    if (!desktopHome.isValid()) {
        std::fprintf(stderr, "soak benchmark: no temporary folder\n");
        return 1;
    }
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TEMP" }) {
        const QString folder = desktopHome.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    WindowsToast::useShell(QStringLiteral(VEYRA_TOAST_SHELL), Clock::system());

    DevServerFixture server(chats().build());
    server.server().pushChannel().setRecordPushed(false);
    server.server().recordRequests(false);
    const QByteArray picture = pictureBytes();
    Install install;
    install.storeSignIn(kOwner);

    QElapsedTimer clock;
    clock.start();
    std::vector<Sent> sent;
    QHash<QString, size_t> bySequence; // "soak <n>" to its index in `sent`
    QHash<QString, size_t> byId; // the server's message id to its index in `sent`

    // The program's own toasts and sounds; a toast is counted when the store asks for it.
    ShellRun run(install);
    ShellServices services = run.services();
    services.storeServices = [&install, &sent, &bySequence, &clock] {
        AppStateServices store = install.services();
        const AppStateServices desktop = desktopAppStateServices();
        store.initNotifications = desktop.initNotifications;
        store.initSounds = desktop.initSounds;
        store.playNotificationSound = desktop.playNotificationSound;
        store.showMessageNotification
            = [&sent, &bySequence, &clock, show = desktop.showMessageNotification](
                  MessageToast toast) {
                  const auto found = bySequence.constFind(soakKey(toast.body));
                  if (found != bySequence.constEnd() && sent[*found].toastNs < 0)
                      sent[*found].toastNs = clock.nsecsElapsed();
                  return show(std::move(toast));
              };
        return store;
    };
    VeyraApp app(services);
    app.resize(1280, 720);
    app.show();
    if (!spinUntil([&app] {
            return qobject_cast<MainScreen *>(app.navigator()->currentPage()) != nullptr;
        })) {
        std::fprintf(stderr, "soak benchmark: the main screen did not come\n");
        return 1;
    }
    pushPage(app.screenContext(), Route::Chat,
        { { QStringLiteral("chatId"), kOpenChat }, { QStringLiteral("title"), kOpenChat } });
    auto *chat = qobject_cast<ChatScreen *>(app.navigator()->currentPage());
    if (!chat || !spinUntil([chat] { return !chat->chat().isLoading(); })) {
        std::fprintf(stderr, "soak benchmark: the chat did not open\n");
        return 1;
    }
    server.settle();
    settle();
    AppState &state = app.stores().appState();

    devserver::DevChat *openChat = server.server().state().chats().chatById(kOpenChat);
    devserver::DevChat *otherChat = server.server().state().chats().chatById(kOtherChat);
    const QString loadBefore = loadAverage();
    int sentOther = 0;
    int sequence = 0;
    int mostChildren = 0;
    int mostShellOnItsOwn = 0;
    const auto countProcesses = [&mostChildren, &mostShellOnItsOwn] {
        const ProcessCount now = processesNow();
        mostChildren = std::max(mostChildren, now.children);
        mostShellOnItsOwn = std::max(mostShellOnItsOwn, now.shellOnItsOwn);
    };
    double warmMiB = -1;
    size_t sentAtWarmUp = 0;
    HeapFigures warmHeap;
    // The resident memory at the end of each minute.
    std::vector<double> minutes;
    // The cuts: when each starts, and whether the channel is down or not yet open again.
    std::vector<qint64> cutStarts;
    for (const double at : kCutsAt)
        cutStarts.push_back(qint64((warmUpSeconds + (seconds - warmUpSeconds) * at) * 1e9));
    size_t cutsDone = 0;
    bool channelCut = false;
    qint64 cutEndNs = -1;
    std::vector<double> reopenedAfterMs;
    QTimer sender;
    QObject::connect(&server.server().pushChannel(), &devserver::PushChannel::socketOpened, &sender,
        [&](const QString &userId) {
            if (userId != QLatin1String(kOwner.id) || !channelCut || cutEndNs < 0)
                return;
            channelCut = false;
            reopenedAfterMs.push_back(double(clock.nsecsElapsed() - cutEndNs) / 1e6);
            cutEndNs = -1;
        });
    sender.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sender, &QTimer::timeout, [&] {
        // Against the start, not the last tick: a late tick sends what is due.
        const qint64 due = clock.nsecsElapsed() * kPerSecond / 1'000'000'000 + 1;
        while (sequence < due && sent.size() < size_t(seconds) * kPerSecond) {
            const bool open = sequence % 2 == 0;
            devserver::DevMessage message = soakMessage(server.server(), picture,
                open ? QStringLiteral("u1") : QStringLiteral("u2"), sequence);
            if (message.content)
                bySequence.insert(soakKey(*message.content), sent.size());
            Sent record;
            record.open = open;
            record.duringCut = channelCut;
            record.pushedNs = clock.nsecsElapsed();
            record.id = devserver::postMessage(
                server.server(), open ? *openChat : *otherChat, std::move(message))
                            .id;
            byId.insert(record.id, sent.size());
            sent.push_back(record);
            sentOther += open ? 0 : 1;
            ++sequence;
        }
    });
    clock.restart();
    sender.start(1000 / kPerSecond);

    // What is shown: the open chat's newest messages, and the other chat's row in the list. The
    // chat keeps its messages newest first, so what came since the last look is at the front, down
    // to the first message already seen.
    const auto look = [&] {
        for (const MessageModel &message : chat->chat().messages()) {
            const auto found = byId.constFind(message.id);
            if (found == byId.constEnd())
                continue;
            if (sent[*found].shownNs >= 0)
                break;
            sent[*found].shownNs = clock.nsecsElapsed();
        }
    };
    // Counted as rows come in rather than read from the chat at the end: the chat keeps only a
    // window of its newest messages, so a message shown once may have left it since.
    QHash<QString, int> timesInChat;
    QObject::connect(&chat->chat().history(), &QAbstractItemModel::rowsInserted, chat,
        [&](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row) {
                if (const MessageModel *message = chat->chat().history().messageAt(row))
                    ++timesInChat[message->id];
            }
        });
    QObject::connect(&state.conversations(), &ConversationStore::conversationsChanged, &state, [&] {
        for (const ConversationModel &row : state.conversations().list()) {
            if (row.chatId != kOtherChat || !row.lastMessage)
                continue;
            const auto found = byId.constFind(row.lastMessage->id);
            // Everything sent into the chat up to its last message is on the list now.
            if (found == byId.constEnd())
                continue;
            for (size_t i = *found + 1; i-- > 0 && (sent[i].open || sent[i].shownNs < 0);) {
                if (!sent[i].open)
                    sent[i].shownNs = clock.nsecsElapsed();
            }
        }
    });

    QElapsedTimer sample;
    sample.start();
    const qint64 endNs = qint64(seconds) * 1'000'000'000;
    while (clock.nsecsElapsed() < endNs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        look();
        if (sample.elapsed() >= 250) {
            sample.restart();
            countProcesses();
            const qint64 now = clock.nsecsElapsed();
            if (warmMiB < 0 && now >= qint64(warmUpSeconds) * 1'000'000'000) {
                warmMiB = residentMiB();
                warmHeap = heapFigures();
                sentAtWarmUp = sent.size();
            }
            if (now >= qint64(minutes.size() + 1) * 60'000'000'000)
                minutes.push_back(residentMiB());
            if (cutsDone < cutStarts.size() && now >= cutStarts[cutsDone]) {
                // Down for good until the end of the cut: the open socket closed, every new one
                // refused as an unreachable server would.
                ++cutsDone;
                channelCut = true;
                server.server().pushChannel().refuseNextHandshakes(
                    std::numeric_limits<int>::max(), 503);
                server.server().pushChannel().closeSockets(QString::fromLatin1(kOwner.id), 1001);
                cutEndNs = now + qint64(kCutSeconds) * 1'000'000'000;
            }
            if (cutEndNs >= 0 && now >= cutEndNs)
                server.server().pushChannel().refuseNextHandshakes(0, 503);
        }
    }
    sender.stop();
    const bool caughtUp = spinUntil(
        [&] {
            look();
            countProcesses();
            return std::all_of(
                sent.begin(), sent.end(), [](const Sent &message) { return message.shownNs >= 0; });
        },
        120000);
    server.settle();
    settle();
    const double endMiB = residentMiB();
    const QString loadAfter = loadAverage();

    int openSent = 0;
    int openShownOnce = 0;
    for (const Sent &message : sent) {
        if (!message.open)
            continue;
        ++openSent;
        openShownOnce += timesInChat.value(message.id) == 1 ? 1 : 0;
    }
    qint64 otherUnread = -1;
    for (const ConversationModel &row : state.conversations().list()) {
        if (row.chatId == kOtherChat)
            otherUnread = row.unread;
    }
    const std::vector<double> shown = delaysMs(sent, &Sent::shownNs, false);
    const std::vector<double> toasts = delaysMs(sent, &Sent::toastNs, false);
    const std::vector<double> caughtUpLate = delaysMs(sent, &Sent::shownNs, true);
    const HeapFigures endHeap = heapFigures();
    const double growthMiB = endMiB - warmMiB;
    // The program's part: what the local server and the bench keep of the messages is in this
    // process too, but would not be in the program's own.
    const double outsideMiB
        = outsideCost(server.server(), *server.server().state().chats().chatById(kCalibrationChat),
            picture, sent.size() - sentAtWarmUp);
    const double programGrowthMiB = growthMiB - outsideMiB;

    std::printf("soak of %d s at %d messages/s (%zu sent, a picture every %d, a text of %d "
                "characters every %d, the push channel cut %zu times for %d s), load average %s "
                "before, %s after\n",
        seconds, kPerSecond, sent.size(), kPictureEvery, kLongTextLength, kLongTextEvery, cutsDone,
        kCutSeconds, qPrintable(loadBefore), qPrintable(loadAfter));
    std::printf("soak: RSS %.1f MiB after %d s of warm-up, %.1f MiB at the end: %+.1f MiB, of "
                "which %.1f MiB the local server's messages and the bench's records; the "
                "program's part %+.1f MiB (limit %.0f)\n",
        warmMiB, warmUpSeconds, endMiB, growthMiB, outsideMiB, programGrowthMiB, kGrowthLimitMiB);
    std::printf("soak: at most %d child processes at once (limit %d), and %d processes of the "
                "toast shell besides (limit %d: its watcher and a toast handed over to it)\n",
        mostChildren, kChildLimit, mostShellOnItsOwn, kShellOnItsOwnLimit);
    std::printf("soak: heap in use %.1f MiB after the warm-up, %.1f MiB at the end; held free "
                "%.1f and %.1f MiB\n",
        warmHeap.inUseMiB, endHeap.inUseMiB, warmHeap.heldFreeMiB, endHeap.heldFreeMiB);
    QStringList byMinute;
    for (const double miB : minutes)
        byMinute << QString::number(miB, 'f', 1);
    std::printf("soak: RSS at the end of each minute (MiB): %s\n", qPrintable(byMinute.join(u' ')));
    QStringList reopened;
    for (const double ms : reopenedAfterMs)
        reopened << QString::number(ms / 1000, 'f', 1);
    std::printf("soak: the push channel back %s s after the end of each cut; the %zu messages "
                "sent while it was cut shown %.1f s after their push at worst\n",
        reopened.isEmpty() ? "never" : qPrintable(reopened.join(QStringLiteral(", "))),
        caughtUpLate.size(), caughtUpLate.empty() ? 0.0 : caughtUpLate.back() / 1000);
    std::printf("soak: open chat, %d of %d messages shown exactly once%s\n", openShownOnce,
        openSent, caughtUp ? "" : " (not all shown within 2 min of the end)");
    std::printf("soak: other chat, unread count %lld for %d sent\n",
        static_cast<long long>(otherUnread), sentOther);
    std::printf("soak: push to shown, 99th percentile %.0f ms (limit %.0f), median %.0f ms, "
                "worst %.0f ms, over %zu messages\n",
        percentile(shown, 0.99), kShownLimitMs, percentile(shown, 0.5),
        shown.empty() ? 0.0 : shown.back(), shown.size());
    std::printf("soak: push to toast asked, 99th percentile %.0f ms, median %.0f ms, worst %.0f "
                "ms, over %zu toasts\n",
        percentile(toasts, 0.99), percentile(toasts, 0.5), toasts.empty() ? 0.0 : toasts.back(),
        toasts.size());
    // A shell that could not be started leaves no exit code: the toasts then never ran.
    const QString lastToastRun = WindowsToast::lastResult();
    const bool toastsRan = lastToastRun.startsWith(QLatin1String("exit="));
    std::printf("soak: the last toast run: %s\n",
        lastToastRun.isEmpty() ? "none" : qPrintable(lastToastRun.simplified()));
    const bool ok = caughtUp && reopenedAfterMs.size() == cutsDone
        && programGrowthMiB <= kGrowthLimitMiB && mostChildren <= kChildLimit
        && mostShellOnItsOwn <= kShellOnItsOwnLimit && openShownOnce == openSent
        && otherUnread == sentOther && percentile(shown, 0.99) <= kShownLimitMs && toastsRan;
    std::printf("soak benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
