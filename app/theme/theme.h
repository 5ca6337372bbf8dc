#pragma once

#include "theme/theme_data.h"

#include <QString>

#include <chrono>
#include <memory>

class QScrollBar;
class QWidget;

namespace veyra {

// What a widget is in the themed tree; the style sheet styles each role.
enum class VeyRole
{
    AppBar,
    AppBarTitle,
    Card,
    SectionCard,
    Dialog,
    Notice,
    Divider,
    NavigationBar,
    NavigationItem, // a checkable tool button; checked is the selected item
    TextButton,
    OutlinedButton,
    FloatingButton,
    FieldLabel,
    DangerButton, // a raised button in the error colour, for destructive confirmations
    // Surfaces: the page's own ground; white paper, a full page or a rounded card, on which text
    // keeps the light theme's colours in either theme.
    Page,
    PaperPage,
    PaperCard,
    // Text: what a label is, which gives its colour, size and weight.
    Headline,
    Title,
    Body,
    Secondary,
    Error,
    Link,
};

// One step of the text size the settings offer.
struct FontSizeLevel
{
    int level;
    double lineHeight; // multiple of the font size, for the body styles
    double textScale; // linear factor on all text
    QString name;
    int nominalSize; // the size the settings show
};

// The light and dark themes. Holds no state: static builders, and the realisation of a theme for
// a widget tree (palette, style sheet, fonts).
class VeyTheme
{
public:
    static constexpr std::chrono::milliseconds kFadeDuration { 200 };
    static constexpr int kDefaultFontSizeLevel = 1;

    static const QString kFamilyWenKai;
    static const QString kFamilyNotoSerif;

    // The colour of paper surfaces, alike in both themes.
    static QColor paper();
    // Whether the widget lies on paper, where text and controls keep the light theme's colours.
    static bool onPaper(const QWidget *place);

    static const VeyPalette &lightPalette();
    static const VeyPalette &darkPalette();
    static const VeyPalette &paletteFor(Brightness brightness);

    // An empty family means the application's default family.
    static VeyThemeData _buildLightTheme(const QString &fontFamily, double lineHeight);
    static VeyThemeData _buildDarkTheme(const QString &fontFamily, double lineHeight);
    static VeyTextTheme _fontAwareTextTheme(const VeyTextTheme &base, const QColor &textColor,
        const std::optional<QString> &fontFamily, double lineHeight);

    // The 2021 type scale: dark text for light ground, light text for dark ground.
    static VeyTextTheme baseTextTheme(Brightness brightness);
    static QStringList fallbackFamilies(const std::optional<QString> &fontFamily);

    static const QList<FontSizeLevel> &fontSizeLevels();
    static int clampFontSizeLevel(qint64 level);
    // Out-of-range levels are clamped.
    static double lineHeightOf(int level);
    static double textScaleOf(int level);
    // The level whose scale lies nearest: for a stored scale without a stored level.
    static int fontSizeLevelForScale(double scale);

    // The decoration of a settings section, in the brightness in force at that place.
    static VeyBoxDecoration sectionCard(const QWidget *place);
    static VeyBoxDecoration sectionCard(Brightness brightness);
    static const QList<VeyShadow> &softShadow();

    // Puts the theme on a widget tree: its font family's shipped files, palette, base font,
    // generated style sheet, the drawing of the controls the style sheet cannot express. Every
    // descendant then reads it through of().
    static void apply(QWidget *root, const VeyThemeData &theme, double textScale);
    // The theme in force at that place: the one applied to the nearest themed ancestor, else the
    // light theme with the standard text size.
    static std::shared_ptr<const VeyThemeData> of(const QWidget *place);
    static Brightness brightnessAt(const QWidget *place);
    static double textScaleAt(const QWidget *place);
    // Marks a widget with its role; a section card also gets the soft shadow. A plain
    // QPushButton is a primary (raised) button, a QLineEdit or text edit an input field.
    static void setRole(QWidget *widget, VeyRole role);
    static QString roleName(VeyRole role);
    static constexpr const char *kRoleProperty = "veyRole";
    // Draws the soft shadow under a widget with a section card's corners (a graphics effect).
    static void applySoftShadow(QWidget *widget);

    // A scroll bar's thumb: `ink` as see-through as it may be while it still stands out at 3:1
    // from every one of the grounds.
    static QColor scrollThumb(const QColor &ink, const QList<QColor> &grounds);
    // For a scroll bar that lies on a ground of its own (a chat's backdrop) rather than the
    // theme's: a thumb of `ink` that stands out from it, `ink` itself under the pointer.
    static void setScrollThumb(QScrollBar *bar, const QColor &ink, const QColor &ground);

    // Once, after the application object exists and before any themed widget: offers the fonts
    // (shipped or installed) under the family names the themes use, gives the default font the
    // themes' fallback families, and lets palette and font flow down through widgets a style sheet
    // styles (else a second theme never reaches them).
    static void prepareApplication();
};

} // namespace veyra
