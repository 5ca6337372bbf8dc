/*
 * Pure conversions for the host. They turn UTF-16 command-line text into UTF-8 with surrogate
 * pairs checked, pick the console and title-bar choices from plain flags, and scale window
 * rectangles by DPI. Nothing here calls the system, so every result depends only on the arguments.
 */
#include "host/host_rules.h"

namespace veyra::host {

namespace {

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Encodes one code point as one to four UTF-8 bytes. Callers pass only values below 0x110000 that
// are not lone surrogates. Example: U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

std::string wideToUtf8(const char16_t *text)
{
    if (!text)
        return {};
    std::size_t length = 0;
    // The scan stops at kMaxArgumentUnits even without a terminator. If a high surrogate is left
    // at the cut, it has no partner and the whole text comes out empty.
    while (length < kMaxArgumentUnits && text[length] != u'\0')
        ++length;
    std::string out;
    // One unit gives at most three bytes, and a pair gives four, so this reserve always covers the
    // output.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 >= length || !isLowSurrogate(text[i + 1]))
                return {};
            const char16_t low = text[++i];
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        } else if (isLowSurrogate(unit)) {
            // A low surrogate with no high one before it makes the whole text invalid, not just
            // that unit.
            return {};
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::vector<std::string> argumentsAfterProgramName(const std::vector<std::u16string> &commandLine)
{
    std::vector<std::string> arguments;
    // Index 0, the program name, is skipped; an empty or one-entry command line gives no
    // arguments.
    for (std::size_t i = 1; i < commandLine.size(); ++i)
        arguments.push_back(wideToUtf8(commandLine[i].c_str()));
    return arguments;
}

ConsoleChoice consoleChoice(bool attachedToParentConsole, bool debuggerPresent)
{
    if (attachedToParentConsole)
        return ConsoleChoice::UseParentConsole;
    return debuggerPresent ? ConsoleChoice::OpenOwnConsole : ConsoleChoice::NoConsole;
}

WindowRect scaledWindowRect(int x, int y, int width, int height, unsigned dpi)
{
    // Example: dpi 144 gives a scale of 1.5, so width 1280 becomes 1920 and x = -5 becomes -7,
    // since -7.5 is cut toward zero.
    const double scale = dpi / 96.0;
    // static_cast cuts toward zero, also for an origin left of or above the primary monitor.
    return { static_cast<int>(x * scale), static_cast<int>(y * scale),
        static_cast<int>(width * scale), static_cast<int>(height * scale) };
}

std::optional<bool> darkTitleBar(RegistryValueKind kind, std::uint32_t value)
{
    // Only a DWORD decides; Missing and OtherType both leave the choice to the system.
    if (kind != RegistryValueKind::Dword)
        return std::nullopt;
    return value == 0;
}

} // namespace veyra::host
