/*
 * Builds the Qt style sheet text and the palette from a theme. build() hands one rule-appending
 * lambda to seven group functions in a fixed order, and each writes selector-and-body lines into
 * one string; later rules of equal specificity win, so that order matters. Every length becomes
 * whole pixels through lengthPx, and every colour becomes an rgba() expression. Paper-scoped rules
 * are written after the unscoped text rules and use the light palette.
 */
#include "theme/theme_style_sheet.h"

#include "theme/text_units.h"
#include "theme/theme.h"

#include <cmath>
#include <functional>

namespace veyra {

namespace {

QString color(const QColor &c)
{
    return VeyThemeStyleSheet::color(c);
}

// The pixel size is multiplied by textScale before it is converted, and the point size is written
// with two decimals; for example, 14 px at scale 1.5 is converted as 21 px.
QString fontRules(const VeyTextStyle &style, double textScale)
{
    return QStringLiteral("font-size: %1pt; font-weight: %2;")
        .arg(pointsFromPixels(style.fontSize * textScale), 0, 'f', 2)
        .arg(style.fontWeight);
}

// Whole pixels with a px suffix: 0.4 becomes 1px, 0 becomes 0px and -7 becomes -7px.
QString px(double length)
{
    return QString::number(VeyThemeStyleSheet::lengthPx(length)) + QStringLiteral("px");
}

// Top, right, bottom, left: the order of the style sheet's shorthand.
QString padding(const QMargins &m)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(px(m.top()), px(m.right()), px(m.bottom()), px(m.left()));
}

// An attribute selector that matches widgets whose role property holds this role's name; it is
// appended after a type name or a scope to narrow a rule.
QString role(VeyRole r)
{
    return QStringLiteral("[%1=\"%2\"]")
        .arg(QLatin1String(VeyTheme::kRoleProperty), VeyTheme::roleName(r));
}

// Password fields draw this for every character, whatever the platform's own choice.
constexpr int kPasswordCharacter = 0x2022;

// The text roles in one set of colours; `scope` narrows them to what lies inside a surface.
template<typename Rule>
void textRoles(const Rule &rule, const QString &scope, const VeyThemeData &t,
    const VeyPalette &colors, double textScale)
{
    const VeyTextTheme &type = t.textTheme;
    // Every text role gets a transparent background and no border on top of its colour and font,
    // so roles differ only in colour and text style.
    const auto text = [&](VeyRole r, VeyTextStyle style, const QColor &c) {
        rule(scope + role(r),
            QStringLiteral("color: %1; background: transparent; border: none; %2")
                .arg(color(c), fontRules(style, textScale)));
    };
    // Headline and title reuse the headline sizes but are forced to bold; these copies leave the
    // theme's own styles unchanged.
    VeyTextStyle headline = type.headlineMedium;
    headline.fontWeight = QFont::Bold;
    VeyTextStyle title = type.headlineSmall;
    title.fontWeight = QFont::Bold;
    text(VeyRole::Headline, headline, colors.text);
    text(VeyRole::Title, title, colors.text);
    text(VeyRole::Body, type.bodyMedium, colors.text);
    text(VeyRole::Secondary, type.bodyMedium, colors.secondaryText);
    text(VeyRole::Error, type.bodyMedium, colors.error);
    text(VeyRole::Link, type.bodyMedium, colors.primary);
}

// Adds one rule to the style sheet: its selector and the declarations between its braces.
using AddRule = std::function<void(const QString &selector, const QString &body)>;

// The app bar, cards and dialogs.
void surfaceRules(const AddRule &rule, const VeyThemeData &t, double textScale)
{
    const VeyAppBarTheme &bar = t.appBar;
    rule(role(VeyRole::AppBar),
        QStringLiteral("background-color: %1; color: %2; border: none;")
            .arg(color(bar.background), color(bar.foreground)));
    rule(role(VeyRole::AppBarTitle),
        QStringLiteral("color: %1; background: transparent; %2")
            .arg(color(bar.titleStyle.color), fontRules(bar.titleStyle, textScale)));

    const VeyCardTheme &card = t.card;
    rule(role(VeyRole::Card),
        QStringLiteral("background-color: %1; border: %2 solid %3; border-radius: %4;")
            .arg(
                color(card.color), px(card.borderWidth), color(card.borderColor), px(card.radius)));
    // The section card's decoration is derived from the theme's brightness rather than read from a
    // field of the theme data.
    const VeyBoxDecoration section = VeyTheme::sectionCard(t.brightness);
    rule(role(VeyRole::SectionCard),
        QStringLiteral("background-color: %1; border: %2 solid %3; border-radius: %4;")
            .arg(color(section.color), px(section.borderWidth), color(section.borderColor),
                px(section.radius)));
    rule(role(VeyRole::Dialog),
        QStringLiteral("background-color: %1; border: none; border-radius: %2;")
            .arg(color(t.dialog.background), px(t.dialog.radius)));
}

// Text fields and their labels.
void fieldRules(const AddRule &rule, const VeyThemeData &t, double textScale)
{
    const VeyInputTheme &in = t.input;
    // In the field rule, the multi-argument arg() fills %1 to %7 at once and leaves %8 for the
    // following arg(), which writes the bullet code point as a plain number.
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit");
    // An invisible border of the focused width keeps the text still when focus arrives. The text
    // colour comes from the palette: a colour here would also replace the hint colour.
    rule(fields,
        QStringLiteral("background-color: %1; border: %2 solid transparent; "
                       "border-radius: %3; padding: %4; selection-background-color: %5; "
                       "selection-color: %6; lineedit-password-character: %8; %7")
            .arg(color(in.fillColor), px(in.focusedBorderWidth), px(in.radius),
                padding(in.contentPadding), color(t.palette.primary), color(t.palette.onPrimary),
                fontRules(t.textTheme.bodyLarge, textScale))
            .arg(kPasswordCharacter));
    // Only the border colour changes on focus; the width was already reserved by the transparent
    // border above.
    rule(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus"),
        QStringLiteral("border-color: %1;").arg(color(in.focusedBorderColor)));
    // The QLabel type in the selector keeps this rule off any other widget that carries the
    // field-label role.
    rule(QStringLiteral("QLabel") + role(VeyRole::FieldLabel),
        QStringLiteral("color: %1; background: transparent; %2")
            .arg(color(in.labelStyle.color), fontRules(in.labelStyle, textScale)));
}

// The push buttons in each of their forms, and check boxes.
void buttonRules(const AddRule &rule, const VeyThemeData &t, double textScale)
{
    const VeyPrimaryButtonTheme &primary = t.primaryButton;
    // The label's line spacing at this text scale is the least content height that still fits one
    // line of text.
    const double labelLine = primary.labelStyle.lineSpacing(textScale);
    // min-height counts only the content box, so both vertical paddings are taken off
    // minimumHeight: a minimum of 48 with 12 px padding leaves 24, unless the label line is
    // taller. The role rules below outrank this bare type selector.
    rule(QStringLiteral("QPushButton"),
        QStringLiteral("background-color: %1; color: %2; border: none; border-radius: %3; "
                       "padding: %4 %5; min-height: %6; %7")
            .arg(color(primary.background), color(primary.foreground), px(primary.radius),
                px(primary.verticalPadding), px(primary.horizontalPadding),
                px(std::max(primary.minimumHeight - 2 * primary.verticalPadding, labelLine)),
                fontRules(primary.labelStyle, textScale)));
    rule(QStringLiteral("QPushButton:disabled"),
        QStringLiteral("background-color: %1; color: %2;")
            .arg(color(t.palette.line), color(t.palette.muted)));
    // Text buttons keep the primary rule's radius, font and missing border, but drop its fill.
    rule(QStringLiteral("QPushButton") + role(VeyRole::TextButton),
        QStringLiteral("background-color: transparent; color: %1; min-height: %2; padding: %3;")
            .arg(color(t.textButton.foreground), px(t.textButton.minimumHeight),
                padding(t.textButton.padding)));
    const VeyOutlinedButtonTheme &outlined = t.outlinedButton;
    // Tool buttons take the outlined form too (the picture tiles), in place of the platform's.
    rule(QStringLiteral("QPushButton%1, QToolButton%1").arg(role(VeyRole::OutlinedButton)),
        QStringLiteral("background-color: transparent; color: %1; border: %2 solid %3; "
                       "border-radius: %4; min-height: %5; padding: %6;")
            .arg(color(outlined.foreground), px(outlined.borderWidth), color(outlined.borderColor),
                px(outlined.radius), px(outlined.minimumHeight), padding(outlined.padding)));
    rule(QStringLiteral("QPushButton") + role(VeyRole::DangerButton),
        QStringLiteral("background-color: %1; color: %2;")
            .arg(color(t.colorScheme.error), color(t.colorScheme.onError)));
    // The floating button is a square of its size: no padding, no other minimum.
    const VeyFloatingButtonTheme &fab = t.floatingButton;
    // %4 fills both the min and max of width and height, which fixes the button at fab.size; px(0)
    // clears the primary padding.
    rule(QStringLiteral("QPushButton") + role(VeyRole::FloatingButton),
        QStringLiteral("background-color: %1; color: %2; border-radius: %3; min-height: %4; "
                       "max-height: %4; min-width: %4; max-width: %4; padding: %5;")
            .arg(
                color(fab.background), color(fab.foreground), px(fab.radius), px(fab.size), px(0)));

    rule(QStringLiteral("QCheckBox"), QStringLiteral("background: transparent;"));
}

// Pages and paper, with the text roles on each.
void pageRules(const AddRule &rule, const VeyThemeData &t, double textScale)
{
    const VeyCardTheme &card = t.card;
    rule(role(VeyRole::Page),
        QStringLiteral("background-color: %1; border: none;").arg(color(t.palette.pageBackground)));
    rule(role(VeyRole::PaperPage),
        QStringLiteral("background-color: %1; border: none;").arg(color(VeyTheme::paper())));
    rule(role(VeyRole::PaperCard),
        QStringLiteral("background-color: %1; border: %2 solid %3; border-radius: %4;")
            .arg(color(VeyTheme::paper()), px(card.borderWidth), color(card.borderColor),
                px(card.radius)));
    // The unscoped text roles in the theme's own palette come first; the paper-scoped copies
    // follow them and are more specific, so they win inside paper.
    textRoles(rule, QString(), t, t.palette, textScale);
    // Paper stays white in the dark theme too, so what lies on it keeps the light theme's colours.
    const VeyPalette &light = VeyTheme::lightPalette();
    for (const VeyRole paper : { VeyRole::PaperPage, VeyRole::PaperCard }) {
        // The trailing space turns the paper role into an ancestor selector, so every rule built
        // on scope matches widgets anywhere inside a paper page or card.
        const QString scope = QStringLiteral("*") + role(paper) + QStringLiteral(" ");
        textRoles(rule, scope, t, light, textScale);
        // Inside paper, field labels take the light secondary text colour instead of the input
        // theme's label colour.
        rule(scope + QStringLiteral("QLabel") + role(VeyRole::FieldLabel),
            QStringLiteral("color: %1;").arg(color(light.secondaryText)));
        rule(scope + QStringLiteral("QCheckBox"),
            QStringLiteral("color: %1;").arg(color(light.text)));
        // Only the fill and text colour are overridden here, so border, padding and font still
        // come from the field rule.
        rule(scope + QStringLiteral("QLineEdit"),
            QStringLiteral("background-color: %1; color: %2;")
                .arg(color(light.inputFill), color(light.text)));
    }
}

// The navigation bar, dividers and notices.
void barRules(const AddRule &rule, const VeyThemeData &t, double textScale)
{
    const VeyNavigationBarTheme &nav = t.navigationBar;
    rule(role(VeyRole::NavigationBar),
        QStringLiteral("background-color: %1; border: none;").arg(color(nav.background)));
    rule(QStringLiteral("QToolButton") + role(VeyRole::NavigationItem),
        QStringLiteral("background: transparent; border: none; color: %1; %2")
            .arg(color(nav.unselectedColor), fontRules(nav.unselectedLabelStyle, textScale)));
    // The checked state replaces only colour and font; background and border stay as the rule
    // before sets them.
    rule(QStringLiteral("QToolButton") + role(VeyRole::NavigationItem) + ":checked",
        QStringLiteral("color: %1; %2")
            .arg(color(nav.selectedColor), fontRules(nav.selectedLabelStyle, textScale)));

    // Equal min and max heights pin a divider to its thickness, and the margin adds its space on
    // all four sides.
    rule(role(VeyRole::Divider),
        QStringLiteral("background-color: %1; border: none; min-height: %2; max-height: %2; "
                       "margin: %3;")
            .arg(color(t.divider.color), px(t.divider.thickness), px(t.divider.space)));

    const VeyNoticeTheme &notice = t.notice;
    rule(role(VeyRole::Notice),
        QStringLiteral("background-color: %1; color: %2; border: %3 solid %4; border-radius: %5; "
                       "padding: %6; %7")
            .arg(color(notice.background), color(notice.contentStyle.color), px(notice.borderWidth),
                color(notice.borderColor), px(notice.radius), padding(notice.padding),
                fontRules(notice.contentStyle, textScale)));
}

// Scroll bars, sliders, tab bars and menus take the theme's colours; without rules they keep the
// platform's light look in the dark theme.
void scrollAndSliderRules(const AddRule &rule, const VeyThemeData &t, double)
{
    // The unnamed double keeps the signature that every rule group shares, so build() can call
    // them all alike.
    const VeyPalette &p = t.palette;
    rule(QStringLiteral("QScrollBar:vertical"),
        QStringLiteral("background: transparent; width: %1; margin: 0;").arg(px(8)));
    rule(QStringLiteral("QScrollBar:horizontal"),
        QStringLiteral("background: transparent; height: %1; margin: 0;").arg(px(8)));
    // Both minimums are set so the handle stays at least 32 px long whichever way the bar runs.
    rule(QStringLiteral("QScrollBar::handle"),
        QStringLiteral("background: %1; border-radius: %2; min-height: %3; min-width: %3;")
            .arg(color(t.scrollBar.thumb), px(4), px(32)));
    rule(QStringLiteral("QScrollBar::handle:hover"),
        QStringLiteral("background: %1;").arg(color(t.scrollBar.thumbHover)));
    // The arrows and page areas get zero size, so only the handle shows over the transparent
    // track.
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, "
                        "QScrollBar::sub-page"),
        QStringLiteral("background: none; border: none; width: 0; height: 0;"));

    rule(QStringLiteral("QSlider"), QStringLiteral("background: transparent;"));
    rule(QStringLiteral("QSlider::groove:horizontal"),
        QStringLiteral("background: %1; height: %2; border-radius: %3;")
            .arg(color(p.line), px(4), px(2)));
    rule(QStringLiteral("QSlider::sub-page:horizontal"),
        QStringLiteral("background: %1; border-radius: %2;").arg(color(p.primary), px(2)));
    // px(-7) goes through lengthPx's negative branch and stays -7px, so the handle overhangs the 4
    // px groove above and below. The 14 px width plus two 2 px borders makes 18, and a radius of 9
    // makes it a circle.
    rule(QStringLiteral("QSlider::handle:horizontal"),
        QStringLiteral("background: %1; border: %2 solid %3; width: %4; margin: %5 0; "
                       "border-radius: %6;")
            .arg(color(p.surface), px(2), color(p.primary), px(14), px(-7), px(9)));
    rule(QStringLiteral("QSlider::sub-page:horizontal:disabled"),
        QStringLiteral("background: %1;").arg(color(p.muted)));
    rule(QStringLiteral("QSlider::handle:horizontal:disabled"),
        QStringLiteral("border-color: %1;").arg(color(p.muted)));
}

