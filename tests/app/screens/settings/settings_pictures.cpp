// Not a test: saves the settings page and each of its sheets and dialogs, in both themes, as
// pictures to look at. Run with the folder to write to as VEYRA_PICTURES.

#include "settings_run.h"
#include "widgets/look_follower.h"

#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace veyra;
using namespace veyra::test;
using namespace Qt::StringLiterals;

// Each data row starts its own fixture and program, so the light and dark pictures come from
// separate runs that share only the folder.
class SettingsPictures : public AppStateTestBase
{
    Q_OBJECT

    QString m_folder;
    std::unique_ptr<SettingsRun> m_run;

    void save(const QString &name)
    {
        // Settling first lets pending layout and requests finish, so the picture shows the page at
        // rest.
        QVERIFY(settle());
        // The whole program window is grabbed, not only the page, and a failed write fails the
        // row.
        QVERIFY(m_run->app().grab().save(QDir(m_folder).filePath(name + u".png"_s)));
    }

    // Opens what the row opens, saves it, and closes it again.
    void saveOpened(const QString &row, const QString &name)
    {
        QTest::mouseClick(m_run->row(row), Qt::LeftButton);
        QTRY_VERIFY(m_run->navigator()->overlay()->topOverlay());
        save(name);
        // Only a ModalOverlay is dismissed here; the wait below holds back the next row until the
        // sheet has gone, so it never shows in the next picture.
        if (auto *overlay
            = qobject_cast<ModalOverlay *>(m_run->navigator()->overlay()->topOverlay()))
            overlay->dismiss();
        QTRY_VERIFY(!m_run->navigator()->overlay()->topOverlay());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = qEnvironmentVariable("VEYRA_PICTURES");
        // Without the folder the whole case is skipped, not failed.
        if (m_folder.isEmpty())
            QSKIP("VEYRA_PICTURES names no folder");
        QDir().mkpath(m_folder);
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        startFixture();
        install().storeSignIn(kAlice);
        // Written before the program starts, so the page opens already in the wanted theme.
        QVERIFY(install().prefs().setBool(u"settings_dark_mode"_s, dark));
        // The program's first-run tray notice would cover the page.
        QVERIFY(install().prefs().setBool(u"tray_first_hint_shown"_s, true));
        // kBob is blocked so that the blocked sheet has a row to show.
        server().state().social().setBlocked(
            QString::fromUtf8(kAlice.id), QString::fromUtf8(kBob.id), true);
        m_run = std::make_unique<SettingsRun>(install());
        QVERIFY(m_run->open());
        QVERIFY(m_fixture->settle());
        const QString theme = dark ? u"dark"_s : u"light"_s;
        auto *scroll = child<QScrollArea>(m_run->page(), u"settingsScroll"_s);
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        for (int part = 0; part < 3; ++part) {
            // Three pictures at the top, middle and bottom: with a maximum of 900 the values are
            // 0, 450 and 900, and multiplying before dividing keeps the middle from being lost to
            // integer division.
            bar->setValue(bar->maximum() * part / 2);
            save(u"settings-%1-%2"_s.arg(theme).arg(part));
        }
        saveOpened(u"soundRow"_s, u"settings-sound-sheet-"_s + theme);
        saveOpened(u"fontRow"_s, u"settings-font-sheet-"_s + theme);
        saveOpened(u"textSizeRow"_s, u"settings-text-size-sheet-"_s + theme);
        saveOpened(u"backgroundRow"_s, u"settings-background-sheet-"_s + theme);
        saveOpened(u"languageRow"_s, u"settings-language-sheet-"_s + theme);
        saveOpened(u"blockedRow"_s, u"settings-blocked-sheet-"_s + theme);
        QTest::mouseClick(
            child<QPushButton>(m_run->page(), u"deleteAccountButton"_s), Qt::LeftButton);
        QTRY_VERIFY(m_run->navigator()->overlay()->topOverlay());
        save(u"settings-delete-dialog-"_s + theme);
        // The delete dialog is only shown and dismissed; its confirm button is never pressed.
        qobject_cast<ModalOverlay *>(m_run->navigator()->overlay()->topOverlay())->dismiss();
        QVERIFY(m_fixture->settle());
        m_run.reset();
        stopFixture();
    }
};

QTEST_MAIN(SettingsPictures)
#include "settings_pictures.moc"
