/*
 * Tests ChatOpeners, which sends a chat message's links, files, pictures, videos and cards each to
 * its own destination. Every test starts from a signed-in server holding two users and pushes a
 * bare host widget. It then replaces the context's system hooks with recorders, so handed URLs,
 * opened files and their marked flags collect in member lists the test can read. m_handlerFound
 * decides what those hooks report. File tests run a real download from the dev server into a
 * temporary folder, then check the bytes on disk, the request headers and the notice text.
 */
#include "../groups/pane_run.h"
#include "config.h"
#include "screens/chat/opening/chat_openers.h"
#include "screens/chat/opening/picture_viewer.h"
#include "screens/video/video_page.h"
#include "services/media_token_service.h"
#include "support/child.h"
#include "support/suite.h"
#include "utils/err.h"
#include "widgets/controls/picture_pager.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/xattr.h>

using namespace veyra;
using namespace veyra::test;

namespace {

// Server path of the file the download test puts in the media store and later looks up among the
// recorded requests.
const QString kFilePath = QStringLiteral("/uploads/u2/report.pdf");

// Lets each case write the message fields it needs as a JSON literal.
MessageModel messageOf(const char *json)
{
    return MessageModel::fromJson(Json::parse(json));
}

// Encodes a 40x30 solid red image as PNG in memory, so the picture test serves bytes the viewer
// can really decode.
QByteArray pngBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class ChatOpenersTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row, so each row gets a fresh run, host page and
    // ChatOpeners.
    void init()
    {
        QVERIFY(startSignedIn(doraAndEli().build(), kDora));
        // Request recording lets the download test read back the headers and query the download
        // sent.
        server().recordRequests(true);
        // The folder must exist, because temporaryFolder below returns its path as the download
        // target.
        QVERIFY(m_downloads.isValid());
        // The page ChatOpeners is parented to; tests compare currentPage() with it to tell that
        // nothing new was pushed.
        m_host = new QWidget;
        // The push's task is held but not awaited; later checks rely on m_host being the current
        // page.
        const QCoro::Task<QVariant> unawaited = navigator()->push(m_host);
        // The hooks are replaced before context() is taken for the openers, so ChatOpeners is
        // built on the recorders.
        TestContext &opening = changedContext();
        // Records every URL handed to the system and reports success or no handler according to
        // m_handlerFound.
        opening.system.openUrl = [this](const QUrl &url) {
            m_handedUrls.append(url);
            return m_handlerFound;
        };
        // Records the path and the marked flag in step, and answers NotTaken when m_handlerFound
        // is false.
        opening.system.openFile = [this](const QString &file, bool marked) {
            m_openedFiles.append(file);
            m_marked.append(marked);
            return m_handlerFound ? ReceivedFileOutcome::Opened : ReceivedFileOutcome::NotTaken;
        };
        // Downloads land in the test's own temporary directory, so a test can inspect and list
        // what was written.
        opening.system.temporaryFolder
            = [this] { return std::optional<QString>(m_downloads.path()); };
        m_openers = new ChatOpeners(opening.context(), m_host);
    }
    // Stops the run and restores the recorders and the handler flag, so no URL or file from one
    // row leaks into the next.
    void cleanup()
    {
        stopRun();
        m_handedUrls.clear();
        m_openedFiles.clear();
        m_marked.clear();
        m_handlerFound = true;
    }

