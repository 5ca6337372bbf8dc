// The soak: the program signed in against the local server run as a program of its own, with
// everything the server and the other side do out of this process (bench/soak_traffic.py): two
// other accounts send over REST into their private chats with the program's user, 10 messages a
// second into the chat open on the screen and 5 into the other behind it in the list, in each chat
// a picture of its own every 50th message, a text of 3,000 characters every 25th and a text of
// emoji every 5th. After the warm-up the network between the program and the server is cut three
// times, for 10 s, 90 s and 10 s (every connection closed, new ones refused). Toasts and sounds,
// the media prefetch and the badge are the program's own services, toasts through the stand-in
// shell to a notification service of the other side's on the session bus the soak runs in.
// Figures: the memory of this process, which is the program's alone (the bench's records are laid
// out before the start), minute by minute and its growth after the warm-up: its own (resident
// anonymous and shared), judged, and the RSS with the pages mapped from files, with the heap and
// the moments to compare in a heap profile (bench/heap_growth.py); the most child processes seen
// at once; every message of the open chat sent outside the cuts shown, none twice at once; the
// other chat's unread count against what was sent; and the time from a message's send until it is
// shown (in the open chat, or in the list for the other one) and until its toast is asked for, at
// the 99th percentile, apart from the messages sent around the cuts, which come with the catching
// up once the network is back (the open chat catches up at most ten pages and starts its list
// again from them). Run through scripts/bench, in a Release build, on a display and in a session
// bus of its own:
//   dbus-run-session -- bench_soak [seconds, 1200 unless given] [warm-up seconds, 300 or a quarter
//   of the run]
// A shorter run shortens the cuts in proportion.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "config.h"
#include "desktop/windows_toast.h"
#include "devserver/state_builder.h"
#include "installed_services.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/chat_history_window.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "services/websocket_service.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "utils/heap_release.h"
#include "utils/preference_store.h"
#include "veyra_app.h"
#include "widgets/media_picture_loader.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;

namespace {

constexpr int kOpenPerSecond = 10;
constexpr int kOtherPerSecond = 5;
constexpr int kPictureEvery = 50;
constexpr int kEmojiEvery = 5;
constexpr int kLongTextEvery = 25;
constexpr int kLongTextLength = 3000;
// Where in the part after the warm-up each cut starts, and how long it is in a run of the default
// length; a shorter run shortens them in proportion.
struct Cut
{
    double at;
    double seconds;
};
constexpr Cut kCuts[] = { { 0.2, 10 }, { 0.45, 90 }, { 0.75, 10 } };
// A message sent this long before a cut may be lost with the connection it was pushed on.
constexpr qint64 kBeforeCutNs = 1'000'000'000;
constexpr int kDefaultSeconds = 20 * 60;
constexpr int kDefaultWarmUpSeconds = 5 * 60;
constexpr double kGrowthLimitMiB = 3;
constexpr int kChildLimit = 2;
constexpr int kShellOnItsOwnLimit = 2;
constexpr double kShownLimitMs = 1000;
constexpr SeedAccount kOwner { "u0", "owner", "owner-pass-1" };
const QString kOpenChat = QStringLiteral("p-open");
const QString kOtherChat = QStringLiteral("p-other");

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

// The monotonic clock the other side stamps its sends with.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The number of one of the local server's message ids ("m" and a number, given in order), or -1.
qsizetype idNumber(const QString &id)
{
    bool whole = false;
    const qsizetype number = id.startsWith(QLatin1Char('m')) ? id.mid(1).toLongLong(&whole) : -1;
    return whole ? number : -1;
}

// The number of a text of the mix, which begins with "soak <number>"; -1 for anything else.
qsizetype soakNumber(const QString &text)
{
    if (!text.startsWith(QLatin1String("soak ")))
        return -1;
    bool whole = false;
    const qsizetype number = text.section(QLatin1Char(' '), 1, 1).toLongLong(&whole);
    return whole ? number : -1;
}

struct ProcessCount
{
    int children = 0;
    // Processes of the toast shell whose parent is not this one: the watcher it leaves behind
    // detached, and the toast a run is handing over to it.
    int shellOnItsOwn = 0;
};

// The processes whose parent is this one, but for the other side, and those of the toast shell
// that this run started, wherever they run now. Another run of the same build beside this one (a
// second soak, the program, a test) starts the same shell: its watcher is told apart by the
// folder for temporary files, which is this run's own.
ProcessCount processesNow(qint64 otherSide, const QByteArray &ownTemp)
{
    const QByteArray own = QByteArray::number(getpid());
    const QString shell = QFileInfo(QStringLiteral(VEYRA_TOAST_SHELL)).canonicalFilePath();
    ProcessCount count;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == otherSide)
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
        if (!exe.isSymLink() || exe.symLinkTarget() != shell)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environment.open(QIODevice::ReadOnly)
            && environment.readAll().split('\0').contains(ownTemp))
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

