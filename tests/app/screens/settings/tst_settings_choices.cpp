/*
 * Drives the settings page's choice sheets, slider and switches in a signed-in program on the test
 * server, and checks what each choice stores, plays and shows. init builds a fresh fixture, a
 * RecordingNativeTable bound into WindowsNative so played sound files can be read back, and a
 * SettingsRun. Each test then starts the program itself with open(), so it can first set the
 * picture the picker will answer with. cleanup settles outstanding requests, drops the run and
 * resets the language before the fixture stops.
 */
#include "../../desktop/recording_native_table.h"
#include "desktop/windows_native.h"
#include "l10n.h"
#include "screens/settings/choice_row.h"
#include "settings_run.h"
#include "support/suite.h"
#include "widgets/controls/value_slider.h"
#include "widgets/section_header.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;
using namespace Qt::StringLiterals;

class SettingsChoicesTest : public AppStateTestBase
{
    Q_OBJECT

    QTemporaryDir work;

    // The sound files played, by name.
    QStringList played() const
    {
        QStringList names;
        // Keeps the order and any repeats but drops the folder, so tests compare with bare file
        // names like those NotificationSoundService::soundFileName gives.
        for (const auto &[path, flags] : m_table->played)
            names << QFileInfo(path).fileName();
        return names;
    }

    // Taps the page's row, then the choice of that name in the sheet it opened.
    bool choose(const QString &row, const QString &choice)
    {
        QTest::mouseClick(m_run->row(row), Qt::LeftButton);
        // Returns false instead of failing, so the caller's QVERIFY reports it; nothing here waits
        // for the choice to take effect, so callers use QTRY for that.
        if (!waitUntil([&] { return m_run->overlay<BottomSheet>() != nullptr; }))
            return false;
        auto *target = child<QWidget>(m_run->overlay<BottomSheet>(), choice);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QDir().mkpath(work.filePath(u"tmp"_s));
        // Set once, before any program of the case starts, so every run uses the temporary folder
        // as its runtime directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.filePath(u"tmp"_s)));
    }
    void init()
    {
        startFixture();
        install().storeSignIn(kAlice);
        m_table = std::make_unique<RecordingNativeTable>();
        // Bound before the SettingsRun is built, so the sounds this test's program plays are
        // recorded in the fresh table.
        WindowsNative::useBinder(m_table->binder());
        m_run = std::make_unique<SettingsRun>(install());
    }
    void cleanup()
    {
        // Requests still on their way would never end once the program is gone.
        QVERIFY(m_fixture->settle());
        m_run.reset();
        // One test switches to English; going back to Chinese keeps the Chinese texts that the
        // other tests compare.
        L10n::setCurrentLang(AppLang::zh);
        stopFixture();
    }

    void aChosenSoundPlaysItsPreviewAndIsStored()
    {
        QVERIFY(m_run->open());
        SettingsRow *row = m_run->row(u"soundRow"_s);
        // The row is enabled only once its loader has finished, and a disabled row takes no
        // clicks.
        QTRY_VERIFY(row->isEnabled());
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(m_run->overlay<BottomSheet>());
        BottomSheet *sheet = m_run->overlay<BottomSheet>();
        QVERIFY(sheet->isTall());
        QCOMPARE(sheet->heightFraction(), 0.75);

        // The tags stand apart from the titles ("跟随系统" then "系统", not "跟随系统系统").
        for (ChoiceRow *choice : sheet->findChildren<ChoiceRow *>()) {
            const QLabel *tag = child<QLabel>(choice, u"choiceTag"_s);
            if (!tag->isVisibleTo(choice))
                continue;
            const QLabel *title = child<QLabel>(choice, u"choiceTitle"_s);
            // QRect::right() is the title's last pixel, so the gap leaves it out: a title at x 10
            // that is 50 wide ends at 59, and a tag at 64 gives 64 - 59 - 1 = 4, the least
            // allowed.
            QVERIFY2(tag->x() - title->geometry().right() - 1 >= 4, qPrintable(title->text()));
        }
        // The third entry is not the system default the page starts with, so choosing it changes
        // the stored id.
        const SoundDef chosen = NotificationSoundService::catalogue().at(2);
        VEYRA_CHILD(choice, ChoiceRow, sheet, u"soundChoice_"_s + chosen.id);
        QTest::mouseClick(choice, Qt::LeftButton);
        QTRY_COMPARE(played(), QStringList { NotificationSoundService::soundFileName(chosen.id) });
        QCOMPARE(install().prefs().getString(u"notification_sound_id"_s), chosen.id);
        // The sheet stays open and the tick moves.
        QCOMPARE(m_run->overlay<BottomSheet>(), sheet);
        QTRY_VERIFY(choice->isCurrent());
        QVERIFY(!child<ChoiceRow>(sheet, u"soundChoice_system"_s)->isCurrent());

        // Vibration only: chosen, silent.
        QTest::mouseClick(child<ChoiceRow>(sheet, u"soundChoice_vibrate_only"_s), Qt::LeftButton);
        QTRY_VERIFY(child<ChoiceRow>(sheet, u"soundChoice_vibrate_only"_s)->isCurrent());
        // Still one file: choosing vibration only plays no preview.
        QCOMPARE(played().size(), 1);
        sheet->dismiss();
        QTRY_COMPARE(row->subtitle(), u"静音 · 仅震动"_s);
    }

