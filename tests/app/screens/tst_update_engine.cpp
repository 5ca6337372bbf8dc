/*
 * Runs the real update services against the dev server fixture: a published version document and
 * package, then a check, a download and the installer start through a counting launcher. The case
 * sets the application version to 1.0.0 so that the document's 2.0.0 counts as newer. It also
 * hashes the package with SHA-256 so the hash in the document matches the bytes served.
 */
#include "desktop/update/installer_launcher.h"
#include "screens/update/update_engine.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/suite.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// Counts its calls and returns a start marked as successful without launching anything.
class CountingLauncher final : public InstallerLauncher
{
public:
    int starts = 0;
    InstallerStart startDetached(const QString &, const QStringList &) override
    {
        ++starts;
        return InstallerStart { true, 1, {} };
    }
};

} // namespace

class TestUpdateEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The dialog's downloader verifies against the hash of the document that made the offer; an
    // offer no check published has no hash, so its package is never started.
    void downloaderVerifiesWhatTheCheckPublished_data()
    {
        QTest::addColumn<bool>("fromCheck");
        QTest::newRow("offer of the check") << true;
        QTest::newRow("offer made elsewhere") << false;
    }
    void downloaderVerifiesWhatTheCheckPublished()
    {
        QFETCH(bool, fromCheck);
        test::DevServerFixture fixture;
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        // 300,000 copies of one letter; only its hash matters, and the hash is published below as
        // hex.
        const QByteArray package(300'000, 'v');
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        devserver::UpdateShelf &shelf = fixture.server().state().updates();
        shelf.files.insert(QStringLiteral("Veyra-Setup-2.0.exe"), package);
        shelf.versionDocument
            = QStringLiteral(R"({"version":"2.0.0","version_code":200,)"
                             R"("windows_url":"/veyra/files/Veyra-Setup-2.0.exe",)"
                             R"("windows_sha256":"%1"})")
                  .arg(hash)
                  .toUtf8();

        QTemporaryDir folder;
        CountingLauncher launcher;
        QList<QUrl> opened;
        InstallerDownload::Environment environment;
        environment.launcher = &launcher;
        environment.folder = folder.path();
        environment.openInBrowser = [&](const QUrl &url) { opened.append(url); };
        const UpdateServices services = updateEngineServices(environment);

        std::optional<UpdateOffer> offer = test::await(services.checkForUpdate());
        QVERIFY(offer);
        QCOMPARE(offer->version, QStringLiteral("2.0.0"));
        QCOMPARE(offer->packageUrl->path(), QStringLiteral("/veyra/files/Veyra-Setup-2.0.exe"));
        // Changing the version makes an offer that the check never returned. For such an offer the
        // downloader must not start the installer; instead it must open one address in the
        // browser.
        if (!fromCheck)
            offer->version = QStringLiteral("2.0.1");

        std::unique_ptr<UpdateDownloader> downloader = services.makeDownloader(*offer);
        int changes = 0;
        connect(downloader.get(), &UpdateDownloader::changed, this, [&] { ++changes; });
        downloader->start();
        // Waits until the installer has started or the downloader has failed; either way it must
        // have emitted changed at least once.
        QVERIFY(test::waitUntil([&] { return launcher.starts > 0 || downloader->failed(); }));
        QVERIFY(changes > 0);
        QCOMPARE(downloader->done(), fromCheck);
        QCOMPARE(launcher.starts, fromCheck ? 1 : 0);
        QCOMPARE(opened.size(), fromCheck ? 0 : 1);
    }
};

VEYRA_TEST_MAIN(TestUpdateEngine)
#include "tst_update_engine.moc"
