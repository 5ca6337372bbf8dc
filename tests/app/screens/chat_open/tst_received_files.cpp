/*
 * Drives received files through the real download and hand-over of `ChatOpeners` and
 * `MergedForwardScreen`, and checks what reaches a recording launcher. `initTestCase` signs in
 * once, registers the launcher with an engine and points the temporary folder at `m_downloads`, so
 * every download lands where the checks can find it. Each case builds a file message, runs the
 * open detached and waits for the launcher's list to fill. Per-row state (the notice and that
 * list) is cleared in `init`, so a row sees only its own hand-over.
 */
#include "../groups/pane_run.h"
#include "config.h"
#include "engine/engine.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "screens/chat/merged/merged_forward_screen.h"
#include "screens/chat/opening/chat_openers.h"
#include "support/suite.h"
#include "utils/err.h"
#include "widgets/media_image_services.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/xattr.h>

using namespace veyra;
using namespace veyra::test;

namespace {

// Concatenates `piece` `times` times; with zero or fewer times the result is empty.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Whether Windows and Linux file systems both take the name as it is: nothing they refuse, drop
// or read as a device, and within 200 units of either's encoding.
bool validOnBothSystems(const QString &name)
{
    // Only ASCII code points are looked up in this set; anything else is judged by its Unicode
    // category below.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // Checked first so that a lone surrogate fails before `toUcs4` walks the name.
    if (!name.isValidUtf16())
        return false;
    for (const char32_t c : name.toUcs4()) {
        // Other_Control and Other_Format reject NUL, U+007F, U+0085 and the bidirectional
        // overrides and isolates, which is why the rows that carry them expect those characters
        // gone from the saved name.
        if ((c < 0x80 && forbidden.contains(QLatin1Char(char(c))))
            || QChar::category(c) == QChar::Other_Control
            || QChar::category(c) == QChar::Other_Format)
            return false;
    }
    // The empty check comes after the loop, which passes an empty name through untouched.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' '))
        || name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    // The device test looks only at the part before the first dot, trimmed and upper-cased. For
    // example, "aux.txt" gives "AUX", which matches and fails, while "_aux.txt" gives "_AUX",
    // which passes.
    const QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|(COM|LPT)[0-9])$"));
    // Both lengths are bounded. A 300-character name of "文" has 300 UTF-16 units but 900 UTF-8
    // bytes, and each emoji is 2 units and 4 bytes, so for such names the byte limit is the one
    // that binds.
    return !device.match(base).hasMatch() && name.size() <= 200 && name.toUtf8().size() <= 200;
}

// Reads the Linux extended attribute holding the origin address into a 256-byte buffer. Any
// failure, including an attribute longer than the buffer, gives an empty array.
QByteArray originMark(const QString &file)
{
    QByteArray value(256, 0);
    const ssize_t size = ::getxattr(QFile::encodeName(file).constData(), "user.xdg.origin.url",
        value.data(), size_t(value.size()));
    // `getxattr` returns the attribute's length on success, so only that many bytes of the buffer
    // are kept.
    return size < 0 ? QByteArray() : value.left(size);
}

// Stands in for the system's launcher: it accepts any valid URL and records it instead of starting
// anything, so the tests can read exactly what was handed over and how often.
class RecordingLauncher final : public engine::UrlLauncherPlugin
{
public:
    using UrlLauncherPlugin::UrlLauncherPlugin;

    QList<QUrl> launched;

    // Every valid URL counts as launchable, so any refusal a test sees comes from the opening code
    // and not from the launcher.
    bool canLaunch(const QUrl &url) const override { return url.isValid(); }
    bool launch(const QUrl &url) override
    {
        launched.append(url);
        return true;
    }
};

} // namespace

