/*
 * Table-driven checks of the host's rule functions, each computed from plain inputs without
 * windows, processes or the system: UTF-16 to UTF-8 conversion with its length cap, argument
 * collection from wide and narrow command lines, DPI scaling of the window rectangle, the dark
 * title bar choice from a registry value, and the console choice. Each _data slot lists rows that
 * the slot of the same name fetches and compares against the result of one call.
 */
#include "host/command_line.h"
#include "host/host_rules.h"
#include "support/metatypes.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra::host;

// QTest data columns need these types registered as metatypes before addColumn can take them.
Q_DECLARE_METATYPE(std::u16string)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(WindowRect)
Q_DECLARE_METATYPE(RegistryValueKind)
Q_DECLARE_METATYPE(ConsoleChoice)

class TestHostRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wideToUtf8_data()
    {
        QTest::addColumn<std::u16string>("text");
        QTest::addColumn<std::string>("expected");
        // Exactly kMaxArgumentUnits code units; it tests the cap itself and, with more text
        // appended, the cut.
        const std::u16string capped(kMaxArgumentUnits, u'a');
        QTest::newRow("empty") << std::u16string() << std::string();
        QTest::newRow("ASCII") << std::u16string(u"--deeplink") << std::string("--deeplink");
        QTest::newRow("CJK and a pair")
            << std::u16string(u"群聊🙂") << std::string("群聊🙂");
        // Any unpaired or reversed surrogate empties the whole result instead of being replaced or
        // dropped.
        QTest::newRow("unpaired high at the end") << std::u16string(u"ab\xD83D") << std::string();
        QTest::newRow("unpaired high before text") << std::u16string(u"\xD83D"
                                                                     u"ab")
                                                   << std::string();
        QTest::newRow("unpaired low") << std::u16string(u"a\xDE42"
                                                        u"b")
                                      << std::string();
        QTest::newRow("pair reversed") << std::u16string(u"\xDE42\xD83D") << std::string();
        QTest::newRow("exactly the cap") << capped << std::string(kMaxArgumentUnits, 'a');
        // Units past the cap are dropped before conversion, so the cap plus bcd gives exactly the
        // cap's worth of a.
        QTest::newRow("longer than the cap is cut")
            << capped + u"bcd" << std::string(kMaxArgumentUnits, 'a');
        // The cut leaves the high half of the pair alone: the whole text is refused.
        QTest::newRow("cut through a pair")
            << std::u16string(kMaxArgumentUnits - 1, u'a') + u"🙂" << std::string();
    }

    void wideToUtf8()
    {
        QFETCH(std::u16string, text);
        QFETCH(std::string, expected);
        QCOMPARE(veyra::host::wideToUtf8(text.c_str()), expected);
    }

    // A null pointer yields an empty string.
    void wideToUtf8OfNoTextIsEmpty() { QCOMPARE(veyra::host::wideToUtf8(nullptr), std::string()); }

    void badArgumentBecomesEmptyInItsPlace()
    {
        // Five entries: the program name, a good argument, one ending in a lone surrogate, an
        // empty one, and a link.
        const std::vector<std::u16string> commandLine { u"veyra.exe", u"first", u"bad\xD800", u"",
            u"veyra://chat/7" };
        // The program name is dropped and the bad argument becomes empty in its own slot, so the
        // later arguments keep their positions: four results.
        QCOMPARE(argumentsAfterProgramName(commandLine),
            (std::vector<std::string> { "first", "", "", "veyra://chat/7" }));
        // A program name alone, or no entries at all, both give no arguments.
        QVERIFY(argumentsAfterProgramName({ u"veyra.exe" }).empty());
        QVERIFY(argumentsAfterProgramName({}).empty());
    }

    void invalidUtf8ArgumentBecomesEmptyInPlace()
    {
        const char *argv[] = { "veyra", "first", "bad\xff\xfe", "\xed\xa0\x80", "last" };
        // With argc 5 every entry is read; argv[0] is skipped and the two malformed byte sequences
        // become empty strings in place.
        QCOMPARE(collectCommandLineArguments(5, argv),
            (std::vector<std::string> { "first", "", "", "last" }));
        // With argc 1 only the program name is seen, so nothing is returned.
        QVERIFY(collectCommandLineArguments(1, argv).empty());
    }

    void scaledWindowRect_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<WindowRect>("expected");
        // The scale is dpi/96: at 120 it is 1.25, so 10 becomes 12.5, cut to 12, and 1280 becomes
        // 1600.
        QTest::newRow("96") << 96u << WindowRect { 10, 10, 1280, 720 };
        QTest::newRow("120") << 120u << WindowRect { 12, 12, 1600, 900 };
        QTest::newRow("144") << 144u << WindowRect { 15, 15, 1920, 1080 };
        QTest::newRow("192") << 192u << WindowRect { 20, 20, 2560, 1440 };
        // 10 × 1.75 = 17.5 and 720 × 1.75 = 1260: the fraction is cut, never rounded up.
        QTest::newRow("168") << 168u << WindowRect { 17, 17, 2240, 1260 };
    }

    void scaledWindowRect()
    {
        QFETCH(unsigned, dpi);
        QFETCH(WindowRect, expected);
        QCOMPARE(veyra::host::scaledWindowRect(10, 10, 1280, 720, dpi), expected);
    }

    void scaledOriginLeftOfThePrimaryMonitorIsCutTowardZero()
    {
        // At 144 DPI the scale is 1.5: -5 gives -7.5 and -3 gives -4.5, cut toward zero to -7 and
        // -4, not floored to -8 and -5.
        QCOMPARE(veyra::host::scaledWindowRect(-5, -3, 100, 100, 144),
            (WindowRect { -7, -4, 150, 150 }));
    }

    void darkTitleBar_data()
    {
        QTest::addColumn<RegistryValueKind>("kind");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<std::optional<bool>>("expected");
        // Only a Dword of 0 means dark and every other Dword means light; a missing value or one
        // of another type gives no answer.
        QTest::newRow("dark apps") << RegistryValueKind::Dword << 0u << std::optional(true);
        QTest::newRow("light apps") << RegistryValueKind::Dword << 1u << std::optional(false);
        QTest::newRow("any other number") << RegistryValueKind::Dword << 7u << std::optional(false);
        QTest::newRow("absent") << RegistryValueKind::Missing << 0u << std::optional<bool>();
        QTest::newRow("text value") << RegistryValueKind::OtherType << 0u << std::optional<bool>();
    }

    void darkTitleBar()
    {
        QFETCH(RegistryValueKind, kind);
        QFETCH(quint32, value);
        QFETCH(std::optional<bool>, expected);
        QCOMPARE(veyra::host::darkTitleBar(kind, value), expected);
    }

    void consoleChoice_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("debugger");
        QTest::addColumn<ConsoleChoice>("expected");
        // An attached parent console is used with or without a debugger; only a debugger without a
        // console gets a console of its own, and neither gives none.
        QTest::newRow("from a prompt") << true << false << ConsoleChoice::UseParentConsole;
        QTest::newRow("from a prompt under a debugger")
            << true << true << ConsoleChoice::UseParentConsole;
        QTest::newRow("from the desktop") << false << false << ConsoleChoice::NoConsole;
        QTest::newRow("under a debugger") << false << true << ConsoleChoice::OpenOwnConsole;
    }

    void consoleChoice()
    {
        QFETCH(bool, attached);
        QFETCH(bool, debugger);
        QFETCH(ConsoleChoice, expected);
        QCOMPARE(veyra::host::consoleChoice(attached, debugger), expected);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestHostRules)
#include "tst_host_rules.moc"
