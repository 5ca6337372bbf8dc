#include "support/suite.h"
#include "widgets/kept_glyphs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>
#include <memory>

using namespace veyra;

namespace {

enum class KeptKind
{
    Plain,
    Rich,
};

// A bare Qt edit of the kind; its document keeps its glyphs or not. Its caret, which blinks as
// the window it stands in takes the focus or not, is left undrawn; where it stands is compared.
std::unique_ptr<QAbstractScrollArea> keptEdit(KeptKind kind, bool kept)
{
    std::unique_ptr<QAbstractScrollArea> edit;
    if (kind == KeptKind::Plain) {
        auto *plain = new QPlainTextEdit;
        plain->setCursorWidth(0);
        if (kept)
            keepShapedGlyphs(plain);
        edit.reset(plain);
    } else {
        auto *rich = new QTextEdit;
        rich->setAcceptRichText(false);
        rich->setCursorWidth(0);
        if (kept)
            keepShapedGlyphs(rich);
        edit.reset(rich);
    }
    edit->resize(360, 240);
    edit->show();
    return edit;
}

QTextDocument *documentOf(QAbstractScrollArea *edit)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        return plain->document();
    return static_cast<QTextEdit *>(edit)->document();
}

QRect cursorRectOf(QAbstractScrollArea *edit)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        return plain->cursorRect();
    return static_cast<QTextEdit *>(edit)->cursorRect();
}

void setTextOf(QAbstractScrollArea *edit, const QString &text)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        plain->setPlainText(text);
    else
        static_cast<QTextEdit *>(edit)->setPlainText(text);
}

// Whether every block of the document keeps its glyphs (kept) or none does.
bool allBlocksKeep(QAbstractScrollArea *edit, bool kept)
{
    for (QTextBlock block = documentOf(edit)->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->cacheEnabled() != kept)
            return false;
    }
    return true;
}

// What the user does, one step at a time.
using GlyphStep = std::function<void(QWidget *)>;

// Typed as an input method commits it.
GlyphStep typed(const QString &text)
{
    return [text](QWidget *edit) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit, &commit);
    };
}

GlyphStep key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
{
    return [=](QWidget *edit) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(edit, key, modifiers);
    };
}

GlyphStep paste(const QString &text)
{
    return [text](QWidget *edit) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    };
}

QString emojiParagraph()
{
    QString text;
    const QString emoji[] = { QStringLiteral("🎉"), QStringLiteral("❤️"),
        QStringLiteral("👍🏽"), QStringLiteral("🇨🇳"), QStringLiteral("1️⃣"),
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") };
    for (int i = 0; i < 240; ++i)
        text += emoji[i % 6] + (i % 17 == 0 ? QStringLiteral(" 字 word ") : QString());
    return text;
}

} // namespace

Q_DECLARE_METATYPE(KeptKind)

class TestKeptGlyphs : public QObject
{
    Q_OBJECT

    void addKinds()
    {
        QTest::addColumn<KeptKind>("kind");
        QTest::newRow("plain") << KeptKind::Plain;
        QTest::newRow("rich") << KeptKind::Rich;
    }

private Q_SLOTS:
    // Kept glyphs change nothing the user sees: a document that keeps them and one that does
    // not, given the same text and the same keys, draw the same pixels, put the caret in the same
    // place and hold the same text after every step.
    void whatIsDrawnStaysTheSame_data() { addKinds(); }
    void whatIsDrawnStaysTheSame()
    {
        QFETCH(KeptKind, kind);
        const std::unique_ptr<QAbstractScrollArea> kept = keptEdit(kind, true);
        const std::unique_ptr<QAbstractScrollArea> bare = keptEdit(kind, false);
        QVERIFY(QTest::qWaitForWindowExposed(kept.get()));
        QVERIFY(QTest::qWaitForWindowExposed(bare.get()));
        const QString text = QStringLiteral("第一行 first line\n") + emojiParagraph()
            + QStringLiteral("\n最后 last");
        setTextOf(kept.get(), text);
        setTextOf(bare.get(), text);
        const QList<GlyphStep> steps { key(Qt::Key_Down), key(Qt::Key_End),
            typed(QStringLiteral("ab 字")), key(Qt::Key_Return), paste(emojiParagraph().left(120)),
            key(Qt::Key_Backspace, Qt::NoModifier, 3), key(Qt::Key_Up, Qt::NoModifier, 2),
            key(Qt::Key_Right, Qt::ShiftModifier, 9), typed(QStringLiteral("x🎉")),
            key(Qt::Key_Z, Qt::ControlModifier, 2), key(Qt::Key_Y, Qt::ControlModifier),
            key(Qt::Key_Home), key(Qt::Key_Delete, Qt::ControlModifier), key(Qt::Key_PageDown),
            key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier) };
        for (int i = 0; i < steps.size(); ++i) {
            steps[i](kept.get());
            steps[i](bare.get());
            QCOMPARE(documentOf(kept.get())->toPlainText(), documentOf(bare.get())->toPlainText());
            QCOMPARE(cursorRectOf(kept.get()), cursorRectOf(bare.get()));
            // Painted twice: the second paint draws from what the first one kept.
            QVERIFY2(kept->viewport()->grab().toImage() == bare->viewport()->grab().toImage(),
                qPrintable(QStringLiteral("step %1").arg(i)));
            QVERIFY2(kept->viewport()->grab().toImage() == bare->viewport()->grab().toImage(),
                qPrintable(QStringLiteral("step %1, painted again").arg(i)));
            QVERIFY(allBlocksKeep(kept.get(), true));
        }
    }

    // A text past the budget keeps no glyphs, so a stored text of any length costs no more
    // memory than Qt's own; cut back within it, every block keeps them again.
    void theBudgetHolds_data() { addKinds(); }
    void theBudgetHolds()
    {
        QFETCH(KeptKind, kind);
        const std::unique_ptr<QAbstractScrollArea> edit = keptEdit(kind, true);
        QString line = QStringLiteral("word ").repeated(40) + u'\n';
        setTextOf(edit.get(), line.repeated(kKeptGlyphUnits / line.size()));
        QVERIFY(allBlocksKeep(edit.get(), true));
        QTest::keyClick(edit.get(), Qt::Key_End, Qt::ControlModifier);
        paste(line.repeated(3))(edit.get());
        QVERIFY(allBlocksKeep(edit.get(), false));
        QTest::keyClick(edit.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(allBlocksKeep(edit.get(), true));
        setTextOf(edit.get(), line.repeated(2 * kKeptGlyphUnits / line.size()));
        QVERIFY(allBlocksKeep(edit.get(), false));
        setTextOf(edit.get(), emojiParagraph());
        QVERIFY(allBlocksKeep(edit.get(), true));
    }
};

VEYRA_TEST_MAIN(TestKeptGlyphs)
#include "tst_kept_glyphs.moc"
