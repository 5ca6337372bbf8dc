/*
 * Checks that shipped font files reach the font database only when a theme asks for their family.
 * Applying a theme with no family registers nothing, and ensureRegistered turns away names that
 * are not shipped, relative paths and the empty string. A theme built with a shipped family
 * registers that family and its fallback, so that a label really draws in it. initTestCase must
 * run first to prepare the application and set the font directory, and the rows of the last slot
 * depend on their declared order.
 */
#include "support/suite.h"
#include "theme/font_files.h"
#include "theme/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace veyra;

// Runs with a font configuration that knows no system fonts, so a family found here can only come
// from the files shipped in the build's data/fonts.
class TestFontFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        VeyTheme::prepareApplication();
        // Font files are looked up under this directory, which VEYRA_DATA_DIR fixes when the test
        // is built.
        VeyFontFiles::setDirectory(QStringLiteral(VEYRA_DATA_DIR "/fonts"));
    }

    void nothingIsRegisteredBeforeAChoice()
    {
        QWidget root;
        // An empty family asks for no shipped face, so no shipped family may be registered after
        // the theme is applied. The line height of 1.5 plays no part here.
        VeyTheme::apply(&root, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0);
        for (const QString &family : VeyFontFiles::shippedFamilies())
            QVERIFY(!VeyFontFiles::isRegistered(family));
        // The font database is also asked directly, so a family loaded without VeyFontFiles' own
        // record would still fail here.
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("LXGW WenKai")));
    }

    void unknownOrMissingFamiliesRegisterNothing_data()
    {
        QTest::addColumn<QString>("family");
        // A name that is no shipped family, so ensureRegistered has nothing to load.
        QTest::newRow("not shipped") << "Comic Sans MS";
        // A relative path must not lead out of the font directory to a file.
        QTest::newRow("a path") << "../../fonts/LXGWWenKai";
        QTest::newRow("empty") << "";
    }

    // Each row must leave no registration behind, whether the call returned early or found
    // nothing.
    void unknownOrMissingFamiliesRegisterNothing()
    {
        QFETCH(QString, family);
        // An empty list from ensureRegistered means no family was loaded from a file.
        QVERIFY(VeyFontFiles::ensureRegistered(family).isEmpty());
        QVERIFY(!VeyFontFiles::isRegistered(family));
    }

    // In this order: the serif family is the fallback of the other, so it is there already.
    void chosenFamilyIsRegisteredFromDataAndDrawn_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("drawnAs");
        QTest::addColumn<bool>("registeredBefore");
        QTest::addColumn<QStringList>("fallbackDrawnAs");
        // drawnAs is the family name the font database reports once the file is loaded, which
        // differs from the name the theme uses. registeredBefore is false here because no earlier
        // slot loaded this family.
        QTest::newRow("wen kai") << "LXGWWenKai"
                                 << "LXGW WenKai" << false << QStringList { "Noto Serif CJK SC" };
        // This row expects true for registeredBefore because the first row loaded this family as
        // its fallback.
        QTest::newRow("serif") << "NotoSerifSC"
                               << "Noto Serif CJK SC" << true << QStringList();
    }

    void chosenFamilyIsRegisteredFromDataAndDrawn()
    {
        QFETCH(QString, family);
        QFETCH(QString, drawnAs);
        QFETCH(bool, registeredBefore);
        QFETCH(QStringList, fallbackDrawnAs);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *label = new QLabel(QStringLiteral("文楷 Veyra"));
        layout->addWidget(label);
        // The font database is checked before the theme is applied, so a pass proves the
        // registration came from apply.
        QCOMPARE(QFontDatabase::families().contains(drawnAs), registeredBefore);

        VeyTheme::apply(&root, VeyTheme::_buildLightTheme(family, 1.5), 1.0);

        QVERIFY(VeyFontFiles::isRegistered(family));
        // A second call for a family that is already registered still returns the database names
        // it stands for.
        QVERIFY(VeyFontFiles::ensureRegistered(family).contains(drawnAs));
        // `fallbackDrawnAs << drawnAs` appends to the fetched copy, so the loop checks each
        // fallback family and then the chosen one.
        for (const QString &name : fallbackDrawnAs << drawnAs)
            QVERIFY2(QFontDatabase::families().contains(name), qPrintable(name));
        // QFontInfo resolves the family the label would really draw with, so this passes only if
        // the label took the theme's font and the database matched it to the file.
        QCOMPARE(QFontInfo(label->font()).family(), drawnAs);
        // Bold titles have a face of their own.
        QVERIFY(QFontDatabase::styles(drawnAs).contains(QStringLiteral("Bold")));
    }
};

VEYRA_TEST_MAIN(TestFontFiles)
#include "tst_font_files.moc"
