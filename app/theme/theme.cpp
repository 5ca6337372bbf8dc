/*
 * Builds the light and dark theme data from fixed palettes and a base type scale, and attaches it
 * to widget trees. buildTheme fills a VeyThemeData from a palette, an optional font family and a
 * line height, part by part. apply stores the theme on a root widget as a shared-pointer property
 * together with the text scale, registers any shipped font files, installs VeyStyle, and sets the
 * palette, the font and the style sheet. Widgets find their theme and text scale by walking up
 * their parents, and fall back to a default light theme. Roles stored as a widget property feed
 * style-sheet selectors; prepareApplication sets application-wide attributes and font
 * substitutions.
 */
#include "theme/theme.h"

#include "theme/font_files.h"
#include "theme/readable_color.h"
#include "theme/soft_shadow_effect.h"
#include "theme/theme_style.h"
#include "theme/theme_style_sheet.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>

// Lets the shared theme pointer sit in a QVariant widget property, so every widget under a root
// reads the same instance.
Q_DECLARE_METATYPE(std::shared_ptr<const veyra::VeyThemeData>)

namespace veyra {

namespace {

// Dynamic property names set on a root widget; lookups walk up from a widget to the first ancestor
// that holds them.
constexpr const char *kThemeProperty = "veyTheme";
constexpr const char *kTextScaleProperty = "veyTextScale";

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

VeyTextStyle typeScale(
    double size, int weight, double letterSpacing, double lineHeightPx, const QColor &color)
{
    VeyTextStyle style;
    style.fontSize = size;
    style.fontWeight = weight;
    style.letterSpacing = letterSpacing;
    // The line height is stored as a multiple of the size: 16 px text on a 24 px line gives 1.5.
    style.height = lineHeightPx / size;
    style.color = color;
    return style;
}

VeyTextStyle sizedStyle(const QColor &color, double size, int weight,
    const std::optional<QString> &family, const QStringList &fallback)
{
    // Unlike typeScale, sets no letter spacing and no line height.
    VeyTextStyle style;
    style.color = color;
    style.fontSize = size;
    style.fontWeight = weight;
    style.fontFamily = family;
    style.fontFamilyFallback = fallback;
    return style;
}

// The families the theme's own text styles name: the chosen one, if any, and its fallbacks.
struct ThemeFonts
{
    std::optional<QString> family;
    QStringList fallback;
};

void setColorScheme(VeyThemeData &t, const VeyPalette &p, bool dark)
{
    // The scheme mirrors palette roles; onSecondary is black in both themes, onError black on dark
    // and white on light.
    t.colorScheme.brightness = t.brightness;
    t.colorScheme.primary = p.primary;
    t.colorScheme.onPrimary = p.onPrimary;
    t.colorScheme.secondary = p.secondaryAccent;
    t.colorScheme.onSecondary = QColor(Qt::black);
    t.colorScheme.error = p.error;
    t.colorScheme.onError = dark ? QColor(Qt::black) : QColor(Qt::white);
    t.colorScheme.surface = p.surface;
    t.colorScheme.onSurface = p.text;
}

// The app bar at the top of a page and the navigation bar at the foot of the main screen.
void setBars(VeyThemeData &t, const VeyPalette &p, const ThemeFonts &fonts)
{
    QColor appBarBackground = p.pageBackground;
    // Alpha 240 of 255 lets the page show faintly through the app bar.
    appBarBackground.setAlpha(240);
    t.appBar.background = appBarBackground;
    t.appBar.foreground = p.text;
    t.appBar.elevation = 0;
    t.appBar.scrolledUnderElevation = 0;
    t.appBar.shadowColor = QColor(Qt::transparent);
    t.appBar.iconColor = p.secondaryText;
    t.appBar.centerTitle = false;
    t.appBar.titleStyle = sizedStyle(p.text, 18, 600, fonts.family, fonts.fallback);

    t.navigationBar.background = p.surface;
    t.navigationBar.elevation = 0;
    t.navigationBar.selectedColor = p.primary;
    t.navigationBar.unselectedColor = p.muted;
    t.navigationBar.selectedLabelStyle
        = sizedStyle(p.primary, 11, 600, fonts.family, fonts.fallback);
    t.navigationBar.unselectedLabelStyle
        = sizedStyle(p.muted, 11, 400, fonts.family, fonts.fallback);
    t.navigationBar.fixedLayout = true;
}

// The fields, buttons and check boxes.
void setControls(VeyThemeData &t, const VeyPalette &p, const ThemeFonts &fonts)
{
    t.input.filled = true;
    t.input.fillColor = p.inputFill;
    t.input.contentPadding = QMargins(16, 14, 16, 14);
    t.input.radius = 12;
    t.input.focusedBorderWidth = 1.2;
    t.input.focusedBorderColor = p.primary;
    // The field label and hint take no family or fallback list, unlike the bar and button styles.
    t.input.labelStyle = sizedStyle(p.secondaryText, 14, 400, std::nullopt, {});
    t.input.hintStyle = sizedStyle(p.muted, 14, 400, std::nullopt, {});
    t.input.prefixIconColor = p.muted;

    t.primaryButton.background = p.primary;
    t.primaryButton.foreground = p.onPrimary;
    t.primaryButton.elevation = 0;
    t.primaryButton.minimumHeight = 50;
    t.primaryButton.fullWidth = true;
    t.primaryButton.verticalPadding = 14;
    t.primaryButton.horizontalPadding = 16;
    t.primaryButton.radius = 12;
    t.primaryButton.labelStyle = sizedStyle(p.onPrimary, 16, 600, fonts.family, fonts.fallback);

    t.textButton.foreground = p.primary;
    t.textButton.padding = QMargins(12, 8, 12, 8);
    t.textButton.minimumHeight = 0;

    t.outlinedButton.radius = 12;
    t.outlinedButton.borderWidth = 0.5;
    t.outlinedButton.borderColor = p.line;
    t.outlinedButton.foreground = p.text;
    t.outlinedButton.padding = QMargins(24, 8, 24, 8);
    t.outlinedButton.minimumHeight = 0;

    t.checkBox.fillSelected = p.primary;
    t.checkBox.fillUnselected = QColor(Qt::transparent);
    t.checkBox.checkColor = p.onPrimary;
    t.checkBox.radius = 4;
    t.checkBox.outlineWidth = 1.0;
    t.checkBox.outlineColor = p.muted;
    t.checkBox.size = 18;
    t.checkBox.disabledOpacity = 0.38;

    t.floatingButton.background = p.primary;
    t.floatingButton.foreground = p.onPrimary;
    t.floatingButton.elevation = 0;
    t.floatingButton.size = 56;
    t.floatingButton.radius = 16;
}

// Cards, dividers, notices, dialogs and badges.
void setSurfaces(VeyThemeData &t, const VeyPalette &p, bool dark)
{
    t.card.color = p.surface;
    t.card.elevation = 0;
    t.card.shadowColor = QColor(Qt::transparent);
    t.card.radius = 16;
    t.card.borderWidth = 0.5;
    t.card.borderColor = p.line;

    t.divider.color = p.line;
    t.divider.thickness = 0.5;
    t.divider.space = 0;

    t.notice.floating = true;
    t.notice.radius = 12;
    t.notice.background = p.noticeBackground;
    // The dark notice has the colour of the surfaces it may stand over (a field, a card): its edge
    // is drawn in the muted ink. The light one stands out by its dark fill.
    t.notice.borderColor = dark ? p.muted : p.noticeBackground;
    t.notice.borderWidth = 1;
    t.notice.contentStyle = sizedStyle(p.noticeText, 14, 400, std::nullopt, {});
    t.notice.padding = QMargins(16, 14, 16, 14);

    t.dialog.background = p.surface;
    t.dialog.radius = 20;

    // White digits on red in both themes; the dark theme's red is deeper than its error text so
    // that the digits read.
    t.badge.background = dark ? argb(0xFFD14138) : p.error;
    t.badge.foreground = argb(0xFFFDFCF9);
}

// The scrim, dialogs, sheets and notices laid over a page.
void setOverlay(VeyThemeData &t, const VeyPalette &p, bool dark)
{
    t.overlay.scrim = dark ? argb(0x99000000) : argb(0x66000000);
    t.overlay.dialogMaxWidth = 400;
    t.overlay.dialogMargin = 24;
    t.overlay.dialogPadding = QMargins(24, 24, 24, 16);
    t.overlay.dialogSpacing = 16;
    t.overlay.sheetRadius = 20;
    t.overlay.sheetMaxWidth = 640;
    t.overlay.sheetHandle = QSizeF(36, 4);
    t.overlay.sheetHandleColor = p.line;
    t.overlay.sheetRowHeight = 56;
    t.overlay.sheetRowPadding = QMargins(20, 8, 20, 8);
    t.overlay.sheetIconSize = 24;
    t.overlay.sheetRowHover = p.inputFill;
    t.overlay.noticeMargin = 24;
    t.overlay.noticeMaxWidth = 560;
    t.overlay.noticeSpacing = 8;
    t.overlay.progressHeight = 4;
    t.overlay.statusMarkSize = 56;
    // The light theme's green darkened from #4C9A5B to read as text on every light ground; its hue
    // stays.
    t.overlay.success = dark ? argb(0xFF7FBF8A) : argb(0xFF3B7847);
}

// The thumb in the muted colour, standing out from every ground a scroll bar lies on: the page,
// cards and sheets, fields.
void setScrollBar(VeyThemeData &t, const VeyPalette &p)
{
    // Raises the muted ink's alpha until it stands out at 3:1 on the page, the surface and the
    // input fill at once.
    t.scrollBar.thumb
        = VeyTheme::scrollThumb(p.muted, { p.pageBackground, p.surface, p.inputFill });
    t.scrollBar.thumbHover = p.secondaryText;
}

VeyThemeData buildTheme(Brightness brightness, const QString &fontFamily, double lineHeight)
{
    const VeyPalette &p = VeyTheme::paletteFor(brightness);
    const bool dark = brightness == Brightness::Dark;
    ThemeFonts fonts;
    // An empty family means none is chosen: the text styles keep their base family, and the
    // fallbacks become the system list.
    if (!fontFamily.isEmpty())
        fonts.family = fontFamily;
    fonts.fallback = VeyTheme::fallbackFamilies(fonts.family);

    VeyThemeData t;
    t.brightness = brightness;
    t.palette = p;
    t.primaryColor = p.primary;
    t.scaffoldBackground = p.pageBackground;
    t.fontFamily = fonts.family;
    // Only the three body styles get the palette's text colour and the chosen line height; the
    // other styles keep the base colour.
    t.textTheme = VeyTheme::_fontAwareTextTheme(
        VeyTheme::baseTextTheme(brightness), p.text, fonts.family, lineHeight);

    // setColorScheme copies t.brightness, so it must come after that is set; the other setters
    // each fill only their own part of t.
    setColorScheme(t, p, dark);
    setBars(t, p, fonts);
    setControls(t, p, fonts);
    setSurfaces(t, p, dark);
    setOverlay(t, p, dark);
    setScrollBar(t, p);
    return t;
}

} // namespace

// Short names: they are the folder names VeyFontFiles looks in, and prepareApplication maps them
// to the full names in the files.
const QString VeyTheme::kFamilyWenKai = QStringLiteral("LXGWWenKai");
const QString VeyTheme::kFamilyNotoSerif = QStringLiteral("NotoSerifSC");

const VeyPalette &VeyTheme::lightPalette()
{
    // Designated initialisers must follow VeyPalette's declaration order, or the code does not
    // compile.
    static const VeyPalette palette {
        .pageBackground = argb(0xFFF7F4EF),
        .surface = argb(0xFFFDFCF9),
        .text = argb(0xFF3D3229),
        // Secondary and muted text, links, accents and errors are darker than first drawn, so that
        // they read at 4.5:1 on every light ground; their hues stay.
        .secondaryText = argb(0xFF756A5E),
        .muted = argb(0xFF766A5B),
        .line = argb(0xFFE6E1D8),
        .inputFill = argb(0xFFF0EDE6),
        .primary = argb(0xFF567265),
        .onPrimary = argb(0xFFFDFCF9),
        .secondaryAccent = argb(0xFF8F6239),
        .error = argb(0xFFBB4336),
        // Amber darkened from #D4A85C to read as text on every light ground, gold from #D4A030
        // to stand out as an icon; their hues stay.
        .caution = argb(0xFF8B6525),
        .star = argb(0xFFAD8124),
        .noticeBackground = argb(0xFF3D3229),
        .noticeText = argb(0xFFFDFCF9),
        .shadow = argb(0x0A5A4E3C),
    };
    return palette;
}

const VeyPalette &VeyTheme::darkPalette()
{
    static const VeyPalette palette {
        .pageBackground = argb(0xFF1E1E28),
        .surface = argb(0xFF292936),
        .text = argb(0xFFE8E0D5),
        // Lighter than first drawn, to read at 4.5:1 on the input fill too.
        .secondaryText = argb(0xFFA29A8C),
        .muted = argb(0xFFA29A8F),
        .line = argb(0xFF3A3A4A),
        .inputFill = argb(0xFF323242),
        .primary = argb(0xFF8FAD9E),
        .onPrimary = argb(0xFF1E1E28),
        .secondaryAccent = argb(0xFFD4A87C),
        .error = argb(0xFFE0807A),
        .caution = argb(0xFFD4A85C),
        .star = argb(0xFFD4A030),
        .noticeBackground = argb(0xFF292936),
        .noticeText = argb(0xFFE8E0D5),
        .shadow = argb(0x0A5A4E3C),
    };
    return palette;
}

const VeyPalette &VeyTheme::paletteFor(Brightness brightness)
{
    // Every brightness other than Dark gets the light palette.
    return brightness == Brightness::Dark ? darkPalette() : lightPalette();
}

VeyThemeData VeyTheme::_buildLightTheme(const QString &fontFamily, double lineHeight)
{
    return buildTheme(Brightness::Light, fontFamily, lineHeight);
}

VeyThemeData VeyTheme::_buildDarkTheme(const QString &fontFamily, double lineHeight)
{
    return buildTheme(Brightness::Dark, fontFamily, lineHeight);
}

VeyTextTheme VeyTheme::_fontAwareTextTheme(const VeyTextTheme &base, const QColor &textColor,
    const std::optional<QString> &fontFamily, double lineHeight)
{
    VeyTextTheme result = base;
    const QStringList fallback = fallbackFamilies(fontFamily);
    // The fallback list is replaced in every style; the family only when one is chosen.
    for (VeyTextStyle *style : result.all()) {
        if (fontFamily)
            style->fontFamily = fontFamily;
        style->fontFamilyFallback = fallback;
    }
    result.bodyLarge.color = textColor;
    // Body large and medium are set to 15 and 14 px; body small keeps the base size of 12. All
    // three share the chosen line height in place of their own, such as 24 / 16 = 1.5 for body
    // large.
    result.bodyLarge.fontSize = 15;
    result.bodyLarge.height = lineHeight;
    result.bodyMedium.color = textColor;
    result.bodyMedium.fontSize = 14;
    result.bodyMedium.height = lineHeight;
    result.bodySmall.color = textColor;
    result.bodySmall.height = lineHeight;
    return result;
}

VeyTextTheme VeyTheme::baseTextTheme(Brightness brightness)
{
    // The 2021 typography gives every style of a set one colour.
    const QColor c = brightness == Brightness::Dark ? QColor(Qt::white) : QColor(Qt::black);
    VeyTextTheme t;
    // The arguments are the size in px, the weight, the letter spacing and the line height in px;
    // displayLarge gets 64 / 57 ≈ 1.12.
    t.displayLarge = typeScale(57, 400, -0.25, 64, c);
    t.displayMedium = typeScale(45, 400, 0, 52, c);
    t.displaySmall = typeScale(36, 400, 0, 44, c);
    t.headlineLarge = typeScale(32, 400, 0, 40, c);
    t.headlineMedium = typeScale(28, 400, 0, 36, c);
    t.headlineSmall = typeScale(24, 400, 0, 32, c);
    t.titleLarge = typeScale(22, 400, 0, 28, c);
    t.titleMedium = typeScale(16, 500, 0.15, 24, c);
    t.titleSmall = typeScale(14, 500, 0.1, 20, c);
    t.bodyLarge = typeScale(16, 400, 0.5, 24, c);
    t.bodyMedium = typeScale(14, 400, 0.25, 20, c);
    t.bodySmall = typeScale(12, 400, 0.4, 16, c);
    t.labelLarge = typeScale(14, 500, 0.1, 20, c);
    t.labelMedium = typeScale(12, 500, 0.5, 16, c);
    t.labelSmall = typeScale(11, 500, 0.5, 16, c);
    return t;
}

QStringList VeyTheme::fallbackFamilies(const std::optional<QString> &fontFamily)
{
    // The chosen family first, then NotoSerifSC; apply registers both shipped families from this
    // list.
    if (fontFamily)
        return { *fontFamily, kFamilyNotoSerif };
    return { QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Noto Sans SC") };
}

const QList<FontSizeLevel> &VeyTheme::fontSizeLevels()
{
    // Four levels, so clampFontSizeLevel keeps any stored level within 0..3.
    static const QList<FontSizeLevel> levels {
        { 0, 1.45, 0.85, QStringLiteral("小"), 14 },
        { 1, 1.5, 1.0, QStringLiteral("标准"), 16 },
        { 2, 1.6, 1.15, QStringLiteral("大"), 18 },
        { 3, 1.7, 1.3, QStringLiteral("超大"), 21 },
    };
    return levels;
}

int VeyTheme::clampFontSizeLevel(qint64 level)
{
    // Clamped as qint64, so any stored value maps into range: -5 gives 0 and 99 gives 3.
    return int(std::clamp<qint64>(level, 0, fontSizeLevels().size() - 1));
}

double VeyTheme::lineHeightOf(int level)
{
    return fontSizeLevels().at(clampFontSizeLevel(level)).lineHeight;
}

double VeyTheme::textScaleOf(int level)
{
    return fontSizeLevels().at(clampFontSizeLevel(level)).textScale;
}

int VeyTheme::fontSizeLevelForScale(double scale)
{
    // The thresholds lie midway between the levels' scales 0.85, 1.0, 1.15 and 1.3; a scale of 1.1
    // gives level 2.
    if (scale <= 0.925)
        return 0;
    if (scale <= 1.075)
        return 1;
    if (scale <= 1.225)
        return 2;
    return 3;
}

QColor VeyTheme::paper()
{
    return QColor(Qt::white);
}

VeyBoxDecoration VeyTheme::sectionCard(const QWidget *place)
{
    // Uses the brightness of the theme in force at that widget.
    return sectionCard(brightnessAt(place));
}

VeyBoxDecoration VeyTheme::sectionCard(Brightness brightness)
{
    const VeyPalette &p = paletteFor(brightness);
    return { .color = p.surface,
        .radius = 16,
        .borderWidth = 0.5,
        .borderColor = p.line,
        .shadows = softShadow() };
}

const QList<VeyShadow> &VeyTheme::softShadow()
{
    static const QList<VeyShadow> shadows {
        { .color = argb(0x0A5A4E3C), .offset = QPointF(0, 2), .blurRadius = 12, .spreadRadius = 0 }
    };
    return shadows;
}

void VeyTheme::apply(QWidget *root, const VeyThemeData &theme, double textScale)
{
    // Applying again replaces the stored theme; descendants holding the old pointer keep it alive
    // until they drop it.
    root->setProperty(
        kThemeProperty, QVariant::fromValue(std::make_shared<const VeyThemeData>(theme)));
    root->setProperty(kTextScaleProperty, textScale);
    // A shipped family is registered the moment a theme first chooses it, with the shipped ones of
    // its fallback list; the default fonts' fallbacks are the system's.
    if (theme.fontFamily) {
        // Only families shipped with the program register; any other name is ignored by
        // ensureRegistered.
        for (const QString &family : fallbackFamilies(theme.fontFamily))
            VeyFontFiles::ensureRegistered(family);
    }
    // The style reads the theme of each widget it draws; it must be in place before the style
    // sheet wraps it, so that every descendant inherits it.
    if (root->styleSheet().isEmpty() && !qobject_cast<VeyStyle *>(root->style())) {
        // Parented to the root so it is deleted with it; the check before keeps a second apply
        // from adding another style.
        auto *style = new VeyStyle;
        style->setParent(root);
        root->setStyle(style);
    }
    // The palette and font go on first, then the sheet built from the same theme and text scale.
    root->setPalette(VeyThemeStyleSheet::palette(theme));
    root->setFont(theme.textTheme.bodyMedium.font(textScale));
    root->setStyleSheet(VeyThemeStyleSheet::build(theme, textScale));
}

std::shared_ptr<const VeyThemeData> VeyTheme::of(const QWidget *place)
{
    // The nearest ancestor that carries a theme wins.
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        const QVariant value = w->property(kThemeProperty);
        if (value.isValid())
            return value.value<std::shared_ptr<const VeyThemeData>>();
    }
    // A widget outside any themed tree gets a light theme at the default level, built once and
    // shared.
    static const auto fallback = std::make_shared<const VeyThemeData>(
        _buildLightTheme(QString(), lineHeightOf(kDefaultFontSizeLevel)));
    return fallback;
}

Brightness VeyTheme::brightnessAt(const QWidget *place)
{
    return of(place)->brightness;
}

double VeyTheme::textScaleAt(const QWidget *place)
{
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        const QVariant value = w->property(kTextScaleProperty);
        if (value.isValid())
            return value.toDouble();
    }
    // Without an ancestor that carries a scale, the default level's scale is used.
    return textScaleOf(kDefaultFontSizeLevel);
}

