/*
 * Turns a text style into a QFont and lists a text theme's fifteen styles. font starts from the
 * application's font, so any property the style does not set follows it.
 */
#include "theme/theme_data.h"

#include "theme/text_units.h"

#include <QGuiApplication>

namespace veyra {

QFont VeyTextStyle::font(double textScale) const
{
    QFont result = QGuiApplication::font();
    // The style's own family comes first, or else the application's; fallbacks follow without
    // repeats. For example, family "A" with fallbacks ["B", "A"] gives ["A", "B"].
    QStringList families { fontFamily.value_or(result.family()) };
    for (const QString &family : fontFamilyFallback) {
        if (!families.contains(family))
            families.append(family);
    }
    result.setFamilies(families);
    // Size and letter spacing both scale. A fontSize of 14 at scale 1.2 becomes 16.8 pixels before
    // conversion to points.
    result.setPointSizeF(pointsFromPixels(fontSize * textScale));
    result.setWeight(QFont::Weight(fontWeight));
    result.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * textScale);
    return result;
}

QList<VeyTextStyle *> VeyTextTheme::all()
{
    return { &displayLarge, &displayMedium, &displaySmall, &headlineLarge, &headlineMedium,
        &headlineSmall, &titleLarge, &titleMedium, &titleSmall, &bodyLarge, &bodyMedium, &bodySmall,
        &labelLarge, &labelMedium, &labelSmall };
}

QList<const VeyTextStyle *> VeyTextTheme::all() const
{
    QList<const VeyTextStyle *> result;
    // Reuses the non-const list, so both overloads give the same styles in the same order.
    for (VeyTextStyle *style : const_cast<VeyTextTheme *>(this)->all())
        result.append(style);
    return result;
}

} // namespace veyra