    void previewsPlayWhileNotificationsAreOffButTheRowsButtonDoesNot()
    {
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        QTRY_VERIFY(m_run->row(u"notifyRow"_s)->isEnabled());
        QTest::mouseClick(m_run->row(u"notifyRow"_s), Qt::LeftButton);
        // Notifications start on, so one tap turns them off, and the sound service follows.
        QCOMPARE(install().prefs().getBool(u"settings_notifications_enabled"_s), false);
        QTRY_VERIFY(!m_run->sounds().enabled());
        QTest::mouseClick(child<QToolButton>(page, u"soundPlayButton"_s), Qt::LeftButton);
        QVERIFY(settle());
        QVERIFY(played().isEmpty());

        QTest::mouseClick(m_run->row(u"soundRow"_s), Qt::LeftButton);
        QTRY_VERIFY(m_run->overlay<BottomSheet>());
        ChoiceRow *system
            = child<ChoiceRow>(m_run->overlay<BottomSheet>(), u"soundChoice_system"_s);
        QVERIFY(system);
        // The preview button inside a choice plays even with notifications off, unlike the page's
        // play button.
        QTest::mouseClick(child<QToolButton>(system, u"soundPreviewButton"_s), Qt::LeftButton);
        QTRY_COMPARE(played(), QStringList { u"veyra_notif_bell.wav"_s });
        // A preview changes nothing.
        QVERIFY(system->isCurrent());
    }

    void volumeIsWrittenOnEveryMove()
    {
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        QTRY_VERIFY(m_run->row(u"volumeRow"_s)->isEnabled());
        VEYRA_CHILD(slider, ValueSlider, page, u"volumeSlider"_s);
        for (const double volume : { 0.3, 0.45 }) {
            slider->setRealValue(volume);
            // Each move is written at once, with no settle between the move and the read.
            QCOMPARE(install().prefs().getDouble(u"settings_notification_volume"_s), volume);
        }
        QCOMPARE(m_run->row(u"volumeRow"_s)->subtitle(), u"45%"_s);
    }

    void refusedMuteChangeRollsBack()
    {
        QVERIFY(m_run->open());
        SettingsRow *row = m_run->row(u"mutePrivateRow"_s);
        QVERIFY(row->isEnabled());
        // Settled first so the page's own loading is done before the failing answer is armed for
        // the next notify-settings request.
        QVERIFY(m_fixture->settle());
        server().answerNext(1, 500, R"({"detail":"down"})", "application/json",
            u"/veyra/api/users/notify-settings"_s);
        QTest::mouseClick(row, Qt::LeftButton);
        // The switch moves at once, before the server has answered.
        QVERIFY(row->isChecked());
        QTRY_COMPARE(m_run->notice(), u"通知设置保存失败，请稍后重试"_s);
        // The refusal puts the switch back and leaves the account's notifyPrivate as it was.
        QVERIFY(!row->isChecked());
        QVERIFY(m_run->state().account().currentUser()->notifyPrivate);

        QTest::mouseClick(m_run->row(u"muteGroupRow"_s), Qt::LeftButton);
        QTRY_VERIFY(!m_run->state().account().currentUser()->notifyGroup);
        QVERIFY(m_run->state().account().currentUser()->notifyPrivate);
    }

