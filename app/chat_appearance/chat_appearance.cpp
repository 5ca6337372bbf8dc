/*
 * Maps a chat backdrop to its preset row, its label, its page colour and the colour set chat
 * widgets draw with. The presets live in one static list, and its first row is the fallback for an
 * absent or unknown preset value. resolve picks the light or dark surface set from the theme
 * brightness and the backdrop. The dark preset always gets the dark set, a light-coloured preset
 * keeps the light set, and an image follows the theme.
 */
#include "chat_appearance/chat_appearance.h"

#include <QHash>

namespace veyra {

namespace {

// The one preset that counts as dark; isDark compares against it, and the table row uses the same
// value.
const QString kDarkPreset = QStringLiteral("dark_ink");

// A linear search by value. None, or a value not in the list, falls back to the first row, so a
// stored preset that is no longer listed draws as the default. This relies on the list never being
// empty, because constFirst is used.
const ChatBackdropPreset &presetOf(const std::optional<QString> &value)
{
    const QList<ChatBackdropPreset> &presets = chatBackdropPresets();
    if (value) {
        for (const ChatBackdropPreset &preset : presets) {
            if (preset.value == *value)
                return preset;
        }
    }
    return presets.constFirst();
}

QString orNull(const std::optional<QString> &value)
{
    // Used only by toString, so an absent part prints as null instead of as an empty string.
    return value ? *value : QStringLiteral("null");
}

} // namespace

bool ChatBackdrop::isDark() const
{
    // An image wins over any preset: a backdrop with both the dark preset and an image is not
    // dark.
    return !isImage() && preset == kDarkPreset;
}

QColor ChatBackdrop::colorFor(Brightness brightness) const
{
    // Image backdrops also reach this line; with no preset they get the first row's colour.
    const ChatBackdropPreset &row = presetOf(preset);
    return brightness == Brightness::Dark ? row.darkColor : row.lightColor;
}

QString ChatBackdrop::label() const
{
    if (isImage())
        return QStringLiteral("自定义图片");
    return presetOf(preset).name;
}

QString ChatBackdrop::toString() const
{
    return QStringLiteral("ChatBackdrop(preset: %1, imagePath: %2)")
        .arg(orNull(preset), orNull(imagePath));
}

size_t qHash(const ChatBackdrop &backdrop, size_t seed)
{
    const auto part = [](const std::optional<QString> &value) {
        // An absent part hashes to a fixed constant, and qHashMulti folds the preset and then the
        // image path into the seed in that order.
        return value ? qHash(*value) : size_t(0x9e3779b9);
    };
    return qHashMulti(seed, part(backdrop.preset), part(backdrop.imagePath));
}

const QList<ChatBackdropPreset> &chatBackdropPresets()
{
    const auto rgba = [](QRgb value) { return QColor::fromRgba(value); };
    // Built once, on the first call, so the references handed out stay valid for the rest of the
    // process. The order is the display order, and the first row is what presetOf falls back to.
    static const QList<ChatBackdropPreset> presets {
        { QStringLiteral("默认宣纸"), QStringLiteral("default"), rgba(0xFFF7F4EF),
            rgba(0xFF1E1E28) },
        { QStringLiteral("素白"), QStringLiteral("white"), rgba(0xFFFFFFFF), rgba(0xFFFFFFFF) },
        { QStringLiteral("水墨山水"), QStringLiteral("ink_wash"), rgba(0xFFD8D0C0),
            rgba(0xFFD8D0C0) },
        { QStringLiteral("竹简"), QStringLiteral("bamboo"), rgba(0xFFE8DCC0), rgba(0xFFE8DCC0) },
        { QStringLiteral("夜墨"), kDarkPreset, rgba(0xFF2A2A3A), rgba(0xFF2A2A3A) },
        { QStringLiteral("青绿山水"), QStringLiteral("landscape"), rgba(0xFFC8D8C0),
            rgba(0xFFC8D8C0) },
    };
    return presets;
}

const ChatSurfaceColors &ChatSurfaceColors::lightSet()
{
    const auto rgba = [](QRgb value) { return QColor::fromRgba(value); };
    static const ChatSurfaceColors colors {
        .background = rgba(0xFFF7F4EF),
        .appBar = rgba(0xFFF7F4EF),
        .text = rgba(0xFF3D3229),
        // The muted text and the own bubble are darker than first drawn, to read at 4.5:1, the
        // muted text on every light backdrop too.
        .textMuted = rgba(0xFF62584C),
        .border = rgba(0xFFE6E1D8),
        .panel = rgba(0xFFFFFFFF),
        .field = rgba(0xFFF0EDE6),
        .bubbleMine = rgba(0xFF5C7B6D),
        .bubbleOther = rgba(0xFFFFFFFF),
        .textOnMine = rgba(0xFFFDFCF9),
        .imageVeil = rgba(0x70FFFFFF),
    };
    return colors;
}

const ChatSurfaceColors &ChatSurfaceColors::darkSet()
{
    const auto rgba = [](QRgb value) { return QColor::fromRgba(value); };
    static const ChatSurfaceColors colors {
        .background = rgba(0xFF1E1E28),
        .appBar = rgba(0xFF1E1E28),
        .text = rgba(0xFFE8E0D5),
        .textMuted = rgba(0xFFA29A8C),
        .border = rgba(0xFF3A3A4A),
        .panel = rgba(0xFF292936),
        .field = rgba(0xFF323242),
        .bubbleMine = rgba(0xFF4A6055),
        .bubbleOther = rgba(0xFF323242),
        .textOnMine = rgba(0xFFF0F5F2),
        .imageVeil = rgba(0x60000000),
    };
    return colors;
}

const ChatSurfaceColors &ChatSurfaceColors::resolve(
    Brightness brightness, const ChatBackdrop &backdrop)
{
    // Checked first, so the dark preset gets the dark set even under a light theme.
    if (backdrop.isDark())
        return darkSet();
    // A light preset keeps its colour in the dark theme too; the dark set's light text would not
    // read on it, so it keeps the light set.
    if (!backdrop.isImage() && backdrop.colorFor(brightness).lightnessF() >= 0.5)
        return lightSet();
    // Reached by images and by presets whose colour in the given brightness has a lightness below
    // 0.5. For example, "white" has lightness 1.0 in both brightnesses and took the light set
    // above, while an image under Dark gets the dark set here.
    return brightness == Brightness::Dark ? darkSet() : lightSet();
}

} // namespace veyra
