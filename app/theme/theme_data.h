#pragma once

#include "brightness.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// The colours of one theme by role. Screens draw with these, never with literals.
struct VeyPalette
{
    QColor pageBackground;
    QColor surface;
    QColor text;
    QColor secondaryText;
    QColor muted;
    QColor line;
    QColor inputFill;
    QColor primary;
    QColor onPrimary;
    QColor secondaryAccent;
    QColor error;
    // Amber: recalled messages, open reports and the console's warnings.
    QColor caution;
    // The gold of a favourite and of a starred friend.
    QColor star;
    QColor noticeBackground;
    QColor noticeText;
    QColor shadow;

    bool operator==(const VeyPalette &) const = default;
};

struct VeyColorScheme
{
    Brightness brightness = Brightness::Light;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;

    bool operator==(const VeyColorScheme &) const = default;
};

// Sizes are logical pixels before the text scale; `height` is the line height as a multiple of
// the size. Without a family of its own a style uses the application's default family, with
// `fontFamilyFallback` for the glyphs that family lacks.
struct VeyTextStyle
{
    double fontSize = 14;
    int fontWeight = 400; // 100..900
    double letterSpacing = 0;
    double height = 1;
    QColor color;
    std::optional<QString> fontFamily;
    QStringList fontFamilyFallback;

    // The font as drawn under the text scale.
    QFont font(double textScale = 1.0) const;
    // The distance between two baselines under the text scale, in logical pixels.
    double lineSpacing(double textScale = 1.0) const { return fontSize * textScale * height; }

    bool operator==(const VeyTextStyle &) const = default;
};

struct VeyTextTheme
{
    VeyTextStyle displayLarge;
    VeyTextStyle displayMedium;
    VeyTextStyle displaySmall;
    VeyTextStyle headlineLarge;
    VeyTextStyle headlineMedium;
    VeyTextStyle headlineSmall;
    VeyTextStyle titleLarge;
    VeyTextStyle titleMedium;
    VeyTextStyle titleSmall;
    VeyTextStyle bodyLarge;
    VeyTextStyle bodyMedium;
    VeyTextStyle bodySmall;
    VeyTextStyle labelLarge;
    VeyTextStyle labelMedium;
    VeyTextStyle labelSmall;

    // Every style, for changes that apply to all of them.
    QList<VeyTextStyle *> all();
    QList<const VeyTextStyle *> all() const;

    bool operator==(const VeyTextTheme &) const = default;
};

struct VeyShadow
{
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;

    bool operator==(const VeyShadow &) const = default;
};

struct VeyBoxDecoration
{
    QColor color;
    double radius = 0;
    double borderWidth = 0;
    QColor borderColor;
    QList<VeyShadow> shadows;

    bool operator==(const VeyBoxDecoration &) const = default;
};

struct VeyAppBarTheme
{
    QColor background;
    QColor foreground;
    double elevation = 0;
    double scrolledUnderElevation = 0;
    QColor shadowColor;
    QColor iconColor;
    bool centerTitle = false;
    VeyTextStyle titleStyle;

    bool operator==(const VeyAppBarTheme &) const = default;
};

struct VeyCardTheme
{
    QColor color;
    double elevation = 0;
    QColor shadowColor;
    double radius = 0;
    double borderWidth = 0;
    QColor borderColor;

    bool operator==(const VeyCardTheme &) const = default;
};

struct VeyInputTheme
{
    bool filled = true;
    QColor fillColor;
    QMargins contentPadding;
    double radius = 0;
    // No border line except while focused.
    double focusedBorderWidth = 0;
    QColor focusedBorderColor;
    VeyTextStyle labelStyle;
    VeyTextStyle hintStyle;
    QColor prefixIconColor;

    bool operator==(const VeyInputTheme &) const = default;
};

struct VeyPrimaryButtonTheme
{
    QColor background;
    QColor foreground;
    double elevation = 0;
    double minimumHeight = 0;
    bool fullWidth = true;
    double verticalPadding = 0;
    double horizontalPadding = 0;
    double radius = 0;
    VeyTextStyle labelStyle;

    bool operator==(const VeyPrimaryButtonTheme &) const = default;
};

struct VeyTextButtonTheme
{
    QColor foreground;
    QMargins padding;
    double minimumHeight = 0;

    bool operator==(const VeyTextButtonTheme &) const = default;
};