// The tab bars and menus, in the same way.
void tabAndMenuRules(const AddRule &rule, const VeyThemeData &t, double textScale)
{
    const VeyPalette &p = t.palette;
    rule(QStringLiteral("QTabBar"), QStringLiteral("background: transparent;"));
    rule(QStringLiteral("QTabBar::tab"),
        QStringLiteral("background: transparent; color: %1; border: none; padding: %2 %3; %4")
            .arg(color(p.secondaryText), px(10), px(14),
                fontRules(t.textTheme.titleSmall, textScale)));
    // %1 is used twice, so the selected tab's text and its 2 px underline share the primary
    // colour.
    rule(QStringLiteral("QTabBar::tab:selected"),
        QStringLiteral("color: %1; border-bottom: %2 solid %1;").arg(color(p.primary), px(2)));

    rule(QStringLiteral("QMenu"),
        QStringLiteral("background-color: %1; color: %2; border: %3 solid %4; "
                       "border-radius: %5; padding: %6 0; %7")
            .arg(color(t.dialog.background), color(p.text), px(1), color(p.line), px(8), px(6),
                fontRules(t.textTheme.bodyLarge, textScale)));
    rule(QStringLiteral("QMenu::item"),
        QStringLiteral("background: transparent; padding: %1 %2 %1 %3;")
            .arg(px(8), px(24), px(16)));
    rule(QStringLiteral("QMenu::item:selected"),
        QStringLiteral("background-color: %1;").arg(color(t.overlay.sheetRowHover)));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(color(p.muted)));
    rule(QStringLiteral("QMenu::separator"),
        QStringLiteral("height: %1; background: %2; margin: %3 0;")
            .arg(px(1), color(p.line), px(4)));
}

} // namespace

