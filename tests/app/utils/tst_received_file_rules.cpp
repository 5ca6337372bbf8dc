/*
 * Checks two rules for files received from others: which names may be opened directly, and how
 * safeReceivedFileName turns an incoming name into one that is usable under both POSIX and Windows
 * limits. Each slot is driven by a data table. The cutting cases measure the result with
 * encodedSize in the units of the chosen FileNameLimits and use wholeCodePoints to check that no
 * surrogate pair was split. They also confirm that a second pass leaves the result unchanged.
 * kFolder is the destination folder passed for most rows.
 */
#include "support/suite.h"
#include "utils/received_file_rules.h"

#include <QTest>

using namespace veyra;

// Registering the enum lets QTest hold FileNameLimits in a data column and read it back with
// QFETCH.
Q_DECLARE_METATYPE(veyra::FileNameLimits)

namespace {

// This path is 44 units long, so on Windows the path budget is 259 - 44 - 1 - 5 = 209 units. That
// is more than 200, so the 200-unit name cap is what binds in the rows that use it.
const QString kFolder = QStringLiteral("/tmp/veyra-1000/veyra_files/0123456789abcdef");

// Plain concatenation; a count of zero or less gives an empty string.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Windows rows are measured in UTF-16 units, which is the QString size, and POSIX rows in UTF-8
// bytes. These match the units of the size column, so "文" counts 1 on Windows and 3 on POSIX.
qsizetype encodedSize(const QString &text, FileNameLimits limits)
{
    return limits == FileNameLimits::Windows ? text.size() : text.toUtf8().size();
}

// A high surrogate must be followed by a low one, and the pair is skipped as one unit; a low
// surrogate on its own fails. A name cut between the two halves of an emoji therefore returns
// false.
bool wholeCodePoints(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (text[i].isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestReceivedFileRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the last extension decides, and case is ignored: "report.pdf.exe" is refused while
    // "setup.exe.pdf" opens. A name that is only an extension, one ending in a dot, or an empty
    // one is refused.
    void onlyDocumentsAndMediaOpenDirectly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("pdf") << "report.pdf" << true;
        QTest::newRow("upper case") << "PHOTO.JPG" << true;
        QTest::newRow("mixed case") << "Notes.TxT" << true;
        QTest::newRow("office") << "plan.xlsx" << true;
        QTest::newRow("audio") << "song.mp3" << true;
        QTest::newRow("video") << "clip.mkv" << true;
        QTest::newRow("archive") << "src.tar.gz" << true;
        QTest::newRow("seven-zip") << "a.7z" << true;
        QTest::newRow("program") << "setup.exe" << false;
        QTest::newRow("program behind a document") << "report.pdf.exe" << false;
        QTest::newRow("document behind a program") << "setup.exe.pdf" << true;
        QTest::newRow("upper-case program") << "SETUP.EXE" << false;
        QTest::newRow("batch") << "run.bat" << false;
        QTest::newRow("command") << "run.cmd" << false;
        QTest::newRow("shortcut") << "x.lnk" << false;
        QTest::newRow("internet shortcut") << "x.url" << false;
        QTest::newRow("powershell") << "x.ps1" << false;
        QTest::newRow("html application") << "x.hta" << false;
        QTest::newRow("screen saver") << "x.scr" << false;
        QTest::newRow("installer") << "x.msi" << false;
        QTest::newRow("script host") << "x.vbs" << false;
        QTest::newRow("java") << "x.jar" << false;
        QTest::newRow("web page") << "x.html" << false;
        QTest::newRow("scripted picture") << "x.svg" << false;
        QTest::newRow("macro document") << "x.docm" << false;
        QTest::newRow("disk image") << "x.iso" << false;
        QTest::newRow("desktop entry") << "app.desktop" << false;
        QTest::newRow("shell script") << "run.sh" << false;
        QTest::newRow("unknown") << "data.bin" << false;
        QTest::newRow("no extension") << "README" << false;
        QTest::newRow("extension only") << ".pdf" << false;
        QTest::newRow("trailing dot") << "x.pdf." << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyDocumentsAndMediaOpenDirectly()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        QCOMPARE(opensDirectly(name), opens);
    }

    // All names here are short, so only cleaning is exercised. The path separators, the colon and
    // the other forbidden characters become "_", while leading dots and trailing dots or blanks
    // go. For example "../../.bashrc" becomes ".._.._.bashrc" and then "_.._.bashrc". Format
    // characters, controls, NUL and unpaired surrogates are dropped. A reserved device name, even
    // with extensions or a blank before the dot, gets a "_" prefix. When nothing is left, the
    // fallback is used and cleaned the same way, and "file" is used when the fallback is empty
    // too.
    void namesAreSafeOnBothSystems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "report.pdf"
                               << "x.bin"
                               << "report.pdf";
        QTest::newRow("CJK") << "季度报告.docx"
                             << "x.bin"
                             << "季度报告.docx";
        QTest::newRow("climbs out") << "../../.bashrc"
                                    << "x.bin"
                                    << "_.._.bashrc";
        QTest::newRow("windows path") << "C:\\Windows\\evil.exe"
                                      << "x.bin"
                                      << "C__Windows_evil.exe";
        QTest::newRow("forbidden characters") << "a*b?c\"d<e>f|g.txt"
                                              << "x.bin"
                                              << "a_b_c_d_e_f_g.txt";
        QTest::newRow("alternate stream") << "x.pdf:evil.exe"
                                          << "x.bin"
                                          << "x.pdf_evil.exe";
        QTest::newRow("hidden") << ".profile"
                                << "x.bin"
                                << "profile";
        // ".." loses both leading dots, leaves nothing, and so falls back to "x.bin".
        QTest::newRow("only dots") << ".."
                                   << "x.bin"
                                   << "x.bin";
        QTest::newRow("trailing dot and blank") << "x.exe. "
                                                << "x.bin"
                                                << "x.exe";
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp.exe") << "x.bin"
                                                << "invoicefdp.exe";
        QTest::newRow("isolates and marks")
            << QStringLiteral("\u2066a\u2069\u200Eb\u200Fc\u061C.pdf") << "x.bin"
            << "abc.pdf";
        QTest::newRow("zero-width and byte-order mark")
            << QStringLiteral("a\u200Bb\uFEFF.txt") << "x.bin"
            << "ab.txt";
        QTest::newRow("override after the extension") << QStringLiteral("x.pdf\u202E") << "x.bin"
                                                      << "x.pdf";
        QTest::newRow("controls") << QStringLiteral("a\u0001b\u007Fc\u0085d\u009F\nz.txt")
                                  << "x.bin"
                                  << "abcdz.txt";
        QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b.pdf"))
                             << "x.bin"
                             << "ab.pdf";
        QTest::newRow("unpaired surrogate")
            << QString(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b.pdf")) << "x.bin"
            << "ab.pdf";
        QTest::newRow("emoji kept")
            << QStringLiteral("\U0001F600.png") << "x.bin" << QStringLiteral("\U0001F600.png");
        QTest::newRow("device") << "CON"
                                << "x.bin"
                                << "_CON";
        QTest::newRow("device, lower case, extension") << "aux.txt"
                                                       << "x.bin"
                                                       << "_aux.txt";
        QTest::newRow("device with extension") << "NUL.pdf"
                                               << "x.bin"
                                               << "_NUL.pdf";
        QTest::newRow("port") << "com1"
                              << "x.bin"
                              << "_com1";
        QTest::newRow("printer port") << "LPT9.doc"
                                      << "x.bin"
                                      << "_LPT9.doc";
        QTest::newRow("device, two extensions") << "prn.tar.gz"
                                                << "x.bin"
                                                << "_prn.tar.gz";
        QTest::newRow("device, blank before the dot") << "CON .txt"
                                                      << "x.bin"
                                                      << "_CON .txt";
        // A superscript digit still counts as a port number, so this name is prefixed like COM1.
        QTest::newRow("superscript port")
            << QStringLiteral("COM\u00B9.txt") << "x.bin" << QStringLiteral("_COM\u00B9.txt");
        QTest::newRow("console") << "conin$"
                                 << "x.bin"
                                 << "_conin$";
        QTest::newRow("not a device") << "console.txt"
                                      << "x.bin"
                                      << "console.txt";
        // Only single-digit ports are reserved, so a two-digit port name is left alone.
        QTest::newRow("not a port") << "COM10.txt"
                                    << "x.bin"
                                    << "COM10.txt";
        QTest::newRow("only format characters") << QStringLiteral("\u202E\u200B") << "report.pdf"
                                                << "report.pdf";
        QTest::newRow("device as fallback") << ""
                                            << "nul"
                                            << "_nul";
        QTest::newRow("no name at all") << ""
                                        << ""
                                        << "file";
    }
    // The expected name is the same under both limits, since none of these names comes near a
    // length cap.
    void namesAreSafeOnBothSystems()
    {
        QFETCH(QString, name);
        QFETCH(QString, fallback);
        QFETCH(QString, safe);
        for (const FileNameLimits limits : { FileNameLimits::Posix, FileNameLimits::Windows })
            QCOMPARE(safeReceivedFileName(name, fallback, kFolder, limits), safe);
    }

    void longNamesAreCutKeepingTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<FileNameLimits>("limits");
        QTest::addColumn<int>("size"); // of the cut name, in the limits' units
        QTest::addColumn<QString>("extension"); // the end the cut name keeps
        // 300 CJK characters are 900 UTF-8 bytes; 120 emoji are 480 bytes or 240 UTF-16 units.
        // Both are well over the 200 cap.
        const QString cjk = repeated(QStringLiteral("文"), 300);
        const QString emoji = repeated(QStringLiteral("\U0001F600"), 120);
        const QString deep = QStringLiteral("C:/Users/") + repeated(QStringLiteral("u"), 150);
        // Three bytes each: 65 fit in 200 bytes beside ".pdf".
        QTest::newRow("CJK, Linux")
            << cjk + ".pdf" << kFolder << FileNameLimits::Posix << 199 << ".pdf";
        // On Windows each CJK character is one unit, so 196 characters plus ".pdf" fill exactly
        // 200.
        QTest::newRow("CJK, Windows")
            << cjk + ".pdf" << kFolder << FileNameLimits::Windows << 200 << ".pdf";
        // Four bytes each: 49 fit in 200 bytes beside ".png".
        QTest::newRow("emoji, Linux")
            << emoji + ".png" << kFolder << FileNameLimits::Posix << 200 << ".png";
        // Two UTF-16 units each: 98 fit in 200 units beside ".png".
        QTest::newRow("emoji, Windows")
            << emoji + ".png" << kFolder << FileNameLimits::Windows << 200 << ".png";
        // 195 letters plus ".docx" fill exactly 200 bytes.
        QTest::newRow("ASCII") << repeated("a", 300) + ".docx" << kFolder << FileNameLimits::Posix
                               << 200 << ".docx";
        // Only the last extension is kept: 65 three-byte characters plus ".exe" give 199, and the
        // inner ".pdf" is cut away with the rest.
        QTest::newRow("program behind a long name")
            << cjk + ".pdf.exe" << kFolder << FileNameLimits::Posix << 199 << ".exe";
        // The path with ".part" stays within 259 units: 259 - 159 - 1 - 5 = 94.
        QTest::newRow("deep folder, Windows")
            << cjk + ".pdf" << deep << FileNameLimits::Windows << 94 << ".pdf";
        // The folder's length plays no part under POSIX limits, so the result is the same 199
        // bytes as with kFolder.
        QTest::newRow("deep folder, Linux")
            << cjk + ".pdf" << deep << FileNameLimits::Posix << 199 << ".pdf";
        // Text after the last dot this long is no extension: the name is cut from its end.
        QTest::newRow("long text after a dot")
            << "a." + cjk << kFolder << FileNameLimits::Posix << 200 << "文";
        // 196 letters plus ".pdf" are exactly 200 bytes, so the name is returned unchanged.
        QTest::newRow("fits as it is")
            << repeated("a", 196) + ".pdf" << kFolder << FileNameLimits::Posix << 200 << ".pdf";
    }
    // The cutting cases pass an empty fallback, since every name here has enough text to keep.
    void longNamesAreCutKeepingTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(FileNameLimits, limits);
        QFETCH(int, size);
        QFETCH(QString, extension);
        const QString safe = safeReceivedFileName(name, QString(), folder, limits);
        // A POSIX size of 199 is expected where a whole three-byte character would not fit into
        // the last free byte.
        QCOMPARE(encodedSize(safe, limits), size);
        QVERIFY(wholeCodePoints(safe));
        QVERIFY2(safe.endsWith(extension), qPrintable(safe));
        // After the kept extension is removed, what remains must be a prefix of the original name,
        // so cutting only removes text just before the extension. For the "a." row the extension
        // is one character, and "a." plus 65 characters remain.
        QVERIFY(name.startsWith(safe.chopped(extension.size())));
        // Cleaning an already cut name must change nothing, so a name can safely be passed through
        // the function twice.
        QCOMPARE(safeReceivedFileName(safe, QString(), folder, limits), safe);
    }
};

VEYRA_TEST_MAIN(TestReceivedFileRules)
#include "tst_received_file_rules.moc"