    // Each row gives a raw string and whether it may reach the system opener. Blanks around a web
    // address are accepted; an empty string, non-web schemes, relative paths, a missing host and a
    // space inside the host are not.
    void onlyWebAddressesLeaveTheProgram_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http") << "http://example.com/" << true;
        QTest::newRow("blanks around") << "  https://example.com/  " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative path") << "/halvo/book/7" << false;
        QTest::newRow("other scheme") << "ms-settings:privacy" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("not a URI") << "https://exa mple.com/" << false;
    }
    // Checks the pure externalUrl check and the full path together: an accepted URL adds exactly
    // one handed URL and shows no notice, while a refused one adds none and shows the invalid-link
    // notice.
    void onlyWebAddressesLeaveTheProgram()
    {
        QFETCH(QString, url);
        QFETCH(bool, handedOver);
        QCOMPARE(ChatOpeners::externalUrl(url).has_value(), handedOver);
        m_openers->_openExternalUrl(url);
        QCOMPARE(m_handedUrls.size(), handedOver ? 1 : 0);
        QCOMPARE(noticeText(), handedOver ? QString() : QStringLiteral("链接无效，无法打开"));
    }

    // A valid web address is still handed out, but the hook reports no handler, so a different
    // notice appears.
    void linkWithoutHandlerSaysSo()
    {
        m_handlerFound = false;
        m_openers->_openExternalUrl(QStringLiteral("https://example.com/"));
        QCOMPARE(noticeText(), QStringLiteral("没有可以打开该链接的应用"));
    }

    // Only https to the configured host downloads, and the host is matched without regard to case.
    // The same host over plain http, another host or another port goes to the browser, and non-web
    // schemes and relative addresses are refused.
    void fileRoutes_data()
    {
        QTest::addColumn<QString>("url"); // "{host}" stands for the configured host
        QTest::addColumn<int>("route");
        const int download = int(ChatOpeners::FileRoute::Download);
        const int browser = int(ChatOpeners::FileRoute::Browser);
        const int refused = int(ChatOpeners::FileRoute::Refused);
        QTest::newRow("server host over https") << "https://{host}/veyra/uploads/a.pdf" << download;
        QTest::newRow("server host, other case")
            << "https://{HOST}/veyra/uploads/a.pdf" << download;
        QTest::newRow("server host in clear") << "http://{host}/veyra/uploads/a.pdf" << browser;
        QTest::newRow("other host") << "https://files.example.com/a.pdf" << browser;
        QTest::newRow("same name, other port") << "https://127.0.0.1:1/a.pdf" << browser;
        QTest::newRow("file") << "file:///etc/passwd" << refused;
        QTest::newRow("javascript") << "javascript:alert(1)" << refused;
        QTest::newRow("relative") << "uploads/a.pdf" << refused;
    }
    void fileRoutes()
    {
        QFETCH(QString, url);
        QFETCH(int, route);
        // The configured host is only known at run time, so the placeholders are filled here;
        // "{HOST}" gets the upper-cased host to show that case is ignored.
        const QString host = AppConfig::serverHost();
        url.replace(QStringLiteral("{host}"), host)
            .replace(QStringLiteral("{HOST}"), host.toUpper());
        QCOMPARE(int(ChatOpeners::fileRouteOf(QUrl(url), MediaTokenService())), route);
    }

    // Serves a PDF at kFilePath and opens a file message whose content begins with "../", then
    // follows the download to disk.
    void serverFileIsDownloadedWithTheHeaderAndOpenedFromDisk()
    {
        const QByteArray bytes("%PDF-1.4 test body");
        server().media().put(kFilePath, bytes);
        startDetached(
            m_openers->_openFile(messageOf(
                "{\"id\":\"m1\",\"chat_id\":\"u1:u2\",\"content_type\":\"file\","
                "\"content\":\"../report.pdf\",\"media_url\":\"/uploads/u2/report.pdf\"}")),
            QStringLiteral("test"));
        // The open follows an asynchronous download, so the test polls for the open hook instead
        // of checking at once.
        QVERIFY(waitUntil([this] { return !m_openedFiles.isEmpty(); }));
        const QString opened = m_openedFiles.first();
        // The path must start inside the downloads folder and end in "_report.pdf", so the "../"
        // in the content does not lead outside it.
        QVERIFY2(opened.startsWith(m_downloads.path() + QLatin1Char('/')), qPrintable(opened));
        QVERIFY(opened.endsWith(QLatin1String("/_report.pdf")));
        QFile file(opened);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QVERIFY(m_handedUrls.isEmpty());
        // Opened directly only when the file carries the mark of a download; where the file
        // system keeps none, it is shown in its folder.
        char origin[256] = {};
        // getxattr returns the attribute's length, or -1 when it is absent. The marked flag given
        // to the open hook must match whether the file carries an origin URL.
        const ssize_t size = ::getxattr(
            QFile::encodeName(opened).constData(), "user.xdg.origin.url", origin, sizeof origin);
        QCOMPARE(m_marked, QList<bool> { size > 0 });
        if (size > 0)
            QVERIFY(QByteArray(origin, int(size)).startsWith("https://"));

        // Recorded requests are keyed as method, space, path, so this finds the download only if
        // it used kFilePath exactly.
        const auto request = firstRequest(QStringLiteral("GET") + QLatin1Char(' ') + kFilePath);
        QVERIFY(request);
        // The server served the file only on the header's token.
        const QByteArray authorization = request->header("Authorization").value_or(QByteArray());
        // "Bearer " is 7 characters, so a longer header carries a non-empty token; neither query
        // name may hold a token as well.
        QVERIFY2(authorization.startsWith("Bearer ") && authorization.size() > 7,
            authorization.constData());
        QVERIFY(!request->queryValue(QStringLiteral("token")));
        QVERIFY(!request->queryValue(QStringLiteral("access_token")));
    }

    // Opens three failing file messages in turn: one missing on the server, one with no media_url
    // and one whose address cannot be parsed.
    void fileFailuresShowTheirText()
    {
        // Not on the server: the download fails and nothing is opened.
        startDetached(m_openers->_openFile(messageOf(
                          "{\"id\":\"m1\",\"chat_id\":\"u1:u2\",\"content_type\":\"file\","
                          "\"media_url\":\"/uploads/u2/gone.pdf?sig=secret\"}")),
            QStringLiteral("test"));
        QVERIFY(waitUntil([this] { return !noticeText().isEmpty(); }));
        QVERIFY2(
            noticeText().startsWith(QStringLiteral("打开文件失败：")), qPrintable(noticeText()));
        // The notice must not repeat the address's query value or the word token.
        QVERIFY(!noticeText().contains(QStringLiteral("secret")));
        QVERIFY(!noticeText().contains(QStringLiteral("token")));
        QVERIFY(m_openedFiles.isEmpty());
        // Nothing half-written is left behind.
        QDirIterator files(m_downloads.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            QVERIFY2(
                !files.next().contains(QStringLiteral("gone.pdf")), qPrintable(files.filePath()));

        startDetached(m_openers->_openFile(messageOf("{\"id\":\"m2\",\"content_type\":\"file\"}")),
            QStringLiteral("test"));
        QVERIFY(
            waitUntil([this] { return noticeText() == QStringLiteral("文件地址缺失，无法打开"); }));

        // A space in the host makes the address invalid, so a different notice shows and nothing
        // is handed to the system.
        startDetached(
            m_openers->_openFile(messageOf("{\"id\":\"m3\",\"content_type\":\"file\",\"media_url\":"
                                           "\"https://exa mple.com/a.pdf\"}")),
            QStringLiteral("test"));
        QVERIFY(
            waitUntil([this] { return noticeText() == QStringLiteral("文件地址无效，无法打开"); }));
        QVERIFY(m_handedUrls.isEmpty());
    }

    // A file on another host is handed to the URL opener exactly as given. The handler flag is
    // false, so the file-specific no-app notice follows.
    void fileElsewhereGoesToTheBrowserWithoutToken()
    {
        m_handlerFound = false;
        startDetached(
            m_openers->_openFile(messageOf("{\"id\":\"m1\",\"content_type\":\"file\","
                                           "\"media_url\":\"https://files.example.com/a.pdf\"}")),
            QStringLiteral("test"));
        QVERIFY(waitUntil([this] { return !m_handedUrls.isEmpty(); }));
        QCOMPARE(m_handedUrls.first(), QUrl(QStringLiteral("https://files.example.com/a.pdf")));
        QCOMPARE(noticeText(), QStringLiteral("没有可以打开该文件的应用"));
    }

    void pictureOpensInTheViewerAndZooms()
    {
        server().media().put(QStringLiteral("/uploads/u2/p.png"), pngBytes());
        // openMedia pushes the viewer at once, so currentPage() can be checked without waiting.
        m_openers->openMedia(messageOf(
            "{\"id\":\"m1\",\"content_type\":\"image\",\"media_url\":\"/uploads/u2/p.png\"}"));
        auto *viewer = qobject_cast<PictureViewer *>(navigator()->currentPage());
        QVERIFY(viewer);
        // The viewer gets the message's own address; the picture view resolves it.
        QCOMPARE(viewer->url(), QStringLiteral("/uploads/u2/p.png"));
        PicturePager *pager = viewer->pager();
        // The picture comes from the server asynchronously, so zooming waits until the pager holds
        // it. Asking for 10 about the centre gives 4.0, not 10.
        QVERIFY(waitUntil([pager] { return pager->hasPicture(); }));
        pager->zoomAbout(10, QPointF(pager->width() / 2.0, pager->height() / 2.0));
        QCOMPARE(pager->zoom(), 4.0);
        savePictures(QStringLiteral("picture-viewer"));
        // The viewer's back button must return to the host page.
        VEYRA_CHILD(back, QToolButton, viewer, QStringLiteral("mediaPageBack"));
        back->click();
        QCOMPARE(navigator()->currentPage(), m_host);
    }

    void videoOpensThePlayerOnTheResolvedAddress()
    {
        // Unlike the picture viewer, the video page gets the full address that AppConfig::mediaUrl
        // resolves from the message's path.
        m_openers->openMedia(messageOf(
            "{\"id\":\"m1\",\"content_type\":\"video\",\"media_url\":\"/uploads/u2/v.mp4\"}"));
        auto *page = qobject_cast<VideoPage *>(navigator()->currentPage());
        QVERIFY(page);
        QCOMPARE(&page->kind(), &VideoPageKind::chatMessage());
        QCOMPARE(page->url(), AppConfig::mediaUrl(QStringLiteral("/uploads/u2/v.mp4")));
        // Lets the page finish starting before it is popped.
        QVERIFY(m_fixture->settle());
        // Voice and other kinds open no page here.
        navigator()->pop();
        // An audio message and an image without media_url both leave m_host current.
        m_openers->openMedia(
            messageOf("{\"id\":\"m2\",\"content_type\":\"audio\",\"media_url\":\"a\"}"));
        m_openers->openMedia(messageOf("{\"id\":\"m3\",\"content_type\":\"image\"}"));
        QCOMPARE(navigator()->currentPage(), m_host);
    }

    // Each row gives a message and its expected effects. A merged card opens even when items is
    // not a list, and a contact card needs a non-empty user_id. A notify card hands out its url
    // only when it is a web address, and otherwise shows the invalid-link notice. A text message
    // opens nothing, whatever payload it carries.
    void cardsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("page"); // empty: nothing opens
        QTest::addColumn<QString>("handedUrl");
        QTest::addColumn<QString>("notice");
        QTest::newRow("merged") << "{\"content_type\":\"merged\",\"card_payload\":{\"title\":\"t\","
                                   "\"items\":[{\"a\":1}]}}"
                                << "MergedForwardScreen"
                                << ""
                                << "";
        QTest::newRow("merged, items not a list")
            << "{\"content_type\":\"merged\",\"card_payload\":{\"items\":\"x\"}}"
            << "MergedForwardScreen"
            << ""
            << "";
        QTest::newRow("contact")
            << "{\"content_type\":\"card\",\"card_payload\":{\"user_id\":\"u9\"}}"
            << "UserProfileScreen"
            << ""
            << "";
        QTest::newRow("contact without id")
            << "{\"content_type\":\"card\",\"card_payload\":{\"kind\":\"user\",\"user_id\":\"\"}}"
            << ""
            << ""
            << "";
        QTest::newRow("no payload") << "{\"content_type\":\"card\"}"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("notify elsewhere")
            << "{\"content_type\":\"card\",\"card_payload\":{\"kind\":\"notify\",\"url\":\"https://"
               "example.com/n\"}}"
            << ""
            << "https://example.com/n"
            << "";
        QTest::newRow("notify without url")
            << "{\"content_type\":\"card\",\"card_payload\":{\"kind\":\"notify\"}}"
            << ""
            << ""
            << "链接无效，无法打开";
        QTest::newRow("notify to a file") << "{\"content_type\":\"card\",\"card_payload\":{"
                                             "\"kind\":\"notify\",\"url\":\"file:///C:/x.exe\"}}"
                                          << ""
                                          << ""
                                          << "链接无效，无法打开";
        QTest::newRow("other kind")
            << "{\"content_type\":\"text\",\"card_payload\":{\"user_id\":\"u9\"}}"
            << ""
            << ""
            << "";
    }
    void cardsOpenTheirPages()
    {
        QFETCH(QString, message);
        QFETCH(QString, page);
        QFETCH(QString, handedUrl);
        QFETCH(QString, notice);
        m_openers->_openCard(MessageModel::fromJson(Json::parse(message.toStdString())));
        // The page the card opened, by its class; none when nothing was pushed.
        QWidget *current = navigator()->currentPage();
        // Keeps only what follows the last "::", so "veyra::UserProfileScreen" is compared as
        // "UserProfileScreen".
        const QString opened = current == m_host
            ? QString()
            : QString::fromLatin1(current->metaObject()->className())
                  .section(QStringLiteral("::"), -1);
        QCOMPARE(opened, page);
        QCOMPARE(m_handedUrls.isEmpty() ? QString() : m_handedUrls.first().toString(), handedUrl);
        QCOMPARE(noticeText(), notice);
    }

private:
    // QTemporaryDir removes its folder and contents when the test object is destroyed.
    QTemporaryDir m_downloads;
    QWidget *m_host = nullptr;
    ChatOpeners *m_openers = nullptr;
    QList<QUrl> m_handedUrls;
    QStringList m_openedFiles;
    // One flag per open, in the same order as m_openedFiles.
    QList<bool> m_marked;
    // What both system hooks report; cleanup resets it to true.
    bool m_handlerFound = true;
};

VEYRA_TEST_MAIN(ChatOpenersTest)
#include "tst_chat_openers.moc"
