/*
 * Checks that a font size level's line height and text scale reach drawn text. A VeyTextLabel's
 * two lines are measured from a grabbed picture, and its heightForWidth is checked at a very wide
 * and a narrow width. A QTextEdit hooked by VeyLineHeight::follow must keep the spacing across
 * level changes, new plain text and typing, and must leave undo intact. The helpers apply a level,
 * find the top row of each band of ink in a picture, and read block positions from a document's
 * layout. The expected pitch is always the style's pixel size times the level's scale and line
 * height, within one pixel.
 */
#include "support/suite.h"
#include "theme/line_height.h"
#include "theme/text_label.h"
#include "theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

using namespace veyra;

namespace {

// Builds the light theme with the level's line height and applies it at the same level's text
// scale, so the two values of a level always go together.
void applyLevel(QWidget *root, int level)
{
    VeyTheme::apply(root, VeyTheme::_buildLightTheme(QString(), VeyTheme::lineHeightOf(level)),
        VeyTheme::textScaleOf(level));
}

// The first row of each band of rows that carry ink, from the drawn picture.
QList<int> inkBandTops(const QImage &image, const QColor &background)
{
    // Each row is scanned left to right. The scan of a row stops at its first ink pixel, and the
    // row's index is recorded only when the row above it had no ink.
    QList<int> tops;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as ink when the absolute differences of its red, green and blue from
            // the background add up to more than 120, which keeps faint antialiasing from joining
            // bands.
            ink = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 120;
        }
        if (ink && !inBand)
            tops.append(y);
        // A single row without ink ends the band. For example, ink on rows 3 to 10 and 21 to 28
        // gives the tops {3, 21}.
        inBand = ink;
    }
    return tops;
}

// Reads the block's top in document coordinates from the layout, so the difference of two adjacent
// tops is the line pitch with the line height included.
double blockTop(QTextEdit *field, int index)
{
    const QTextBlock block = field->document()->findBlockByNumber(index);
    return field->document()->documentLayout()->blockBoundingRect(block).top();
}

} // namespace