// Where the resident memory lies, in MiB: anonymous (the heap, the pages the allocator holds free,
// thread stacks and Qt's own mappings), mapped from files (the code and the fonts) and shared (the
// window's pixels with the X server). The pages mapped from files are the same files however long
// the program runs; the kernel drops them when other processes need memory and reads them again
// as the program uses them, by several MiB either way on a busy machine, so the growth judged is
// that of the program's own memory, the anonymous and shared. Besides: the heap's extent (all the
// allocator has taken from the system, of which only the pages touched since it last handed them
// back are resident) and the allocator's arenas, one for the program's thread and one for each
// thread that allocated at once beside others: what each part takes from the system and holds
// free in it, the program's thread's apart from the other threads'.
struct ArenaFigures
{
    double systemMiB = 0;
    double heldFreeMiB = 0;
};

struct MemorySplit
{
    double residentMiB = 0;
    double anonMiB = 0;
    double fileMiB = 0;
    double sharedMiB = 0;
    HeapFigures heap;
    double extentMiB = 0;
    int arenas = 0;
    ArenaFigures programThread;
    ArenaFigures otherThreads;

    double ownMiB() const { return anonMiB + sharedMiB; }
};

MemorySplit memorySplit()
{
    MemorySplit split;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray field = line.left(colon);
            const double miB = line.mid(colon + 1).trimmed().split(' ').value(0).toDouble() / 1024;
            if (field == "VmRSS")
                split.residentMiB = miB;
            else if (field == "RssAnon")
                split.anonMiB = miB;
            else if (field == "RssFile")
                split.fileMiB = miB;
            else if (field == "RssShmem")
                split.sharedMiB = miB;
        }
    }
    split.heap = heapFigures();
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    split.extentMiB = double(info.arena + info.hblkhd) / 1048576.0;
    char *text = nullptr;
    size_t size = 0;
    if (FILE *stream = open_memstream(&text, &size)) {
        malloc_info(0, stream);
        std::fclose(stream);
        const QByteArray report(text, qsizetype(size));
        std::free(text);
        // One <heap nr="n"> element an arena, the program's thread's first; the totals of all
        // of them follow the last.
        static const QRegularExpression heapElement(
            QStringLiteral("<heap nr=\"(\\d+)\">(.*?)</heap>"),
            QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression figure(
            QStringLiteral("<(total|system) type=\"(fast|rest|current)\"[^>]*size=\"(\\d+)\""));
        for (const QRegularExpressionMatch &heap :
            heapElement.globalMatch(QString::fromLatin1(report))) {
            ArenaFigures &arena
                = heap.captured(1) == u"0" ? split.programThread : split.otherThreads;
            for (const QRegularExpressionMatch &entry : figure.globalMatch(heap.captured(2))) {
                const double miB = entry.captured(3).toDouble() / 1048576.0;
                (entry.captured(1) == u"system" ? arena.systemMiB : arena.heldFreeMiB) += miB;
            }
            ++split.arenas;
        }
    }
#endif
    return split;
}

