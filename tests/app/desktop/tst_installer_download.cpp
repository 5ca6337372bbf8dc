/*
 * Tests the planning of byte ranges, the file-name extraction and text formatting used by the
 * installer update, and whole InstallerDownload runs against a local dev server. init gives each
 * test a fresh server holding a seeded random package, plus a fresh folder. The server's update
 * shelf can cut, stall or simplify the responses. A download gets a fake clock, a recording
 * launcher and a browser hook through its Environment. A run probes with a one-byte range, fetches
 * parts into .partN files described by a .meta record, verifies SHA-256, then starts a separate
 * checked copy. Failures leave parts for retry, and rejected packages are removed.
 */
#include "desktop/update/download_plan.h"
#include "desktop/update/installer_download.h"
#include "desktop/update/installer_launcher.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace veyra;
using namespace std::chrono_literals;

// Registers ByteSpan so a QList of it can be a test data column.
Q_DECLARE_METATYPE(veyra::ByteSpan)

namespace {

// Stands in for starting the installer. It reads the file's content at the moment of the start, so
// tests can check what was actually launched.
class RecordingLauncher final : public InstallerLauncher
{
public:
    struct Call
    {
        QString installer;
        QStringList arguments;
        QByteArray content; // of the installer when it was started
    };
    QList<Call> calls;
    // An empty refusal means the start succeeds.
    QString refusal; // the start fails with this text when set

    InstallerStart startDetached(const QString &installer, const QStringList &arguments) override
    {
        QFile file(installer);
        file.open(QIODevice::ReadOnly);
        calls.append(Call { installer, arguments, file.readAll() });
        if (!refusal.isEmpty())
            return InstallerStart { false, 0, refusal };
        return InstallerStart { true, 4242, {} };
    }
};

// The fixed seed 7 gives the same package in every run. Each byte is drawn from 0..255.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// toHex gives lowercase digits, 64 characters for SHA-256.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

constexpr qint64 kMiB = 1024 * 1024;
const QString kName = QStringLiteral("Veyra-Setup-2.0.exe");

} // namespace

class TestInstallerDownload : public QObject
{
    Q_OBJECT

private:
    // init recreates the fixture and folder for every test, and cleanup releases them.
    std::unique_ptr<test::DevServerFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    test::FakeClock m_clock;
    RecordingLauncher m_launcher;
    // URLs the download asked to open in a browser, through the hook set in download().
    QList<QUrl> m_opened;
    QByteArray m_package;

    // The dev server's update state, where the package is placed and where faults such as cutNext,
    // stallNext, ignoreRanges and hideTotal are set for upcoming responses.
    devserver::UpdateShelf &shelf() { return m_fixture->server().state().updates(); }
    // e.g. path(".part0") is the first range's piece beside the package.
    QString path(const QString &suffix = {}) const { return m_folder->filePath(kName + suffix); }

    // The address is a path on the fixture's server. An empty optional plays a version record with
    // no hash field.
    VersionInfo info(std::optional<QString> hash) const
    {
        VersionInfo info;
        info.version = QStringLiteral("2.0.0");
        info.windowsUrl = QStringLiteral("/veyra/files/") + kName;
        info.windowsSha256 = std::move(hash);
        return info;
    }

    // Every download built here shares this test's clock, launcher, browser log and folder.
    std::unique_ptr<InstallerDownload> download(std::optional<QString> hash)
    {
        InstallerDownload::Environment environment;
        environment.clock = &m_clock;
        environment.launcher = &m_launcher;
        environment.openInBrowser = [this](const QUrl &url) { m_opened.append(url); };
        environment.folder = m_folder->path();
        return std::make_unique<InstallerDownload>(info(std::move(hash)), environment);
    }

    // A whole run fetches 5 MiB over TLS, hashes it twice and copies it, under the sanitizers:
    // on a busy core that takes far longer than the waits for a single answer.
    static constexpr auto kWholeRun = 120s;

    // Starts, or retries after a failure, then waits up to kWholeRun for the run to stop. It
    // returns false if the run never stops.
    static bool runToEnd(InstallerDownload &download, bool retry = false)
    {
        retry ? download.retry() : download.start();
        return test::waitUntil([&] { return !download.isRunning(); }, kWholeRun);
    }