QString VeyTheme::roleName(VeyRole role)
{
    switch (role) {
    case VeyRole::AppBar:
        return QStringLiteral("appBar");
    case VeyRole::AppBarTitle:
        return QStringLiteral("appBarTitle");
    case VeyRole::Card:
        return QStringLiteral("card");
    case VeyRole::SectionCard:
        return QStringLiteral("sectionCard");
    case VeyRole::Dialog:
        return QStringLiteral("dialog");
    case VeyRole::Notice:
        return QStringLiteral("notice");
    case VeyRole::Divider:
        return QStringLiteral("divider");
    case VeyRole::NavigationBar:
        return QStringLiteral("navigationBar");
    case VeyRole::NavigationItem:
        return QStringLiteral("navigationItem");
    case VeyRole::TextButton:
        return QStringLiteral("textButton");
    case VeyRole::OutlinedButton:
        return QStringLiteral("outlinedButton");
    case VeyRole::FloatingButton:
        return QStringLiteral("floatingButton");
    case VeyRole::FieldLabel:
        return QStringLiteral("fieldLabel");
    case VeyRole::DangerButton:
        return QStringLiteral("dangerButton");
    case VeyRole::Page:
        return QStringLiteral("page");
    case VeyRole::PaperPage:
        return QStringLiteral("paperPage");
    case VeyRole::PaperCard:
        return QStringLiteral("paperCard");
    case VeyRole::Headline:
        return QStringLiteral("headline");
    case VeyRole::Title:
        return QStringLiteral("title");
    case VeyRole::Body:
        return QStringLiteral("body");
    case VeyRole::Secondary:
        return QStringLiteral("secondary");
    case VeyRole::Error:
        return QStringLiteral("error");
    case VeyRole::Link:
        return QStringLiteral("link");
    }
    // Reached only for a value outside the listed roles; the empty name matches no selector.
    return {};
}

