#include "kit_window.h"
#include "support/long_text.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/laid_piece.h"
#include "widgets/whole_text_label.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace veyra;
using veyra::test::numberedLines;
using veyra::test::repeatedTo;

namespace {

const QString kHead = QStringLiteral("开头第一句");
const QString kTail = QStringLiteral("最后一行 END");

} // namespace

class TestWholeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }
    void cleanup() { QVERIFY(test::settle()); }

    // However long the text and whatever it is made of, the label shows its start, lays out only
    // what is in sight, and scrolled to its end shows the last line.
    void scrollsToTheEndOfAnyText_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("one paragraph")
            << repeatedTo(QStringLiteral("The draft is in the shared folder, see 4.2. "), 400000);
        QTest::newRow("one word") << repeatedTo(QStringLiteral("abcdefghij"), 200000);
        QTest::newRow("many lines") << numberedLines(30000);
        QTest::newRow("emoji") << repeatedTo(QStringLiteral("😀😃🙂👍🏽"), 60000);
        QTest::newRow("flags and families")
            << repeatedTo(QStringLiteral("🇨🇳🇺🇸👨‍👩‍👧‍👦"), 40000);
    }
    void scrollsToTheEndOfAnyText()
    {
        QFETCH(QString, body);
        test::KitWindow window;
        auto *label = new WholeTextLabel(kHead + u'\n' + body + u'\n' + kTail);
        auto *area = new QScrollArea(window.firstPage);
        area->setWidgetResizable(true);
        area->setWidget(label);
        area->setGeometry(0, 0, 420, 300);
        area->show();
        const qsizetype before = LaidPiece::keptUnits();
        QTRY_VERIFY(label->textInSight().startsWith(kHead));
        QVERIFY2(LaidPiece::keptUnits() - before <= 3 * kPieceUnits,
            qPrintable(QString::number(LaidPiece::keptUnits() - before)));

        // Heights told for the pieces give way to laid-out ones on the way: the end is wherever
        // the bar's end is by then.
        QScrollBar *bar = area->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(
            (bar->setValue(bar->maximum()), label->textInSight().endsWith(kTail)), 20000);
        QVERIFY(label->text().endsWith(kTail));
        QVERIFY(LaidPiece::keptUnits() <= LaidPiece::kKeptUnits);
    }
};

VEYRA_TEST_MAIN(TestWholeText)
#include "tst_whole_text.moc"