// One message sent: by which number the server knows it, when it was sent, and when it was first
// shown and toasted (-1: not yet).
struct Sent
{
    qsizetype id = -1;
    bool open = false;
    // Sent while the network was cut, just before, or before the push channel was back.
    bool duringCut = false;
    qint64 sentNs = -1;
    qint64 shownNs = -1;
    qint64 toastNs = -1;
};

std::vector<double> delaysMs(const std::vector<Sent> &sent, qint64 Sent::*when, bool duringCut)
{
    std::vector<double> delays;
    for (const Sent &message : sent) {
        if (message.sentNs >= 0 && message.*when >= 0 && message.duringCut == duringCut)
            delays.push_back(double(message.*when - message.sentNs) / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

// The other side, out of this process: the local server, the two senders and the relay the
// program reaches the server through, which it cuts.
class OtherSide
{
public:
    OtherSide(int seconds, const std::vector<std::pair<double, double>> &cuts)
    {
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        const QString seed = m_folder.filePath(QStringLiteral("seed.json"));
        const QString picture = m_folder.filePath(QStringLiteral("picture.jpg"));
        for (const auto &[path, bytes] :
            { std::pair(seed, json::dump(chats().seed())), std::pair(picture, pictureBytes()) }) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw std::runtime_error("cannot write the other side's files");
        }
        QStringList arguments { QStringLiteral(VEYRA_SOAK_TRAFFIC), QStringLiteral("--server"),
            QStringLiteral(VEYRA_DEVSERVER_PROGRAM), QStringLiteral("--seed"), seed,
            QStringLiteral("--ca"), fixturePath(QStringLiteral("tls/ca.crt")),
            QStringLiteral("--notifications"), QStringLiteral(VEYRA_SOAK_NOTIFICATIONS),
            QStringLiteral("--picture"), picture, QStringLiteral("--sender"),
            QStringLiteral("li:li-pass-1:%1:%2").arg(kOpenChat).arg(kOpenPerSecond),
            QStringLiteral("--sender"),
            QStringLiteral("wang:wang-pass-1:%1:%2").arg(kOtherChat).arg(kOtherPerSecond),
            QStringLiteral("--seconds"), QString::number(seconds),
            QStringLiteral("--picture-every"), QString::number(kPictureEvery),
            QStringLiteral("--emoji-every"), QString::number(kEmojiEvery),
            QStringLiteral("--long-text-every"), QString::number(kLongTextEvery),
            QStringLiteral("--long-text-length"), QString::number(kLongTextLength) };
        for (const auto &[at, length] : cuts)
            arguments << QStringLiteral("--cut")
                      << QStringLiteral("%1:%2").arg(at, 0, 'f', 1).arg(length, 0, 'f', 1);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), arguments);
        const bool ready = spinUntil([this] {
            readLines();
            return m_relayPort != 0 || !m_failure.isEmpty()
                || m_process.state() == QProcess::NotRunning;
        });
        if (!ready || m_relayPort == 0)
            throw std::runtime_error("the other side did not start: " + m_failure.toStdString());
    }
    ~OtherSide()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_relayPort); }
    qint64 pid() const { return m_process.processId(); }
    void start() { m_process.write("start\n"); }
    QString failure() const { return m_failure; }

    // What it said since the last call: each message sent, whether into the open chat, with the
    // number the server gave it and when, each cut's start and end.
    std::function<void(qsizetype sequence, bool open, qsizetype id, qint64 sentNs)> onSent;
    std::function<void(qint64 ns)> onCut;
    std::function<void(qint64 ns)> onBack;
    // Notifications the desktop showed.
    int notified = 0;

    void readLines()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = m_pending.left(end).split(' ');
            m_pending.remove(0, end + 1);
            const QByteArray &kind = words.value(0);
            if (kind == "ready")
                m_relayPort = words.value(1).toUShort();
            else if (kind == "sent" && words.size() == 5 && onSent)
                onSent(words[1].toLongLong(), words[2] == "0",
                    idNumber(QString::fromLatin1(words[3])), words[4].toLongLong());
            else if (kind == "cut" && onCut)
                onCut(words.value(1).toLongLong());
            else if (kind == "back" && onBack)
                onBack(words.value(1).toLongLong());
            else if (kind == "notified")
                ++notified;
            else if (kind == "failed")
                m_failure = QString::fromUtf8(words.mid(1).join(' '));
        }
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_pending;
    quint16 m_relayPort = 0;
    QString m_failure;
};

} // namespace