    // The Range headers the server received for the package, in order.
    QList<QByteArray> fileRequests() const
    {
        QList<QByteArray> ranges;
        for (const devserver::DevRequest &request : m_fixture->server().requests()) {
            if (request.path.startsWith(QLatin1String("/veyra/files/")))
                ranges.append(request.header("range").value_or("<none>"));
        }
        // The parts are asked for side by side and reach the server in either order; the
        // probe always comes first.
        const auto start = [](const QByteArray &range) {
            // Reads the first number of a header. "bytes=1000-2621501" gives 1000.
            return range.mid(range.indexOf('=') + 1).split('-').value(0).toLongLong();
        };
        // Sorting starts at the second entry so the probe stays first. With only two entries there
        // is nothing to reorder.
        if (ranges.size() > 2) {
            std::sort(ranges.begin() + 1, ranges.end(),
                [&](const QByteArray &a, const QByteArray &b) { return start(a) < start(b); });
        }
        return ranges;
    }

    QStringList leftovers() const
    {
        // Every file named with the package name as prefix: the package itself, its .meta and its
        // .partN pieces.
        return QDir(m_folder->path()).entryList({ kName + QLatin1Char('*') }, QDir::Files);
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::DevServerFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_launcher.calls.clear();
        m_launcher.refusal.clear();
        m_opened.clear();
        // 5 MiB + 123 = 5,243,003 bytes. Split in two, that is 0-2621501 (2,621,502 bytes) and
        // 2621502-5243002 (2,621,501 bytes), the spans the later tests expect.
        m_package = randomBytes(5 * kMiB + 123); // two ranges
        shelf().files.insert(kName, m_package);
    }
    void cleanup()
    {
        m_fixture.reset();
        m_folder.reset();
    }