struct VeyOutlinedButtonTheme
{
    double radius = 0;
    double borderWidth = 0;
    QColor borderColor;
    QColor foreground;
    QMargins padding;
    double minimumHeight = 0;

    bool operator==(const VeyOutlinedButtonTheme &) const = default;
};

struct VeyCheckBoxTheme
{
    QColor fillSelected;
    QColor fillUnselected;
    QColor checkColor;
    double radius = 0;
    double outlineWidth = 0;
    QColor outlineColor;
    double size = 0; // the square of the box
    double disabledOpacity = 1;

    bool operator==(const VeyCheckBoxTheme &) const = default;
};

struct VeyFloatingButtonTheme
{
    QColor background;
    QColor foreground;
    double elevation = 0;
    double size = 0; // a square
    double radius = 0;

    bool operator==(const VeyFloatingButtonTheme &) const = default;
};

struct VeyNavigationBarTheme
{
    QColor background;
    double elevation = 0;
    QColor selectedColor;
    QColor unselectedColor;
    VeyTextStyle selectedLabelStyle;
    VeyTextStyle unselectedLabelStyle;
    bool fixedLayout = true; // every item always labelled

    bool operator==(const VeyNavigationBarTheme &) const = default;
};

struct VeyDividerTheme
{
    QColor color;
    double thickness = 0;
    double space = 0;

    bool operator==(const VeyDividerTheme &) const = default;
};

struct VeyNoticeTheme
{
    bool floating = true;
    double radius = 0;
    QColor background;
    // The edge that sets a notice apart from whatever it stands over, in both themes.
    QColor borderColor;
    double borderWidth = 0;
    VeyTextStyle contentStyle;
    QMargins padding;

    bool operator==(const VeyNoticeTheme &) const = default;
};

struct VeyDialogTheme
{
    QColor background;
    double radius = 0;

    bool operator==(const VeyDialogTheme &) const = default;
};

// What is drawn inside the window above the pages: the dimmed backdrop, dialogs, bottom sheets
// and transient notices.
struct VeyOverlayTheme
{
    QColor scrim;
    double dialogMaxWidth = 0;
    double dialogMargin = 0; // least distance between a dialog and the window's edge
    QMargins dialogPadding;
    double dialogSpacing = 0;
    double sheetRadius = 0;
    double sheetMaxWidth = 0;
    QSizeF sheetHandle;
    QColor sheetHandleColor;
    double sheetRowHeight = 0;
    QMargins sheetRowPadding;
    double sheetIconSize = 0;
    QColor sheetRowHover;
    double noticeMargin = 0; // between a notice and the window's bottom edge
    double noticeMaxWidth = 0;
    double noticeSpacing = 0; // between notices shown one above the other
    double progressHeight = 0;
    double statusMarkSize = 0;
    QColor success;

    bool operator==(const VeyOverlayTheme &) const = default;
};

// Scroll bars: the thumb, and the thumb under the pointer.
struct VeyScrollBarTheme
{
    QColor thumb;
    QColor thumbHover;

    bool operator==(const VeyScrollBarTheme &) const = default;
};

// The count badges: a pill with its number.
struct VeyBadgeTheme
{
    QColor background;
    QColor foreground;

    bool operator==(const VeyBadgeTheme &) const = default;
};

// One complete theme: what VeyTheme's builders give and what a screen reads at its place.
struct VeyThemeData
{
    Brightness brightness = Brightness::Light;
    VeyPalette palette;
    QColor primaryColor;
    QColor scaffoldBackground;
    std::optional<QString> fontFamily;
    VeyTextTheme textTheme;
    VeyColorScheme colorScheme;

    VeyAppBarTheme appBar;
    VeyCardTheme card;
    VeyInputTheme input;
    VeyPrimaryButtonTheme primaryButton;
    VeyTextButtonTheme textButton;
    VeyOutlinedButtonTheme outlinedButton;
    VeyCheckBoxTheme checkBox;
    VeyFloatingButtonTheme floatingButton;
    VeyNavigationBarTheme navigationBar;
    VeyDividerTheme divider;
    VeyNoticeTheme notice;
    VeyDialogTheme dialog;
    VeyOverlayTheme overlay;
    VeyScrollBarTheme scrollBar;
    VeyBadgeTheme badge;

    bool operator==(const VeyThemeData &) const = default;
};

} // namespace veyra
