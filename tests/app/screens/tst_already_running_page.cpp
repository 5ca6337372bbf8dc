#include "screens/root/already_running_page.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "utils/preference_store.h"
#include "widgets/empty_state.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {

// Each file of the folder with what it holds.
QMap<QString, QByteArray> filesOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        QFile file(entries.next());
        files.insert(entries.fileName(),
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

} // namespace

// The page a start shows while another process runs on the profile.
class TestAlreadyRunningPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }

    // The page is in the theme the user chose, as the running process keeps it in the profile's
    // preference file. That file is the other process's: it is read as it stands and nothing in
    // the folder changes, not a damaged file nor one that process is writing.
    void takesTheChosenThemeAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("preferences");
        QTest::addColumn<Brightness>("shown");
        QTest::newRow("dark chosen")
            << QByteArray(R"({"settings_dark_mode":true})") << Brightness::Dark;
        QTest::newRow("light chosen")
            << QByteArray(R"({"settings_dark_mode":false})") << Brightness::Light;
        QTest::newRow("nothing chosen") << QByteArray("{}") << Brightness::Light;
        QTest::newRow("no file") << QByteArray() << Brightness::Light;
        QTest::newRow("damaged file")
            << QByteArray(R"({"settings_dark_mode":tr)") << Brightness::Light;
        QTest::newRow("not a choice")
            << QByteArray(R"({"settings_dark_mode":"true"})") << Brightness::Light;
    }

    void takesTheChosenThemeAndChangesNothing()
    {
        QFETCH(QByteArray, preferences);
        QFETCH(Brightness, shown);
        const QString folder = PreferenceStore::supportFolder();
        QVERIFY(folder.startsWith(m_data.path()));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        if (!preferences.isNull())
            write(QStringLiteral("shared_preferences.json"), preferences);
        // A write of the running process, under way.
        write(QStringLiteral("shared_preferences.json.Ab12Cd"), R"({"settings_dark_mode":)");
        const QMap<QString, QByteArray> before = filesOf(folder);

        QWidget view;
        AlreadyRunningPage *page = showAlreadyRunning(&view, QStringLiteral("veyra://chat/1"));
        const auto *message = page->findChild<EmptyState *>();
        QVERIFY(message);
        QCOMPARE(VeyTheme::brightnessAt(message), shown);
        QCOMPARE(filesOf(folder), before);
    }
};

VEYRA_TEST_MAIN(TestAlreadyRunningPage)
#include "tst_already_running_page.moc"