    // Spans are inclusive, and each part is the total divided by the part count, rounded up.
    // 40,000,001 / 4 rounds up to 10,000,001, so the last part runs from 30,000,003 to 40,000,000,
    // which is 9,999,998 bytes.
    void rangePlan_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<ByteSpan>>("ranges");
        QTest::newRow("3 MiB: one range") << 3 * kMiB << QList<ByteSpan> { { 0, 3 * kMiB - 1 } };
        QTest::newRow("4 MiB: two halves")
            << 4 * kMiB << QList<ByteSpan> { { 0, 2 * kMiB - 1 }, { 2 * kMiB, 4 * kMiB - 1 } };
        QTest::newRow("40,000,001 bytes: four, the last shorter")
            << qint64(40'000'001)
            << QList<ByteSpan> { { 0, 10'000'000 }, { 10'000'001, 20'000'001 },
                   { 20'000'002, 30'000'002 }, { 30'000'003, 40'000'000 } };
        QTest::newRow("one byte") << qint64(1) << QList<ByteSpan> { { 0, 0 } };
    }
    void rangePlan()
    {
        QFETCH(qint64, total);
        QFETCH(QList<ByteSpan>, ranges);
        QCOMPARE(RangePlan::forTotal(total).ranges, ranges);
    }

    // A server's total is planned only within a bound far beyond any installer; 2^63-1 would
    // overflow the range arithmetic.
    void rangePlanRefusesAbsurdTotals_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::newRow("2^63-1") << std::numeric_limits<qint64>::max();
        QTest::newRow("one past the bound") << RangePlan::kMaxTotal + 1;
        QTest::newRow("zero") << qint64(0);
    }
    // Each row must throw std::out_of_range, while kMaxTotal itself is still planned, as four
    // ranges.
    void rangePlanRefusesAbsurdTotals()
    {
        QFETCH(qint64, total);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, RangePlan::forTotal(total));
        QCOMPARE(RangePlan::forTotal(RangePlan::kMaxTotal).ranges.size(), 4);
    }

    // The name is the last path segment, percent-decoded: "Setup%201.exe" gives "Setup 1.exe". No
    // name at all, a separator or ".." after decoding, NUL and control characters all give no
    // name.
    void fileName_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("name");
        const std::optional<QString> none;
        QTest::newRow("plain") << std::optional<QString>("https://h/files/Setup%201.exe")
                               << std::optional<QString>("Setup 1.exe");
        QTest::newRow("absent") << none << none;
        QTest::newRow("trailing slash") << std::optional<QString>("https://h/files/") << none;
        QTest::newRow("no path") << std::optional<QString>("https://h") << none;
        QTest::newRow("encoded separator")
            << std::optional<QString>("https://h/files/..%2F..%2Fx.exe") << none;
        QTest::newRow("encoded backslash")
            << std::optional<QString>("https://h/files/a%5Cb.exe") << none;
        QTest::newRow("dot dot") << std::optional<QString>("https://h/files/%2e%2e") << none;
        QTest::newRow("NUL") << std::optional<QString>("https://h/files/Setup.exe%00x") << none;
        QTest::newRow("control character")
            << std::optional<QString>("https://h/files/Set%01up.exe") << none;
    }
    void fileName()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(extractFileName(url), name);
    }

    // Sizes below a MiB show whole KB. Speeds in MB/s have two decimals, and zero speed shows
    // "--". Durations over a minute pad the seconds: 125 gives "2m05s".
    void texts()
    {
        QCOMPARE(fmtBytes(512 * 1024), QStringLiteral("512 KB"));
        QCOMPARE(fmtBytes(3 * kMiB + kMiB / 2), QStringLiteral("3.5 MB"));
        QCOMPARE(fmtSpeed(0), QStringLiteral("--"));
        QCOMPARE(fmtSpeed(800 * 1024), QStringLiteral("800 KB/s"));
        QCOMPARE(fmtSpeed(1.5 * kMiB), QStringLiteral("1.50 MB/s"));
        QCOMPARE(fmtDuration(59), QStringLiteral("59s"));
        QCOMPARE(fmtDuration(125), QStringLiteral("2m05s"));
    }

    void verifiedPackageStartsItsCheckedCopy()
    {
        // An uppercase hash with trailing spaces is still accepted, so the expected hash is
        // normalised before it is compared.
        auto run = download(sha256(m_package).toUpper() + QStringLiteral("  "));
        QSignalSpy finished(run.get(), &InstallerDownload::finished);
        QVERIFY(runToEnd(*run));

        QCOMPARE(run->result(), InstallerDownload::Result::InstallerStarted);
        QVERIFY(run->done());
        QVERIFY(!run->failed());
        QCOMPARE(run->progress(), 1.0);
        QVERIFY(run->status().startsWith(QStringLiteral("正在静默安装新版本。")));
        QCOMPARE(finished.size(), 1);
        // The probe asks for one byte, then the two halves of the 5,243,003-byte package follow.
        QCOMPARE(fileRequests(),
            (QList<QByteArray> { "bytes=0-0", "bytes=0-2621501", "bytes=2621502-5243002" }));

        QCOMPARE(m_launcher.calls.size(), 1);
        const RecordingLauncher::Call &call = m_launcher.calls.first();
        // The launcher gets a separate run- copy in the same folder, holding exactly the package
        // bytes.
        QVERIFY(
            QFileInfo(call.installer).fileName().startsWith(QStringLiteral("Veyra-Setup-run-")));
        QCOMPARE(QFileInfo(call.installer).absolutePath(), QFileInfo(path()).absolutePath());
        QCOMPARE(call.content, m_package);
        QCOMPARE(call.arguments.mid(0, 4),
            (QStringList {
                "/SILENT", "/NORESTART", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS" }));
        // The fifth argument puts the installer log beside the package, with native separators.
        QCOMPARE(call.arguments.at(4),
            QStringLiteral("/LOG=")
                + QDir::toNativeSeparators(m_folder->filePath("veyra-update.log")));
        // The pieces are joined and gone; the package stays beside its copy.
        QVERIFY(!QFile::exists(path(".meta")));
        QVERIFY(!QFile::exists(path(".part0")));
        QVERIFY(!QFile::exists(path(".part1")));
        QVERIFY(QFile::exists(path()));
    }

    void interruptedRangesResume()
    {
        const QString hash = sha256(m_package);
        auto run = download(hash);
        // The next three responses are cut after 1000 bytes each. The probe holds only one byte,
        // and each range piece keeps 1000.
        shelf().cutNext(3, 1000); // the probe, then both ranges in whichever order they come
        QVERIFY(runToEnd(*run));
        QCOMPARE(run->result(), InstallerDownload::Result::Failed);
        QVERIFY(run->failed());
        QVERIFY2(run->status().startsWith(QStringLiteral("下载失败: ")), qPrintable(run->status()));
        QCOMPARE(QFileInfo(path(".part0")).size(), 1000);
        QCOMPARE(QFileInfo(path(".part1")).size(), 1000);
        // A failed run keeps the pieces and the .meta record so that a retry can resume.
        QVERIFY(QFile::exists(path(".meta")));

        m_fixture->server().clearRequests();
        // The retry asks each range from where its piece ends: 0+1000 = 1000 and 2621502+1000 =
        // 2622502.
        QVERIFY(runToEnd(*run, true));
        QCOMPARE(run->result(), InstallerDownload::Result::InstallerStarted);
        QCOMPARE(fileRequests(),
            (QList<QByteArray> { "bytes=0-0", "bytes=1000-2621501", "bytes=2622502-5243002" }));
        // Bytes taken from the pieces on disk count as received, so the total matches the whole
        // package.
        QCOMPARE(run->receivedBytes(), m_package.size());
        QCOMPARE(m_launcher.calls.size(), 1);
        QCOMPARE(m_launcher.calls.first().content, m_package);
    }

    // Plays a resume record written by an earlier run: 4096 bytes of the first piece, and a .meta
    // whose total, part count, address and hash match this download.
    void resumedBytesCountFromTheStart()
    {
        QFile part(path(".part0"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(m_package.left(4096));
        part.close();
        QFile meta(path(".meta"));
        QVERIFY(meta.open(QIODevice::WriteOnly));
        const QString url
            = QStringLiteral("https://%1/veyra/files/%2").arg(m_fixture->host(), kName);
        // The fields a resume record carries.
        meta.write(QStringLiteral(R"({"total":%1,"parts":2,"url":"%2","sha256":"%3"})")
                       .arg(m_package.size())
                       .arg(url, sha256(m_package))
                       .toUtf8());
        meta.close();

        auto run = download(sha256(m_package));
        // The next three responses send nothing and hold still, so the only received bytes are the
        // 4096 already on disk.
        shelf().stallNext(3, 0); // the probe, then both ranges hold still
        run->start();
        QVERIFY(test::waitUntil([&] { return fileRequests().size() == 3; }));
        QCOMPARE(run->receivedBytes(), 4096);
        QCOMPARE(fileRequests().mid(1),
            (QList<QByteArray> { "bytes=4096-2621501", "bytes=2621502-5243002" }));
        run->cancel();
    }

    // A second piece 2,621,511 bytes long overflows its 2,621,501-byte range by 10. It is
    // discarded and fetched whole, and the first range, which has no piece, starts at 0.
    void rangeFileLongerThanItsRangeIsFetchedAgain()
    {
        const QString hash = sha256(m_package);
        QFile part(path(".part1"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(2621501 + 10, 'x'));
        part.close();
        QFile meta(path(".meta"));
        QVERIFY(meta.open(QIODevice::WriteOnly));
        const QString url
            = QStringLiteral("https://%1/veyra/files/%2").arg(m_fixture->host(), kName);
        meta.write(QStringLiteral(R"({"total":%1,"parts":2,"url":"%2","sha256":"%3"})")
                       .arg(m_package.size())
                       .arg(url, hash)
                       .toUtf8());
        meta.close();

        auto run = download(hash);
        QVERIFY(runToEnd(*run));
        QCOMPARE(run->result(), InstallerDownload::Result::InstallerStarted);
        QCOMPARE(fileRequests().mid(1),
            (QList<QByteArray> { "bytes=0-2621501", "bytes=2621502-5243002" }));
    }

    // A record differs from this download either in address or in hash. Either way the pieces are
    // not trusted.
    void staleResumeRecordIsDiscarded_data()
    {
        QTest::addColumn<QString>("recordUrl");
        QTest::addColumn<bool>("sameHash");
        QTest::newRow("another address") << "https://elsewhere.example/x.exe" << true;
        QTest::newRow("another hash") << QString() << false;
    }
    void staleResumeRecordIsDiscarded()
    {
        QFETCH(QString, recordUrl);
        QFETCH(bool, sameHash);
        // The hash row keeps the real address, so that only the hash differs.
        if (recordUrl.isEmpty())
            recordUrl = QStringLiteral("https://%1/veyra/files/%2").arg(m_fixture->host(), kName);
        const QString hash = sha256(m_package);
        // Pieces of another package of the same size: kept, they would corrupt this one.
        for (int i = 0; i < 2; ++i) {
            QFile part(path(QStringLiteral(".part%1").arg(i)));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write(QByteArray(1000, 'x'));
        }
        QFile meta(path(".meta"));
        QVERIFY(meta.open(QIODevice::WriteOnly));
        meta.write(QStringLiteral(R"({"total":%1,"parts":2,"url":"%2","sha256":"%3"})")
                       .arg(m_package.size())
                       .arg(recordUrl, sameHash ? hash : QString(64, QLatin1Char('0')))
                       .toUtf8());
        meta.close();

        auto run = download(hash);
        QVERIFY(runToEnd(*run));
        QCOMPARE(run->result(), InstallerDownload::Result::InstallerStarted);
        QCOMPARE(fileRequests().mid(1),
            (QList<QByteArray> { "bytes=0-2621501", "bytes=2621502-5243002" }));
    }

    // A hash that does not match, a malformed one and an empty one are refused without a browser.
    // Only a missing hash sends the user to the package address.
    void badHashRejectsAndDeletesEveryPiece_data()
    {
        QTest::addColumn<std::optional<QString>>("hash");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("opensBrowser");
        QTest::newRow("mismatch") << std::optional<QString>(QString(64, QLatin1Char('a')))
                                  << "SHA-256 不一致，安装包可能已被篡改或下载损坏" << false;
        QTest::newRow("malformed") << std::optional<QString>("abc123")
                                   << "version.json 中的 windows_sha256 格式无效" << false;
        QTest::newRow("empty") << std::optional<QString>(QString())
                               << "version.json 中的 windows_sha256 格式无效" << false;
        QTest::newRow("missing") << std::optional<QString>() << "windows_sha256" << true;
    }
    // Rejection deletes every piece, including a stray .part3 beyond the current two-part plan. It
    // leaves progress at 0, counts as not done and never reaches the launcher.
    void badHashRejectsAndDeletesEveryPiece()
    {
        QFETCH(std::optional<QString>, hash);
        QFETCH(QString, reason);
        QFETCH(bool, opensBrowser);
        // A piece of an earlier four-range plan lies beside the package.
        QFile stray(path(".part3"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("left over");
        stray.close();

        auto run = download(hash);
        QVERIFY(runToEnd(*run));
        QCOMPARE(run->result(), InstallerDownload::Result::Rejected);
        QVERIFY(run->failed());
        QVERIFY(!run->done());
        QCOMPARE(run->progress(), 0.0);
        QVERIFY(run->status().startsWith(QStringLiteral("安装包校验失败，已阻止安装\n")));
        QVERIFY2(run->status().contains(reason), qPrintable(run->status()));
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(m_launcher.calls.isEmpty());
        QCOMPARE(m_opened.size(), opensBrowser ? 1 : 0);
        if (opensBrowser)
            QCOMPARE(m_opened.first().path(), QStringLiteral("/veyra/files/") + kName);
    }

    // A server that ignores Range, or that hides the total, makes the run fetch the package as one
    // stream after the probe. That stream leaves no .meta, and a hidden total reads as 0.
    void serverWithoutRangesFallsBackToOneStream_data()
    {
        QTest::addColumn<bool>("ignoreRanges");
        QTest::addColumn<bool>("hideTotal");
        QTest::newRow("ranges ignored") << true << false;
        QTest::newRow("total hidden") << false << true;
    }
    void serverWithoutRangesFallsBackToOneStream()
    {
        QFETCH(bool, ignoreRanges);
        QFETCH(bool, hideTotal);
        shelf().ignoreRanges = ignoreRanges;
        shelf().hideTotal = hideTotal;
        auto run = download(sha256(m_package));
        QVERIFY(runToEnd(*run));
        QCOMPARE(run->result(), InstallerDownload::Result::InstallerStarted);
        QCOMPARE(fileRequests(), (QList<QByteArray> { "bytes=0-0", "<none>" }));
        QCOMPARE(run->totalBytes(), hideTotal ? 0 : m_package.size());
        QCOMPARE(m_launcher.calls.first().content, m_package);
        QVERIFY(!QFile::exists(path(".meta")));
    }

    void cutStreamFails()
    {
        shelf().ignoreRanges = true;
        // The two cut responses are the probe and the single stream, which stops after 4096 bytes.
        shelf().cutNext(2, 4096);
        auto run = download(sha256(m_package));
        QVERIFY(runToEnd(*run));
        QCOMPARE(run->result(), InstallerDownload::Result::Failed);
        QVERIFY(run->status().startsWith(QStringLiteral("下载失败: ")));
        QVERIFY(m_launcher.calls.isEmpty());
    }

    void idleServerTimesOut_data()
    {
        QTest::addColumn<bool>("ranges");
        QTest::newRow("ranges") << true;
        QTest::newRow("one stream") << false;
    }
    // Each of the next three responses sends 2000 bytes and then stalls. Two range streams
    // therefore reach 4000 bytes, and one stream reaches 2000.
    void idleServerTimesOut()
    {
        QFETCH(bool, ranges);
        shelf().ignoreRanges = !ranges;
        shelf().stallNext(3, 2000);
        auto run = download(sha256(m_package));
        run->start();
        QVERIFY(test::waitUntil([&] { return run->receivedBytes() >= (ranges ? 4000 : 2000); }));
        // 59 seconds of fake silence is still within the limit. One more second reaches the
        // 60-second idle limit named in the status, and the run fails.
        m_clock.advance(59s);
        QVERIFY(test::settle());
        QVERIFY(run->isRunning());
        m_clock.advance(1s);
        QVERIFY(test::waitUntil([&] { return !run->isRunning(); }));
        QCOMPARE(run->result(), InstallerDownload::Result::Failed);
        QVERIFY2(run->status().contains(QStringLiteral("60 秒内没有收到数据")),
            qPrintable(run->status()));
    }

    // The download finished but the installer would not start: the result is Failed while done
    // stays true. The refusal text appears in the status, and the browser is opened once.
    void failedStartOpensTheBrowser()
    {
        m_launcher.refusal = QStringLiteral("access denied");
        auto run = download(sha256(m_package));
        QVERIFY(runToEnd(*run));
        QCOMPARE(run->result(), InstallerDownload::Result::Failed);
        QVERIFY(run->done());
        QVERIFY(run->failed());
        QVERIFY2(run->status().startsWith(
                     QStringLiteral("安装失败: Exception: 安装程序启动失败：access denied")),
            qPrintable(run->status()));
        QCOMPARE(m_opened.size(), 1);
    }

    // Without an address, finished is emitted exactly once with the no-update status. The default
    // environment is enough because nothing is fetched.
    void noAddressFails()
    {
        InstallerDownload run(VersionInfo {});
        QSignalSpy finished(&run, &InstallerDownload::finished);
        run.start();
        QVERIFY(test::waitUntil([&] { return !run.isRunning(); }));
        QCOMPARE(run.status(), QStringLiteral("暂无可用更新包"));
        QVERIFY(run.failed());
        QCOMPARE(finished.size(), 1);
    }

    void tickReportsSpeedAndRemainingTime()
    {
        auto run = download(sha256(m_package));
        // Each range stalls after 256 KiB, which leaves 512 KiB in all.
        shelf().stallNext(3, 256 * 1024);
        run->start();
        QVERIFY(test::waitUntil([&] { return run->receivedBytes() >= 512 * 1024; }));
        QCOMPARE(run->status(), QStringLiteral("正在下载 v2.0.0..."));
        m_clock.advance(500ms);
        // 512 KiB in half a second; the rest of the 5 MiB at that pace.
        QCOMPARE(run->speed(), 1024.0 * 1024);
        // 524,288 of 5,243,003 bytes is just under 10% and is shown as 10%. The remaining
        // 4,718,715 bytes at 1 MiB/s take about 4.5 s, shown as 5s.
        QCOMPARE(run->status(), QStringLiteral("下载中 10% · 1.00 MB/s · 剩余 5s"));
        run->cancel();
        QVERIFY(!run->isRunning());
    }

    // Once verified, closing the dialog (destroying the download) no longer stops the copy, its
    // check and the start.
    void closingAfterVerificationStillInstalls()
    {
        auto run = download(sha256(m_package));
        // The download is destroyed on a later event-loop turn rather than inside its own signal.
        connect(run.get(), &InstallerDownload::stateChanged, this, [&run] {
            if (run && run->done())
                QTimer::singleShot(0, [&run] { run.reset(); });
        });
        run->start();
        QVERIFY(test::waitUntil([&] { return !run; }, kWholeRun));
        // The launcher is still called with the verified bytes after the object is gone.
        QVERIFY(test::waitUntil([&] { return m_launcher.calls.size() == 1; }, kWholeRun));
        QCOMPARE(m_launcher.calls.first().content, m_package);
    }

    void cancelStopsSignalling()
    {
        auto run = download(sha256(m_package));
        shelf().stallNext(3, 1000);
        run->start();
        QVERIFY(test::waitUntil([&] { return run->receivedBytes() >= 2000; }));
        QSignalSpy finished(run.get(), &InstallerDownload::finished);
        QSignalSpy status(run.get(), &InstallerDownload::statusChanged);
        // After cancel, advancing past the idle limit and settling yields no finished or status
        // signal. The 1000-byte piece stays on disk.
        run->cancel();
        m_clock.advance(120s);
        QVERIFY(test::settle());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(status.size(), 0);
        QCOMPARE(QFileInfo(path(".part0")).size(), 1000);
        run.reset(); // destroying after a cancel is quiet too
    }
};

VEYRA_TEST_GUILESS_MAIN(TestInstallerDownload)
#include "tst_installer_download.moc"