class TestLineHeight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }

    // Body text: 14 logical pixels before the text scale.
    void twoLineLabelFollowsTheLevel_data()
    {
        QTest::addColumn<int>("level");
        // There is one row per entry of fontSizeLevels, so a new level gets tested without editing
        // this list.
        for (int level = 0; level < VeyTheme::fontSizeLevels().size(); ++level)
            QTest::addRow("level %d", level) << level;
    }
    void twoLineLabelFollowsTheLevel()
    {
        QFETCH(int, level);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        // Both lines hold the same two glyphs, so their bands of ink start at the same offset
        // within each line and the distance between tops equals the pitch.
        auto *label = new VeyTextLabel(QStringLiteral("H一\nH一"));
        layout->addWidget(label);
        // The stretch keeps the label at its own height instead of the window's, so its height can
        // be compared below.
        layout->addStretch();
        applyLevel(&root, level);
        root.resize(300, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));

        // At level 1, with scale 1.0 and line height 1.5, this is 14 × 1.0 × 1.5 = 21 pixels
        // between lines.
        const double spacing = 14 * VeyTheme::textScaleOf(level) * VeyTheme::lineHeightOf(level);
        // Grabs only the label's rectangle out of the shown window, so the ink bands come from the
        // label alone.
        const QImage drawn = root.grab(label->geometry()).toImage();
        const QList<int> tops = inkBandTops(drawn, VeyTheme::lightPalette().pageBackground);
        // Exactly two bands are expected. A line that split into two bands, or lines that merged
        // into one, fails here before the distance is checked.
        QCOMPARE(tops.size(), 2);
        QVERIFY2(std::abs((tops[1] - tops[0]) - spacing) <= 1.0,
            qPrintable(
                QStringLiteral("lines %1 apart, expected %2").arg(tops[1] - tops[0]).arg(spacing)));
        // The label is two full pitches tall, rounded up. At level 0 that is 2 × 14 × 0.85 × 1.45
        // = 34.51, which gives 35.
        QCOMPARE(label->height(), int(std::ceil(2 * spacing)));
    }

    void longTextWrapsIntoMoreLines()
    {
        QWidget root;
        auto *label = new VeyTextLabel(QStringLiteral("一二三四五六七八九十").repeated(6), &root);
        applyLevel(&root, 1);
        // Level 1 has a text scale of 1.0, so the scale is left out: 14 × 1.5 = 21.
        const double spacing = 14 * VeyTheme::lineHeightOf(1);
        // At a width far larger than the text, the 60 characters fit on one line, which is one
        // pitch, rounded up.
        QCOMPARE(label->heightForWidth(100000), int(std::ceil(spacing)));
        // At 100 pixels the text must wrap into at least four lines.
        QVERIFY(label->heightForWidth(100) >= int(std::ceil(4 * spacing)));
        // Wrapping must only lay the text out, never put breaks into the text itself.
        QCOMPARE(label->text(), QStringLiteral("一二三四五六七八九十").repeated(6));
    }

    void textFieldFollowsTheLevelAndNewText()
    {
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *field = new QTextEdit;
        layout->addWidget(field);
        // follow is hooked up before any text is set, so the plain text set later must take the
        // line height as well.
        VeyLineHeight::follow(field);
        VeyLineHeight::follow(field); // once is enough; twice does no harm
        field->setPlainText(QStringLiteral("一\n二"));
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));

        // Text fields draw body large: 15 logical pixels before the text scale.
        const auto spacingAt = [](int level) {
            // At level 3 this is 15 × 1.3 × 1.7 = 33.15, and at level 0 it is 15 × 0.85 × 1.45 =
            // 18.49.
            return 15 * VeyTheme::textScaleOf(level) * VeyTheme::lineHeightOf(level);
        };
        // The pitch is measured between the first two blocks of the document.
        const auto pitch = [field] { return blockTop(field, 1) - blockTop(field, 0); };
        // Level 3 comes first and level 0 second, so the spacing must shrink as well as grow.
        for (const int level : { 3, 0 }) {
            applyLevel(&root, level);
            // QTRY_VERIFY2 polls the event loop, so a line height that reaches the document only
            // after queued work still passes.
            QTRY_VERIFY2(std::abs(pitch() - spacingAt(level)) <= 1.0,
                qPrintable(QStringLiteral("level %1: lines %2 apart, expected %3")
                               .arg(level)
                               .arg(pitch())
                               .arg(spacingAt(level))));
        }

        // Text set anew keeps the line height, and showing it is no edit of the field.
        field->setPlainText(QStringLiteral("a\nb\nc"));
        // The new text replaces the document's blocks, so the line height has to reach blocks that
        // did not exist when the level was applied.
        QTRY_VERIFY(std::abs(pitch() - spacingAt(0)) <= 1.0);
        // Giving the loaded text its line height must neither mark the document as modified nor
        // leave an undo step.
        QVERIFY(!field->document()->isModified());
        QVERIFY(!field->document()->isUndoAvailable());

        // Typed lines take it too, and typing can still be undone.
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral("d"));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, QStringLiteral("e"));
        // Typing "d" joins block 2, Return opens block 3 and "e" goes into it. The block made by
        // Return must keep the same pitch.
        QTRY_VERIFY(std::abs(blockTop(field, 3) - blockTop(field, 2) - spacingAt(0)) <= 1.0);
        // Undoing every step must arrive exactly at the text given to setPlainText, so the typed
        // edits can be undone and no undo step reaches back past the loaded text.
        while (field->document()->isUndoAvailable())
            field->undo();
        QCOMPARE(field->toPlainText(), QStringLiteral("a\nb\nc"));
    }
};

VEYRA_TEST_MAIN(TestLineHeight)
#include "tst_line_height.moc"