// Files from other people, from the server's answer to what reaches the system's launcher.
class ReceivedFilesTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class, so the launcher, the engine and the openers are shared by
    // every data row.
    void initTestCase()
    {
        QVERIFY(m_downloads.isValid());
        QVERIFY(startSignedIn(doraAndEli().build(), kDora));
        m_engine = std::make_unique<engine::Engine>(engine::EngineProject {}, &m_view);
        // The launcher is published under the plugin's own name, which lets the opening code's
        // lookup reach the recording one.
        m_engine->registrarForPlugin(engine::UrlLauncherPlugin::pluginName())->publish(&m_launcher);
        m_host = new QWidget;
        // The push's task is kept in a local and is never awaited.
        const QCoro::Task<QVariant> unawaited = navigator()->push(m_host);
        TestContext &opening = changedContext(); // the program's own hand-over
        // Points the downloads at the temporary folder, so each saved file can be found under
        // `m_downloads` and checked.
        opening.system.temporaryFolder
            = [this] { return std::optional<QString>(m_downloads.path()); };
        // The openers take the changed context, so they use that folder, and `m_host` is set as
        // their parent.
        m_openers = new ChatOpeners(opening.context(), m_host);
    }
    // Clears the notice and the recorded launches, because the launcher and the notices outlive
    // each row.
    void init()
    {
        notices()->hideNotice();
        m_launcher.launched.clear();
    }
    void cleanupTestCase()
    {
        // Stops the run before dropping the engine that holds the launcher's registration.
        stopRun();
        m_engine.reset();
    }

    // Names a sender may choose, through the real download and hand-over: only allowed types
    // reach the launcher as files; for the rest it is given the folder.
    void receivedFilesAreNeverRun_data()
    {
        QTest::addColumn<QString>("name");
        // For example, the "no name" row's "{served}" is replaced in the test body by the
        // 12-character token that also names the upload.
        QTest::addColumn<QString>("saved"); // on disk, "{served}" the address's; empty: rules only
        QTest::addColumn<QString>("extension"); // what the name on disk ends with
        QTest::addColumn<bool>("opened"); // false: shown in its folder
        const auto row = [](const char *tag, const QString &name, const QString &saved,
                             const QString &extension, bool opened) {
            QTest::newRow(tag) << name << saved << extension << opened;
        };
        // Builds a row whose saved name is the given name unchanged, with the extension taken from
        // after the last dot. For "src.tar.gz" that is ".gz".
        const auto same = [&row](const char *name, bool opened) {
            const QString text = QString::fromUtf8(name);
            row(name, text, text, QLatin1Char('.') + text.section(QLatin1Char('.'), -1), opened);
        };
        same("setup.exe", false);
        same("report.pdf.exe", false);
        same("run.bat", false);
        same("x.lnk", false);
        same("x.ps1", false);
        same("x.hta", false);
        same("x.scr", false);
        same("app.desktop", false);
        same("run.sh", false);
        same("run.cmd", false);
        same("x.com", false);
        same("x.msi", false);
        same("x.vbs", false);
        same("x.js", false);
        same("x.jar", false);
        same("x.url", false);
        same("x.reg", false);
        same("x.cpl", false);
        same("x.chm", false);
        same("x.iso", false);
        same("x.html", false);
        same("x.svg", false);
        same("x.docm", false);
        same("x.py", false);
        same("SETUP.EXE", false);
        same("data.bin", false);
        // An empty extension passes `endsWith` for any name, so this row checks only the saved
        // name and the folder hand-over.
        row("no extension", QStringLiteral("README"), QStringLiteral("README"), QString(), false);
        row("trailing dot", QStringLiteral("x.exe."), QStringLiteral("x.exe"), ".exe", false);
        row("trailing blank", QStringLiteral("x.exe "), QStringLiteral("x.exe"), ".exe", false);
        // The ':' becomes '_', so the whole name stays one file ending in ".exe".
        row("alternate stream", QStringLiteral("x.pdf:evil.exe"), QStringLiteral("x.pdf_evil.exe"),
            ".exe", false);
        // Each ':' and '\' is replaced by '_': "C:" gives "C_", the following '\' adds a second
        // '_', and the inner '\' gives the one after "Windows".
        row("windows path", QStringLiteral("C:\\Windows\\evil.exe"),
            QStringLiteral("C__Windows_evil.exe"), ".exe", false);
        row("climbs out", QStringLiteral("../../.bashrc"), QStringLiteral("_.._.bashrc"), ".bashrc",
            false);
        row("right-to-left override", QStringLiteral("invoice\u202Efdp.exe"),
            QStringLiteral("invoicefdp.exe"), ".exe", false);
        // Device names get a leading '_', so their base no longer matches the device pattern in
        // `validOnBothSystems`.
        row("device", QStringLiteral("CON"), QStringLiteral("_CON"), QString(), false);
        row("port", QStringLiteral("com1"), QStringLiteral("_com1"), QString(), false);
        // The saved name is left empty because the shortened form is not fixed, so only the rules
        // and the final ".exe" are checked.
        row("long program name", repeated(QStringLiteral("文"), 300) + QStringLiteral(".pdf.exe"),
            QString(), ".exe", false);

        same("report.pdf", true);
        same("photo.JPG", true);
        same("song.mp3", true);
        same("clip.mp4", true);
        same("archive.zip", true);
        same("src.tar.gz", true);
        same("plan.xlsx", true);
        // Only the last extension decides, so ".pdf" after ".exe" opens as a document.
        same("setup.exe.pdf", true);
        row("device with a document type", QStringLiteral("aux.txt"), QStringLiteral("_aux.txt"),
            ".txt", true);
        row("device, upper case", QStringLiteral("NUL.pdf"), QStringLiteral("_NUL.pdf"), ".pdf",
            true);
        row("printer port", QStringLiteral("LPT9.doc"), QStringLiteral("_LPT9.doc"), ".doc", true);
        row("isolates", QStringLiteral("\u2066invoice\u2069.pdf"), QStringLiteral("invoice.pdf"),
            ".pdf", true);
        row("override after the extension", QStringLiteral("x.pdf\u202E"), QStringLiteral("x.pdf"),
            ".pdf", true);
        row("controls", QStringLiteral("a\u0001b\u007Fc\u0085d.txt"), QStringLiteral("abcd.txt"),
            ".txt", true);
        row("nul", QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b.pdf")),
            QStringLiteral("ab.pdf"), ".pdf", true);
        row("long CJK name", repeated(QStringLiteral("文"), 300) + QStringLiteral(".pdf"),
            QString(), ".pdf", true);
        row("long emoji name", repeated(QStringLiteral("\U0001F600"), 120) + QStringLiteral(".png"),
            QString(), ".png", true);
        row("long ASCII name", repeated(QStringLiteral("a"), 300) + QStringLiteral(".docx"),
            QString(), ".docx", true);
        // With no name the file is saved under the address's last segment. Having no extension, it
        // is shown in its folder.
        row("no name: the address's", QString(), QStringLiteral("{served}"), QString(), false);
    }
    void receivedFilesAreNeverRun()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        QFETCH(QString, extension);
        QFETCH(bool, opened);
        // The first 12 hex digits of the row tag's SHA-1 give each row its own upload path and
        // contents, so a file left over from another row cannot match.
        const QString served = QString::fromLatin1(
            QCryptographicHash::hash(QTest::currentDataTag(), QCryptographicHash::Sha1)
                .toHex()
                .left(12));
        saved.replace(QStringLiteral("{served}"), served);
        const QByteArray bytes = "contents of " + served.toLatin1();
        server().media().put(QStringLiteral("/uploads/u2/") + served, bytes);
        Json message = Json::object();
        message["id"] = "m1";
        message["chat_id"] = "u1:u2";
        message["content_type"] = "file";
        message["content"] = name.toStdString();
        message["media_url"] = "/uploads/u2/" + served.toStdString();
        // The open runs detached, and the test waits on the launcher rather than on the task.
        startDetached(
            m_openers->_openFile(MessageModel::fromJson(message)), QStringLiteral("test"));
        QVERIFY(waitUntil([this] { return !m_launcher.launched.isEmpty(); }));
        QCOMPARE(m_launcher.launched.size(), 1);
        const QUrl handed = m_launcher.launched.first();
        QVERIFY2(handed.isLocalFile(), qPrintable(handed.toString()));

        // One file was saved, in a folder of its own, with what the server sent.
        const QString folder
            = opened ? QFileInfo(handed.toLocalFile()).absolutePath() : handed.toLocalFile();
        // The trailing '/' makes sure the folder lies inside the downloads folder rather than in a
        // sibling whose name shares the prefix.
        QVERIFY(folder.startsWith(m_downloads.path() + QLatin1Char('/')));
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        // `Hidden` is included so that a saved name beginning with a dot, such as ".bashrc", is
        // still counted.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        const QString file = files.first().absoluteFilePath();
        const QString onDisk = files.first().fileName();
        QFile contents(file);
        QVERIFY(contents.open(QIODevice::ReadOnly));
        QCOMPARE(contents.readAll(), bytes);

        QVERIFY2(validOnBothSystems(onDisk), qPrintable(onDisk));
        if (!saved.isEmpty())
            QCOMPARE(onDisk, saved);
        QVERIFY2(onDisk.endsWith(extension), qPrintable(onDisk));
        if (opened) {
            QCOMPARE(handed, QUrl::fromLocalFile(file));
            QCOMPARE(noticeText(), QString());
        } else {
            QCOMPARE(noticeText(), QStringLiteral("此类文件不会直接打开，已在文件夹中显示"));
        }
        // Marked as from the internet with the server's origin, and nothing of the address else.
        const QUrl origin = QUrl(AppConfig::mediaUrl(QStringLiteral("/x")))
                                .adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
        QCOMPARE(originMark(file), origin.toEncoded() + '/');
    }

    // A file opened again while it still arrives is not fetched a second time into the same
    // partial file: the user is told it is on its way, and the one download opens it whole.
    void aFileOnItsWayIsFetchedOnce()
    {
        // The upload is about 70,000 bytes (17 bytes repeated 4,096 times), so a cut-off download
        // would show as a contents mismatch.
        const QString path = QStringLiteral("/uploads/u2/on-its-way");
        const QByteArray bytes = QByteArray("minutes of bytes ").repeated(4096);
        server().media().put(path, bytes);
        Json message = Json::object();
        message["id"] = "m2";
        message["chat_id"] = "u1:u2";
        message["content_type"] = "file";
        message["content"] = "notes.txt";
        message["media_url"] = path.toStdString();
        const MessageModel file = MessageModel::fromJson(message);
        // Holds the server's next answer for this path, so the first download stays in flight
        // until `releaseHeld`.
        server().holdNext(1, QStringLiteral("/veyra") + path);
        startDetached(m_openers->_openFile(file), QStringLiteral("test"));
        // One held answer means the first download has started; only then is the second open made.
        QVERIFY(waitUntil([this] { return server().heldAnswers() == 1; }));
        startDetached(m_openers->_openFile(file), QStringLiteral("test"));
        QVERIFY(
            waitUntil([this] { return noticeText() == QStringLiteral("文件正在下载，请稍候"); }));
        // After the release, only one launch may follow, and it must carry the full contents.
        server().releaseHeld();
        QVERIFY(waitUntil([this] { return !m_launcher.launched.isEmpty(); }));
        QCOMPARE(m_launcher.launched.size(), 1);
        QFile opened(m_launcher.launched.first().toLocalFile());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), bytes);

        // Once it is in, opening it again fetches it again, as any open does.
        startDetached(m_openers->_openFile(file), QStringLiteral("test"));
        QVERIFY(waitUntil([this] { return m_launcher.launched.size() == 2; }));
    }

    // The merged-forward view's "打开" hands its video over by the same rules.
    void mergedForwardVideoOpens()
    {
        const QString path = QStringLiteral("/uploads/u2/forwarded.mp4");
        server().media().put(path, QByteArray("video bytes"));
        // Pushed with no chat and no messages, since only `openVideo` is driven.
        auto *page = new MergedForwardScreen(context(), std::nullopt, {}, 0);
        const QCoro::Task<QVariant> unawaited = navigator()->push(page);
        startDetached(page->openVideo(path), QStringLiteral("test"));
        QVERIFY(waitUntil([this] { return !m_launcher.launched.isEmpty(); }));
        const QString file = m_launcher.launched.first().toLocalFile();
        QVERIFY2(file.endsWith(QLatin1String(".mp4")), qPrintable(file));
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(noticeText(), QString());
        QVERIFY(!originMark(file).isEmpty());
        navigator()->pop();
    }
    // The media fetch is replaced so that it yields an existing empty ".exe" in the downloads
    // folder. The launcher must then get that folder, not the program.
    void mergedForwardNeverRunsAProgram()
    {
        const QString program = m_downloads.filePath(QStringLiteral("forwarded.exe"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        MediaImageServices media;
        media.fetchToCache
            = [program](QString) -> QCoro::Task<std::optional<QString>> { co_return program; };
        TestContext &fetching = changedContext();
        fetching.media.images = &media;
        auto *page = new MergedForwardScreen(fetching.context(), std::nullopt, {}, 0);
        const QCoro::Task<QVariant> unawaited = navigator()->push(page);
        startDetached(
            page->openVideo(QStringLiteral("/uploads/u2/forwarded.mp4")), QStringLiteral("test"));
        QVERIFY(waitUntil([this] { return !m_launcher.launched.isEmpty(); }));
        QCOMPARE(m_launcher.launched, QList<QUrl> { QUrl::fromLocalFile(m_downloads.path()) });
        QCOMPARE(noticeText(), QStringLiteral("此类文件不会直接打开，已在文件夹中显示"));
        // Even a file that was not run carries the origin mark.
        QVERIFY(!originMark(program).isEmpty());
        navigator()->pop();
    }

private:
    // The downloads folder for every row; `QTemporaryDir` removes it when the test object is
    // destroyed.
    QTemporaryDir m_downloads;
    // Parent widget given to the engine.
    QWidget m_view;
    std::unique_ptr<engine::Engine> m_engine;
    RecordingLauncher m_launcher;
    // Widget pushed onto the navigator; it parents the openers.
    QWidget *m_host = nullptr;
    ChatOpeners *m_openers = nullptr;
};

VEYRA_TEST_MAIN(ReceivedFilesTest)
#include "tst_received_files.moc"