    // Nothing is rebuilt: the same widgets follow, typed text and scroll position stay.
    void displayChoicesChangeThePagesInPlace()
    {
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        // The page beneath the settings page must take the dark theme as well.
        QWidget *beneath = m_run->navigator()->pages().first();
        VEYRA_CHILD(typed, QLineEdit, page, u"oldPasswordField"_s);
        QTest::keyClicks(typed, u"half typed"_s);
        VEYRA_CHILD(scroll, QScrollArea, page, u"settingsScroll"_s);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        const int scrolled = scroll->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        VEYRA_CHILD(header, SectionHeader, page, u"appearanceHeader"_s);

        QTRY_VERIFY(m_run->row(u"darkModeRow"_s)->isEnabled());
        QTest::mouseClick(m_run->row(u"darkModeRow"_s), Qt::LeftButton);
        QCOMPARE(install().prefs().getBool(u"settings_dark_mode"_s), true);
        QTRY_COMPARE(VeyTheme::brightnessAt(page), Brightness::Dark);
        QTRY_COMPARE(VeyTheme::brightnessAt(beneath), Brightness::Dark);

        const double before = header->font().pointSizeF();
        QVERIFY(choose(u"textSizeRow"_s, u"textSizeChoice3"_s));
        // Level 3 scales fonts by 1.3, and the tolerance covers the rounding of point sizes: a 12
        // point header must come out within 0.1 of 15.6.
        QTRY_VERIFY(qAbs(header->font().pointSizeF() - before * 1.3) < 0.1);
        QCOMPARE(m_run->row(u"textSizeRow"_s)->subtitle(), u"超大 · 21sp"_s);
        QCOMPARE(install().prefs().getInt(u"settings_font_size_level"_s), 3);

        QVERIFY(choose(u"fontRow"_s, u"fontChoice_NotoSerifSC"_s));
        QTRY_COMPARE(m_run->state().display().fontFamily(), u"NotoSerifSC"_s);
        QCOMPARE(m_run->row(u"fontRow"_s)->subtitle(), u"思源宋体"_s);
        // The choice with an empty name is the system default: it removes the stored family
        // instead of storing an empty one.
        QVERIFY(choose(u"fontRow"_s, u"fontChoice_"_s));
        QTRY_COMPARE(m_run->row(u"fontRow"_s)->subtitle(), u"系统默认"_s);
        QVERIFY(!install().prefs().contains(u"settings_font_family"_s));

        QVERIFY(choose(u"languageRow"_s, u"language_en"_s));
        QTRY_COMPARE(header->text(), u"Appearance"_s);
        QCOMPARE(L10n::currentLang(), AppLang::en);
        QCOMPARE(m_run->row(u"languageRow"_s)->subtitle(), u"English"_s);
        // The page's fixed texts stay as they are.
        QCOMPARE(child<SectionHeader>(page, u"generalHeader"_s)->text(), u"通用"_s);

        QCOMPARE(m_run->page(), page);
        QCOMPARE(typed->text(), u"half typed"_s);
        QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
    }

    void anOwnBackgroundPictureIsImportedAndRemoved()
    {
        const QString source = work.filePath(u"sunset.png"_s);
        // An 8 by 8 red picture is enough for the import to read.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(source));
        m_run->picked = source;
        QVERIFY(m_run->open());
        SettingsRow *row = m_run->row(u"backgroundRow"_s);
        QTRY_VERIFY(row->isEnabled());

        QVERIFY(choose(u"backgroundRow"_s, u"backgroundOwnImage"_s));
        QTRY_COMPARE(m_run->notice(), u"聊天背景已更新"_s);
        QTRY_COMPARE(row->subtitle(), u"自定义图片"_s);
        const std::optional<QString> copy
            = install().prefs().getString(u"settings_chat_background_image"_s);
        // The program keeps its own copy under another path, so the picked file is not what gets
        // stored.
        QVERIFY(copy && QFile::exists(*copy) && *copy != source);

        QVERIFY(choose(u"backgroundRow"_s, u"backgroundRemoveImage"_s));
        QTRY_COMPARE(row->subtitle(), u"默认宣纸"_s);
        // Removing deletes the program's copy and leaves the picked file in place.
        QVERIFY(!QFile::exists(*copy));
        QVERIFY(QFile::exists(source));
    }

    void aFailedPickSaysWhyAndKeepsTheBackground()
    {
        // A picked path that does not exist makes the import fail.
        m_run->picked = work.filePath(u"missing.png"_s);
        QVERIFY(m_run->open());
        SettingsRow *row = m_run->row(u"backgroundRow"_s);
        QTRY_VERIFY(row->isEnabled());
        QVERIFY(choose(u"backgroundRow"_s, u"backgroundOwnImage"_s));
        QTRY_VERIFY(m_run->notice().startsWith(u"选择图片失败："_s));
        QCOMPARE(row->subtitle(), u"默认宣纸"_s);
    }

private:
    // Declared before m_run, so it is destroyed after the run; init replaces it for each test.
    std::unique_ptr<RecordingNativeTable> m_table;
    std::unique_ptr<SettingsRun> m_run;
};

VEYRA_TEST_MAIN(SettingsChoicesTest)
#include "tst_settings_choices.moc"
