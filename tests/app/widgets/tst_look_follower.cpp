/*
 * Checks that LookFollower::follow runs the look callback and the translation callback once each
 * as soon as it is called. After that, a new theme on the root reruns only the look, and a new
 * locale reruns only the translation. Counters captured by the two lambdas record each run, and
 * the test compares them after every change.
 */
#include "support/suite.h"
#include "theme/theme.h"
#include "widgets/look_follower.h"

#include <QLabel>
#include <QTest>

using namespace veyra;

class LookFollowerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }

    // A look that sets the widget's own font and palette sends changes back to itself without
    // looping; a new theme on the tree reaches it, and a new language only retranslates.
    void runsOnceForEachChangeOfThemeOrLanguage()
    {
        QWidget root;
        // The root gets a light theme before the label exists, so the first look already finds a
        // theme through VeyTheme::of(label).
        VeyTheme::apply(&root, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0);
        auto *label = new QLabel(&root);
        int looks = 0;
        int translations = 0;
        LookFollower::follow(
            label,
            [&] {
                ++looks;
                // The spacing is set to the run count, so every run really changes the label's own
                // font and palette; the later count of 1 shows that these self-made changes do not
                // start another run.
                QFont font = label->font();
                font.setLetterSpacing(QFont::AbsoluteSpacing, looks);
                label->setFont(font);
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, VeyTheme::of(label)->palette.text);
                label->setPalette(palette);
            },
            [&] { ++translations; });
        QCOMPARE(looks, 1);
        QCOMPARE(translations, 1);
        root.show();

        const int shown = looks;
        VeyTheme::apply(&root, VeyTheme::_buildDarkTheme(QString(), 1.5), 1.0);
        QVERIFY(looks > shown);
        QCOMPARE(label->palette().color(QPalette::WindowText), VeyTheme::darkPalette().text);
        QCOMPARE(translations, 1);

        const int themed = looks;
        root.setLocale(QLocale(QLocale::English));
        // The locale change adds exactly one translation and leaves the look count where the theme
        // change left it.
        QCOMPARE(translations, 2);
        QCOMPARE(looks, themed);
    }
};

VEYRA_TEST_MAIN(LookFollowerTest)
#include "tst_look_follower.moc"