bool VeyTheme::onPaper(const QWidget *place)
{
    const QString page = roleName(VeyRole::PaperPage);
    const QString card = roleName(VeyRole::PaperCard);
    // A widget is on paper when any ancestor, itself included, has the paper page or paper card
    // role.
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        const QString role = w->property(kRoleProperty).toString();
        if (role == page || role == card)
            return true;
    }
    return false;
}

void VeyTheme::setRole(QWidget *widget, VeyRole role)
{
    widget->setProperty(kRoleProperty, roleName(role));
    // Role selectors need a background of their own, also on plain widgets.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    // Section cards also get the soft shadow effect.
    if (role == VeyRole::SectionCard)
        applySoftShadow(widget);
    // Unpolishing and polishing again makes the style sheet match the new role property.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QColor VeyTheme::scrollThumb(const QColor &ink, const QList<QColor> &grounds)
{
    QColor thumb = ink;
    // The thumb laid over each ground must reach 3:1 against that ground.
    const auto standsOut = [&grounds, &thumb] {
        return std::all_of(grounds.begin(), grounds.end(), [&thumb](const QColor &ground) {
            return contrastRatio(laidOver(thumb, ground), ground) >= 3.0;
        });
    };
    // Alpha from 140 up, stopping at the first that stands out everywhere; when none does, the
    // thumb ends fully opaque at 255.
    for (int alpha = 140; alpha <= 255; ++alpha) {
        thumb.setAlpha(alpha);
        if (standsOut())
            break;
    }
    return thumb;
}

void VeyTheme::setScrollThumb(QScrollBar *bar, const QColor &ink, const QColor &ground)
{
    // On hover the thumb takes the ink as given, with the ink's own alpha.
    const QString sheet = QStringLiteral("QScrollBar::handle { background: %1; } "
                                         "QScrollBar::handle:hover { background: %2; }")
                              .arg(VeyThemeStyleSheet::color(scrollThumb(ink, { ground })),
                                  VeyThemeStyleSheet::color(ink));
    // A new sheet polishes the bar again: only when it changes.
    if (bar->styleSheet() != sheet)
        bar->setStyleSheet(sheet);
}

void VeyTheme::applySoftShadow(QWidget *widget)
{
    // The effect is parented to the widget and takes the section card's radius at that place;
    // setGraphicsEffect deletes any effect set before.
    widget->setGraphicsEffect(
        new VeySoftShadowEffect(softShadow().constFirst(), sectionCard(widget).radius, widget));
}

void VeyTheme::prepareApplication()
{
    // Lets fonts and palettes set by style sheets reach the drawing of the widget styles.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    // The font files name their families in full; the themes use the short names.
    QFont::insertSubstitutions(kFamilyWenKai, { QStringLiteral("LXGW WenKai") });
    QFont::insertSubstitutions(kFamilyNotoSerif, { QStringLiteral("Noto Serif CJK SC") });
    QFont::insertSubstitutions(
        QStringLiteral("Noto Sans SC"), { QStringLiteral("Noto Sans CJK SC") });
    // Text drawn outside the themed tree (tool tips, menus, measures taken with the default font)
    // looks for its Han glyphs along the default theme's families: the system's own fallback
    // would load a second face of the CJK collection, megabytes more for the same glyphs.
    QFont applicationFont = QGuiApplication::font();
    // The current family first, then the default theme's fallback list, as no family is chosen.
    applicationFont.setFamilies(QStringList { applicationFont.family() } + fallbackFamilies({}));
    QGuiApplication::setFont(applicationFont);
}

} // namespace veyra