int main(int argc, char *argv[])
{
    // The moments of the run from the program's start, for a heap profile taken of it.
    const qint64 programStartNs = nowNs();
    QApplication application(argc, argv);
    // As the program's start does.
    returnLargeBlocksWhenFreed();
    VeyTheme::prepareApplication();
    const QStringList arguments = application.arguments();
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : kDefaultSeconds;
    const int warmUpSeconds = arguments.size() > 2 ? arguments[2].toInt()
                                                   : std::min(kDefaultWarmUpSeconds, seconds / 4);
    if (seconds <= 0 || warmUpSeconds < 0 || warmUpSeconds >= seconds) {
        std::fprintf(stderr, "usage: bench_soak [seconds] [warm-up seconds, below the run]\n");
        return 2;
    }
    const double measured = seconds - warmUpSeconds;
    const double cutScale = std::min(1.0, measured / (kDefaultSeconds - kDefaultWarmUpSeconds));
    std::vector<std::pair<double, double>> cuts;
    for (const Cut &cut : kCuts)
        cuts.emplace_back(warmUpSeconds + measured * cut.at, cut.seconds * cutScale);

    // Toasts run the stand-in shell the build put beside the program, not beside this bench. What
    // it writes for the desktop (the link handler, its log) and the media cache go to folders of
    // the bench's own.
    QTemporaryDir desktopHome;
    if (!desktopHome.isValid()) {
        std::fprintf(stderr, "soak benchmark: no temporary folder\n");
        return 1;
    }
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TEMP" }) {
        const QString folder = desktopHome.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    WindowsToast::useShell(QStringLiteral(VEYRA_TOAST_SHELL), Clock::system());
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr,
            "soak benchmark: no session bus for the notifications; run it under "
            "dbus-run-session\n");
        return 2;
    }

    std::unique_ptr<OtherSide> other;
    try {
        other = std::make_unique<OtherSide>(seconds, cuts);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "soak benchmark: %s\n", error.what());
        return 1;
    }
    trustTestAuthority();
    Install install;
    if (!install.prefs().setString(QStringLiteral("server_host"), other->host())) {
        std::fprintf(stderr, "soak benchmark: cannot write the preference file\n");
        return 1;
    }
    AppConfig::initFrom(install.prefs());
    install.storeSignIn(kOwner);

    // Everything the bench keeps of the run is laid out now, so that none of it grows the memory
    // measured: one record per message to be sent, and by the server's number of each message
    // (the few of the seed come first) whether the open chat holds it now, whether it ever held it
    // twice at once, and when it, or the other chat's row, first showed it.
    const size_t total = size_t(seconds) * (kOpenPerSecond + kOtherPerSecond);
    const size_t ids = total + 1000;
    std::vector<Sent> sent(total);
    std::vector<bool> inChat(ids, false);
    std::vector<bool> twiceInChat(ids, false);
    std::vector<qint64> inChatNs(ids, -1);
    std::vector<qint64> listedNs(ids, -1);
    std::vector<bool> openIds(ids, false);
    // The cuts as the program saw them: from the start of each to the push channel being back.
    std::vector<std::pair<qint64, qint64>> cutSpans;
    cutSpans.reserve(std::size(kCuts));
    std::vector<double> backAfterMs;
    backAfterMs.reserve(std::size(kCuts));
    qint64 lastBackNs = -1;
    size_t sentCount = 0;
    const auto inRange = [ids](qsizetype id) { return id >= 0 && size_t(id) < ids; };
    other->onSent = [&](qsizetype sequence, bool open, qsizetype id, qint64 sentNs) {
        if (sequence < 0 || size_t(sequence) >= total)
            return;
        Sent &record = sent[size_t(sequence)];
        record.id = id;
        record.open = open;
        record.sentNs = sentNs;
        if (record.open && inRange(id))
            openIds[size_t(id)] = true;
        sentCount = std::max(sentCount, size_t(sequence) + 1);
    };
    other->onCut = [&](qint64 ns) { cutSpans.emplace_back(ns, -1); };
    other->onBack = [&](qint64 ns) { lastBackNs = ns; };

    // The program's own desktop services, as the running program has them, but for what is the
    // install's; a toast is counted when the store asks for it.
    ShellRun run(install);
    ShellServices services = run.services();
    services.storeServices = [&install, &sent, total] {
        AppStateServices store = installedDesktopServices(install);
        store.showMessageNotification = [&sent, total, show = store.showMessageNotification](
                                            MessageToast toast) {
            const qsizetype sequence = soakNumber(toast.body);
            if (sequence >= 0 && size_t(sequence) < total && sent[size_t(sequence)].toastNs < 0)
                sent[size_t(sequence)].toastNs = nowNs();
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
    settle();
    AppState &state = app.stores().appState();

    // The open chat's rows as they come and go: the chat keeps only a window of its newest
    // messages, so one shown once may have left it since, and starts its list again after a long
    // cut, so one may come again.
    const ChatHistoryModel &history = chat->chat().history();
    const auto eachMessage = [&history, &inRange](int first, int last, const auto &apply) {
        for (int row = first; row <= last; ++row) {
            const MessageModel *message = history.messageAt(row);
            const qsizetype id = message ? idNumber(message->id) : -1;
            if (inRange(id))
                apply(size_t(id));
        }
    };
    QObject::connect(&history, &QAbstractItemModel::rowsInserted, chat,
        [&](const QModelIndex &, int first, int last) {
            const qint64 now = nowNs();
            eachMessage(first, last, [&](size_t id) {
                if (inChat[id])
                    twiceInChat[id] = true;
                inChat[id] = true;
                if (inChatNs[id] < 0)
                    inChatNs[id] = now;
            });
        });
    QObject::connect(&history, &QAbstractItemModel::rowsAboutToBeRemoved, chat,
        [&](const QModelIndex &, int first, int last) {
            eachMessage(first, last, [&](size_t id) { inChat[id] = false; });
        });
    // The other chat's row: everything sent into it up to its last message is on the list then.
    QObject::connect(&state.conversations(), &ConversationStore::conversationsChanged, &state, [&] {
        for (const ConversationModel &row : state.conversations().list()) {
            if (row.chatId != kOtherChat || !row.lastMessage)
                continue;
            const qsizetype id = idNumber(row.lastMessage->id);
            if (inRange(id) && listedNs[size_t(id)] < 0)
                listedNs[size_t(id)] = nowNs();
        }
    });
    QObject::connect(
        &state.ws(), &WebSocketService::eventRaised, &state, [&](const WsEvent &event) {
            if (event.type() != WsEventType::connected || cutSpans.empty()
                || cutSpans.back().second >= 0)
                return;
            // The end of the cut may not have been read yet.
            other->readLines();
            if (lastBackNs < cutSpans.back().first)
                return;
            cutSpans.back().second = nowNs();
            backAfterMs.push_back(double(cutSpans.back().second - lastBackNs) / 1e6);
        });

    // When each message was first shown, from what the bench saw: in the open chat its own row; in
    // the other chat the first listing of it or of any later message.
    const auto settleFigures = [&] {
        qint64 laterListed = -1;
        std::vector<qint64> listedFrom(ids, -1);
        for (size_t id = ids; id-- > 0;) {
            if (openIds[id])
                continue;
            if (listedNs[id] >= 0)
                laterListed = laterListed < 0 ? listedNs[id] : std::min(laterListed, listedNs[id]);
            listedFrom[id] = laterListed;
        }
        for (Sent &message : sent) {
            if (!inRange(message.id))
                continue;
            message.shownNs
                = message.open ? inChatNs[size_t(message.id)] : listedFrom[size_t(message.id)];
            message.duringCut = std::any_of(cutSpans.begin(), cutSpans.end(), [&](const auto &cut) {
                return message.sentNs >= cut.first - kBeforeCutNs
                    && (cut.second < 0 || message.sentNs <= cut.second);
            });
        }
    };

    const QByteArray ownTemp = "TEMP=" + qgetenv("TEMP");
    const QString loadBefore = loadAverage();
    int mostChildren = 0;
    int mostShellOnItsOwn = 0;
    const auto countProcesses = [&] {
        const ProcessCount now = processesNow(other->pid(), ownTemp);
        mostChildren = std::max(mostChildren, now.children);
        mostShellOnItsOwn = std::max(mostShellOnItsOwn, now.shellOnItsOwn);
    };
    bool warm = false;
    MemorySplit warmSplit;
    double warmAtSeconds = 0;
    // The decoded pictures kept fill up to their bound while pictures come: a warm-up that ends
    // before they have counts their filling in the growth.
    double warmDecodedMiB = 0;
    // The program's own memory at the end of each minute.
    std::vector<double> minutes;
    minutes.reserve(size_t(seconds) / 60 + 1);

    const qint64 startNs = nowNs();
    other->start();
    QElapsedTimer sample;
    sample.start();
    const qint64 endNs = startNs + qint64(seconds) * 1'000'000'000;
    while (nowNs() < endNs && other->failure().isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        other->readLines();
        if (sample.elapsed() >= 250) {
            sample.restart();
            countProcesses();
            const qint64 now = nowNs() - startNs;
            if (!warm && now >= qint64(warmUpSeconds) * 1'000'000'000) {
                warm = true;
                warmSplit = memorySplit();
                warmAtSeconds = double(nowNs() - programStartNs) / 1e9;
                warmDecodedMiB = double(MediaPictureLoader::process().keptDecoded()) / 1048576.0;
            }
            if (now >= qint64(minutes.size() + 1) * 60'000'000'000) {
                const MemorySplit split = memorySplit();
                minutes.push_back(split.ownMiB());
                // As it goes, for a look at a long run before its end.
                std::printf("soak: minute %zu, own memory %.1f MiB (anonymous %.1f, shared %.1f), "
                            "RSS %.1f MiB (from files %.1f), heap in use %.1f MiB, held free "
                            "%.1f MiB (%.1f of it in the other threads' arenas), extent %.1f MiB\n",
                    minutes.size(), split.ownMiB(), split.anonMiB, split.sharedMiB,
                    split.residentMiB, split.fileMiB, split.heap.inUseMiB, split.heap.heldFreeMiB,
                    split.otherThreads.heldFreeMiB, split.extentMiB);
                std::fflush(stdout);
            }
        }
    }
    // Every message sent outside the cuts shown, every one of the other chat too.
    const bool caughtUp = other->failure().isEmpty()
        && spinUntil(
            [&] {
                other->readLines();
                countProcesses();
                if (sentCount < total)
                    return false;
                settleFigures();
                return std::all_of(sent.begin(), sent.end(), [](const Sent &message) {
                    return message.shownNs >= 0 || (message.open && message.duringCut);
                });
            },
            120000);
    settle();
    settleFigures();
    const MemorySplit endSplit = memorySplit();
    const double endAtSeconds = double(nowNs() - programStartNs) / 1e9;
    const QString loadAfter = loadAverage();
    // What of the anonymous memory is free memory the allocator keeps resident: a trim hands it
    // back, once the figures above are taken.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    const double trimmedAnonMiB = memorySplit().anonMiB;

    int openSent = 0;
    int openShownOnce = 0;
    int openDuringCuts = 0;
    int openDuringCutsShown = 0;
    int shownTwice = 0;
    int otherSent = 0;
    for (const Sent &message : sent) {
        if (!message.open) {
            otherSent += message.sentNs >= 0 ? 1 : 0;
            continue;
        }
        const bool twice = inRange(message.id) && twiceInChat[size_t(message.id)];
        shownTwice += twice ? 1 : 0;
        if (message.duringCut) {
            ++openDuringCuts;
            openDuringCutsShown += message.shownNs >= 0 ? 1 : 0;
            continue;
        }
        ++openSent;
        openShownOnce += message.shownNs >= 0 && !twice ? 1 : 0;
    }
    qint64 otherUnread = -1;
    for (const ConversationModel &row : state.conversations().list()) {
        if (row.chatId == kOtherChat)
            otherUnread = row.unread;
    }
    const std::vector<double> shown = delaysMs(sent, &Sent::shownNs, false);
    const std::vector<double> toasts = delaysMs(sent, &Sent::toastNs, false);
    const std::vector<double> caughtUpLate = delaysMs(sent, &Sent::shownNs, true);
    const double growthMiB = endSplit.ownMiB() - warmSplit.ownMiB();

    QStringList cutTexts;
    for (const auto &[at, length] : cuts)
        cutTexts << QStringLiteral("%1 s at %2 s").arg(length, 0, 'f', 0).arg(at, 0, 'f', 0);
    std::printf(
        "soak of %d s at %d messages/s into the open chat and %d into the other against the "
        "local server as a program of its own (%zu sent, in each chat a picture every %d, a "
        "text of %d characters every %d, a text of emoji every %d; the network cut for "
        "%s), load average %s before, %s after\n",
        seconds, kOpenPerSecond, kOtherPerSecond, sentCount, kPictureEvery, kLongTextLength,
        kLongTextEvery, kEmojiEvery, qPrintable(cutTexts.join(QStringLiteral(", "))),
        qPrintable(loadBefore), qPrintable(loadAfter));
    if (!other->failure().isEmpty())
        std::printf("soak: the other side failed: %s\n", qPrintable(other->failure()));
    std::printf("soak: the program's own memory (resident anonymous and shared) %.1f MiB after %d "
                "s of warm-up, %.1f MiB at the end: %+.1f MiB (limit %.0f); a trim of the heap at "
                "the end hands back %.1f MiB of it\n",
        warmSplit.ownMiB(), warmUpSeconds, endSplit.ownMiB(), growthMiB, kGrowthLimitMiB,
        endSplit.anonMiB - trimmedAnonMiB);
    std::printf("soak: RSS %.1f MiB after the warm-up, %.1f MiB at the end: %+.1f MiB, of which "
                "the pages mapped from files %+.1f (%.1f to %.1f MiB), anonymous %+.1f, shared "
                "%+.1f\n",
        warmSplit.residentMiB, endSplit.residentMiB, endSplit.residentMiB - warmSplit.residentMiB,
        endSplit.fileMiB - warmSplit.fileMiB, warmSplit.fileMiB, endSplit.fileMiB,
        endSplit.anonMiB - warmSplit.anonMiB, endSplit.sharedMiB - warmSplit.sharedMiB);
    std::printf("soak: at most %d child processes at once (limit %d), and %d processes of the "
                "toast shell besides (limit %d: its watcher and a toast handed over to it)\n",
        mostChildren, kChildLimit, mostShellOnItsOwn, kShellOnItsOwnLimit);
    std::printf("soak: heap in use %.1f MiB after the warm-up, %.1f MiB at the end; held free "
                "%.1f and %.1f MiB; the heap's extent %.1f and %.1f MiB, in %d and %d arenas\n",
        warmSplit.heap.inUseMiB, endSplit.heap.inUseMiB, warmSplit.heap.heldFreeMiB,
        endSplit.heap.heldFreeMiB, warmSplit.extentMiB, endSplit.extentMiB, warmSplit.arenas,
        endSplit.arenas);
    std::printf(
        "soak: the program's thread's arena %.1f and %.1f MiB, holding %.1f and %.1f MiB "
        "free; the other threads' arenas %.1f and %.1f MiB, holding %.1f and %.1f MiB free\n",
        warmSplit.programThread.systemMiB, endSplit.programThread.systemMiB,
        warmSplit.programThread.heldFreeMiB, endSplit.programThread.heldFreeMiB,
        warmSplit.otherThreads.systemMiB, endSplit.otherThreads.systemMiB,
        warmSplit.otherThreads.heldFreeMiB, endSplit.otherThreads.heldFreeMiB);
    std::printf("soak: the warm-up ended %.1f s after the program's start, the run %.1f s: the "
                "moments to compare in a heap profile of it (bench/heap_growth.py)\n",
        warmAtSeconds, endAtSeconds);
    const MediaPictureLoader &pictures = MediaPictureLoader::process();
    std::printf("soak: at the end the pictures kept hold %.1f of %.0f MiB downloaded and %.1f of "
                "%.0f MiB decoded (%.1f after the warm-up); the open chat holds %d messages (%d "
                "kept at its newest end)\n",
        double(pictures.keptBytes()) / 1048576.0, MediaPictureLoader::kKeptBytes / 1048576.0,
        double(pictures.keptDecoded()) / 1048576.0, MediaPictureLoader::kKeptDecoded / 1048576.0,
        warmDecodedMiB, history.rowCount(), ChatHistoryWindow::kKeptAtNewestEnd);
    QStringList byMinute;
    for (const double miB : minutes)
        byMinute << QString::number(miB, 'f', 1);
    std::printf("soak: the program's own memory at the end of each minute (MiB): %s\n",
        qPrintable(byMinute.join(u' ')));
    QStringList back;
    for (const double ms : backAfterMs)
        back << QString::number(ms / 1000, 'f', 1);
    std::printf("soak: the push channel back %s s after the end of each cut; the %zu messages "
                "sent around the cuts shown %.1f s after their send at worst\n",
        back.isEmpty() ? "never" : qPrintable(back.join(QStringLiteral(", "))), caughtUpLate.size(),
        caughtUpLate.empty() ? 0.0 : caughtUpLate.back() / 1000);
    std::printf("soak: open chat, %d of %d messages sent outside the cuts shown, none twice at "
                "once%s; of the %d sent around the cuts %d shown; %d shown twice at once\n",
        openShownOnce, openSent, caughtUp ? "" : " (not all shown within 2 min of the end)",
        openDuringCuts, openDuringCutsShown, shownTwice);
    std::printf("soak: other chat, unread count %lld for %d sent\n",
        static_cast<long long>(otherUnread), otherSent);
    std::printf("soak: send to shown, 99th percentile %.0f ms (limit %.0f), median %.0f ms, "
                "worst %.0f ms, over %zu messages\n",
        percentile(shown, 0.99), kShownLimitMs, percentile(shown, 0.5),
        shown.empty() ? 0.0 : shown.back(), shown.size());
    std::printf("soak: send to toast asked, 99th percentile %.0f ms, median %.0f ms, worst %.0f "
                "ms, over %zu toasts\n",
        percentile(toasts, 0.99), percentile(toasts, 0.5), toasts.empty() ? 0.0 : toasts.back(),
        toasts.size());
    // Toasts on: the shell's runs end well, and the desktop shows their notifications. A toast
    // asked for while ten wait, or while one for the same chat waits, takes that one's place.
    const QString lastToastRun = WindowsToast::lastResult();
    const bool toastsShown = lastToastRun == QLatin1String("exit=0") && other->notified > 0;
    std::printf("soak: the last toast run: %s; %d notifications shown by the desktop\n",
        lastToastRun.isEmpty() ? "none" : qPrintable(lastToastRun.simplified()), other->notified);
    const bool ok = caughtUp && backAfterMs.size() == cuts.size() && growthMiB <= kGrowthLimitMiB
        && mostChildren <= kChildLimit && mostShellOnItsOwn <= kShellOnItsOwnLimit
        && openShownOnce == openSent && shownTwice == 0 && otherUnread == otherSent
        && percentile(shown, 0.99) <= kShownLimitMs && toastsShown;
    std::printf("soak benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
