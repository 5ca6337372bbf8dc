/*
 * Starts the app shell through a ShellRun and checks that shown widgets follow display settings
 * while they live. Theme brightness, font size level and language must change the palette, font
 * and text of the same widgets without the page being rebuilt. The suite also checks that the
 * splash and the sign-in card keep white paper with light-theme text under a dark theme, and that
 * a preference read failure on the splash offers a retry that reads the file again. A last test
 * shows that putting the root inside a host window leaves the host's title alone. Each test takes
 * a fresh run from newRun, and cleanup tears things down in a fixed order before putting Chinese
 * back as the current language.
 */
#include "config.h"
#include "l10n.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "screens/splash/splash_screen.h"
#include "shell_harness.h"
#include "support/suite.h"
#include "theme/theme_style_sheet.h"
#include "utils/preference_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <stdexcept>

using namespace veyra;
using namespace veyra::test;
using namespace Qt::StringLiterals;

// Registers std::optional<Route> as a metatype so a data row can carry either no route (stay on
// the sign-in page) or a route to push.
Q_DECLARE_METATYPE(std::optional<veyra::Route>)

namespace {

// The colour the widget's own palette gives its foreground role, which is what its text is drawn
// in once the theme has reached it.
QColor textColorOf(const QWidget *widget)
{
    return widget->palette().color(widget->foregroundRole());
}

// The colour the widget's own palette gives its background role, so a page or card can be compared
// against a palette's ground.
QColor groundOf(const QWidget *widget)
{
    return widget->palette().color(widget->backgroundRole());
}

// Finds a named descendant of type T. On a miss it warns with the name and parent and returns
// null, so callers must QVERIFY the result before using it.
template<typename T> T *child(QWidget *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qWarning() << "no" << name << "in" << parent;
    return found;
}

} // namespace

class ScreenLookTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startFixture(); }
    void cleanup()
    {
        // The host window made by theHostWindowKeepsItsTitle goes first, ahead of the run whose
        // services its root was given.
        m_window.reset();
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
        // Tests switch the language through the display store, so Chinese is set back here to keep
        // the next test's Chinese expectations true.
        L10n::setCurrentLang(AppLang::zh);
        stopFixture();
    }

    // Each page: a label drawn in the theme's text colour, and a keyed text with its Chinese and
    // English forms. No page is rebuilt: the same widgets must follow every change.
    void shownPagesFollowThemeSizeAndLanguage_data()
    {
        // An empty route stays on the sign-in page the run opens with; a route is pushed on top of
        // it.
        QTest::addColumn<std::optional<Route>>("route");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("keyed");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("sign-in") << std::optional<Route>() << u"appName"_s << u"loginButton"_s
                                 << u"登录"_s << u"Sign in"_s;
        QTest::newRow("registration")
            << std::optional<Route>(Route::Register) << u"registerHeading"_s << u"registerButton"_s
            << u"注册"_s << u"Sign up"_s;
    }
    void shownPagesFollowThemeSizeAndLanguage()
    {
        QFETCH(std::optional<Route>, route);
        QFETCH(QString, label);
        QFETCH(QString, keyed);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        ShellRun &run = newRun();
        run.start();
        QVERIFY(run.waitForPage<LoginScreen>());
        // For the registration row, Route::Register is pushed so that currentPage below is the
        // registration page.
        if (route)
            pushPage(run.app().screenContext(), *route);
        QWidget *page = run.currentPage();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        auto *text = child<QLabel>(page, label);
        auto *button = child<QPushButton>(page, keyed);
        QVERIFY(text && button);
        const auto expectedText = [](const VeyPalette &p) { return p.text; };

        // Before any change the tree is in the light theme and in Chinese.
        QCOMPARE(textColorOf(text), expectedText(VeyTheme::lightPalette()));
        QCOMPARE(groundOf(page), VeyTheme::lightPalette().pageBackground);
        QCOMPARE(button->text(), chinese);

        run.state().display().setThemeMode(Brightness::Dark);
        // QTRY_ is used because restyling may land only after the event loop turns; it retries
        // until it matches or times out.
        QTRY_COMPARE(textColorOf(text), expectedText(VeyTheme::darkPalette()));
        QTRY_COMPARE(groundOf(page), VeyTheme::darkPalette().pageBackground);

        // The size read here is taken as scale 1.0, and level 3 must give 1.3 times it: 10pt must
        // become 13pt, within 0.1.
        const double before = text->font().pointSizeF();
        run.state().display().setFontSizeLevel(3);
        QTRY_VERIFY(qAbs(text->font().pointSizeF() - before * 1.3 / 1.0) < 0.1);

        run.state().display().setLang(AppLang::en);
        QTRY_COMPARE(button->text(), english);
        // The same page pointer after all three changes shows that the widgets were updated in
        // place.
        QCOMPARE(run.currentPage(), page);
    }

    // Signed in, the theme switched while the main screen is built: the title bar, every pane's
    // title and the profile menu's rows take the new text colour, as the page's ground does.
    void mainScreenFollowsALiveThemeSwitch()
    {
        // A stored sign-in makes the start route to the main screen instead of sign-in.
        install().storeSignIn(kAlice);
        ShellRun &run = newRun();
        run.start();
        QVERIFY(run.waitForPage<MainScreen>());
        auto *main = run.currentAs<MainScreen>();
        main->_switchTab(MainScreen::Me);
        QList<QLabel *> texts { child<QLabel>(main, u"mainTitleName"_s) };
        texts += main->findChildren<QLabel *>(u"paneTitle"_s);
        QWidget *menu = child<QWidget>(main, u"profileMenu"_s);
        QVERIFY(menu);
        texts += menu->findChildren<QLabel *>(u"settingsRowTitle"_s);
        // More than six labels with no null among them means the title and several pane titles and
        // menu rows were all found; a miss from child would put a null in the list.
        QVERIFY(texts.size() > 6 && !texts.contains(nullptr));
        // Dark and then back to Light, so a switch in each direction is checked on the same
        // labels.
        for (const Brightness brightness : { Brightness::Dark, Brightness::Light }) {
            run.state().display().setThemeMode(brightness);
            const VeyPalette &palette = VeyTheme::paletteFor(brightness);
            for (const QLabel *text : std::as_const(texts))
                QTRY_COMPARE(textColorOf(text), palette.text);
        }
    }

    // Paper stays white in both themes, and what lies on it keeps the light theme's colours.
    void splashAndSignInCardAreWhitePaper()
    {
        // Dark mode is stored before the start, so the app comes up dark.
        QVERIFY(install().prefs().setBool(QStringLiteral("settings_dark_mode"), true));
        ShellRun &run = newRun();
        // A config step that throws keeps the run on the splash, so the splash can be checked
        // under the dark theme.
        run.initConfig = []() -> QCoro::Task<> {
            throw std::runtime_error("held");
            co_return;
        };
        VeyraApp &app = run.start();
        // The checks below only mean something once the dark theme has reached the app.
        QVERIFY(waitUntil([&] { return VeyTheme::brightnessAt(&app) == Brightness::Dark; }));
        auto *splash = run.currentAs<SplashScreen>();
        QVERIFY(splash);
        QTRY_COMPARE(groundOf(splash), QColor(Qt::white));
        QTRY_COMPARE(
            textColorOf(child<QLabel>(splash, u"splashTitle"_s)), VeyTheme::lightPalette().text);
        // The title is spaced apart.
        QCOMPARE(child<QLabel>(splash, u"splashTitle"_s)->font().letterSpacing(), 2.0);

        // The second run starts normally over the same install and the same stored dark
        // preference.
        run.stop();
        ShellRun &signIn = newRun();
        signIn.start();
        QVERIFY(signIn.waitForPage<LoginScreen>());
        QWidget *page = signIn.currentPage();
        QTRY_VERIFY(VeyTheme::brightnessAt(page) == Brightness::Dark);
        QWidget *card = child<QWidget>(page, u"loginCard"_s);
        QTRY_COMPARE(groundOf(card), QColor(Qt::white));
        QCOMPARE(
            textColorOf(child<QCheckBox>(card, u"rememberMe"_s)), VeyTheme::lightPalette().text);
        auto *password = child<QLineEdit>(card, u"passwordField"_s);
        QTest::keyClicks(password, u"secret"_s);
        // Six typed characters show as six U+2022 bullets, so the field echoes in password mode.
        QCOMPARE(password->displayText(), QString(6, QChar(0x2022)));
    }

    void unreadablePreferencesOfferARetryThatReadsThemAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"prefs.json"_s);
        {
            // The seed store writes server_host and is destroyed at the end of this block, before
            // the store under test reads the same path.
            PreferenceStore seed(path);
            QVERIFY(seed.setString(u"server_host"_s, AppConfig::serverHost()));
        }
        // While held is true the reader reports Failed with a fixed message; once it is false, the
        // real file is read.
        bool held = true;
        PreferenceStore preferences(path, [&held](const QString &file) {
            if (!held)
                return PreferenceStore::readFile(file);
            PreferenceStore::FileRead failed;
            failed.outcome = PreferenceStore::FileRead::Outcome::Failed;
            failed.error = u"in use by another program"_s;
            return failed;
        });
        ShellRun &run = newRun();
        // The run uses this store, and its config step reads from it, so the read failure surfaces
        // through AppConfig::initFrom.
        run.preferences = &preferences;
        run.initConfig = [&preferences]() -> QCoro::Task<> {
            AppConfig::initFrom(preferences);
            co_return;
        };
        run.start();
        auto *splash = run.currentAs<SplashScreen>();
        QVERIFY(splash);
        auto *failure = child<QLabel>(splash, u"splashFailure"_s);
        auto *retry = child<QPushButton>(splash, u"splashRetry"_s);
        QVERIFY(failure && retry);
        QTRY_VERIFY(retry->isVisible());
        QVERIFY(failure->text().contains(u"in use by another program"_s));
        // While the failure is shown, the spinner is hidden.
        QVERIFY(!child<QWidget>(splash, u"splashSpinner"_s)->isVisible());
        QCOMPARE(retry->text(), u"重试"_s);

        // Still held: the page says so again.
        QTest::mouseClick(retry, Qt::LeftButton);
        // With the file still held, the retry fails again and the page stays the splash.
        QTRY_VERIFY(retry->isVisible());
        QVERIFY(run.currentAs<SplashScreen>());

        // Release the file; the next retry reads it and the start goes on to sign-in.
        held = false;
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(run.waitForPage<LoginScreen>());
        // The host written into the file is the host AppConfig now reports.
        QCOMPARE(AppConfig::serverHost(), preferences.getString(u"server_host"_s));
    }

    void theHostWindowKeepsItsTitle()
    {
        ShellRun &run = newRun();
        // m_window owns the host window, so cleanup deletes it even if a check below fails early.
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(u"Veyra"_s);
        auto *view = new QWidget(m_window.get());
        // The root is shown inside view using the run's services; its title is checked separately
        // from the host's.
        VeyraApp *root = showRoot(view, run.services());
        m_window->show();
        QCOMPARE(m_window->windowTitle(), u"Veyra"_s);
        QCOMPARE(root->windowTitle(), VeyraApp::kTitle);
        QCOMPARE(VeyraApp::kTitle, u"Veyra Veyra"_s);
        QVERIFY(waitUntil(
            [&] { return qobject_cast<LoginScreen *>(root->navigator()->currentPage()); }));
        // The host title must also be unchanged once the sign-in page has arrived.
        QCOMPARE(m_window->windowTitle(), u"Veyra"_s);
    }

private:
    // Builds the new run over the same install before the assignment drops any previous run.
    ShellRun &newRun()
    {
        m_run = std::make_unique<ShellRun>(install());
        return *m_run;
    }

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ShellRun> m_run;
};

VEYRA_TEST_MAIN(ScreenLookTest)
#include "tst_screen_look.moc"