// Each channel is QColor's 0–255 integer, alpha included; opaque red is written rgba(255, 0, 0,
// 255).
QString VeyThemeStyleSheet::color(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

int VeyThemeStyleSheet::lengthPx(double length)
{
    // A negative length is a margin that lets a part stand out (the slider's handle): it keeps
    // its size and its sign.
    if (length < 0)
        return -lengthPx(-length);
    // Any positive length becomes at least 1, so a 0.3 px hairline is still drawn; other values
    // round half away from zero, so 2.5 gives 3.
    return length > 0 ? std::max(1, int(std::lround(length))) : 0;
}

// Each setColor(role, colour) call sets every colour group, and roles that are not listed keep a
// default QPalette's values.
QPalette VeyThemeStyleSheet::palette(const VeyThemeData &t)
{
    const VeyPalette &p = t.palette;
    QPalette result;
    result.setColor(QPalette::Window, p.pageBackground);
    result.setColor(QPalette::WindowText, p.text);
    result.setColor(QPalette::Base, p.inputFill);
    result.setColor(QPalette::AlternateBase, p.surface);
    result.setColor(QPalette::Text, p.text);
    // Placeholder text takes the input hint colour, which is why the field rule leaves the text
    // colour to the palette.
    result.setColor(QPalette::PlaceholderText, t.input.hintStyle.color);
    result.setColor(QPalette::Button, p.surface);
    result.setColor(QPalette::ButtonText, p.text);
    result.setColor(QPalette::BrightText, p.error);
    result.setColor(QPalette::Highlight, p.primary);
    result.setColor(QPalette::HighlightedText, p.onPrimary);
    result.setColor(QPalette::Link, p.primary);
    result.setColor(QPalette::LinkVisited, p.primary);
    result.setColor(QPalette::ToolTipBase, p.noticeBackground);
    result.setColor(QPalette::ToolTipText, p.noticeText);
    result.setColor(QPalette::Light, p.surface);
    result.setColor(QPalette::Midlight, p.line);
    result.setColor(QPalette::Mid, p.line);
    result.setColor(QPalette::Dark, p.muted);
    result.setColor(QPalette::Shadow, p.shadow);
    // This runs after the per-role calls above; in the other order, those calls would overwrite
    // the disabled colours again.
    for (const auto r : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        result.setColor(QPalette::Disabled, r, p.muted);
    return result;
}

QString VeyThemeStyleSheet::build(const VeyThemeData &t, double textScale)
{
    QString qss;
    // Each rule becomes one line, selector { body }, appended in call order.
    const AddRule rule = [&qss](const QString &selector, const QString &body) {
        qss += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    // The groups run in this order and each appends its rules in its own order, so the sheet's
    // text is fixed for a given theme and scale.
    for (const auto rules : { surfaceRules, fieldRules, buttonRules, pageRules, barRules,
             scrollAndSliderRules, tabAndMenuRules })
        rules(rule, t, textScale);
    return qss;
}

} // namespace veyra
