/*
 * Tests the theme data and how it reaches drawn widgets. The checks cover fixed colours and
 * component sizes in both brightnesses, and the contrast of many ink and ground pairs drawn on
 * screens. They also cover font families and fallbacks, font size levels with their line heights
 * and scales, style sheet lengths, the section card's shadow, the slider handle and the cross-fade
 * between themes. The helpers build themes (themeOf), compute contrast from relative luminance
 * with a least ratio per use (contrast, leastFor), and sample colours out of grabbed pictures
 * (centreColor, markColor, discAndMark). ThemedWindow and paintedMarks show widgets in one theme
 * and optionally switch them to the other before sampling.
 */
#include "chat_appearance/chat_appearance.h"
#include "screens/admin/admin_look.h"
#include "screens/admin/admin_paged_list.h"
#include "screens/chat/bubbles/chat_colors.h"
#include "screens/chat/chat_announcement_strip.h"
#include "screens/chat/composer/mention_picker.h"
#include "screens/chat/composer/reply_bar.h"
#include "screens/chat/voice/voice_record_overlay.h"
#include "screens/contacts/contact_list_model.h"
#include "screens/embed/halvo_entry_cards.h"
#include "screens/group/group_roles.h"
#include "screens/main/conversation_delegate.h"
#include "screens/main/main_metrics.h"
#include "screens/main/sidebar_item.h"
#include "screens/message_center/message_center_screen.h"
#include "screens/page/page_states.h"
#include "screens/settings/settings_screen.h"
#include "support/await.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "theme/readable_color.h"
#include "theme/soft_shadow_effect.h"
#include "theme/text_units.h"
#include "theme/theme.h"
#include "theme/theme_cross_fade.h"
#include "theme/theme_style_sheet.h"
#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"
#include "widgets/password_visibility.h"
#include "widgets/search_field.h"
#include "widgets/spinner_button.h"
#include "widgets/tone_pill.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace veyra;

namespace {

using ColorOf = std::function<QColor(const VeyThemeData &)>;
using WidgetOf = std::function<QWidget *()>;
using SetLength = std::function<void(VeyThemeData &, int)>;
using Measure = std::function<int(const QWidget *)>;

// An empty family leaves the theme on the system faces, as fontFamilies checks. A line height of
// 1.5 is level 1's value.
VeyThemeData themeOf(Brightness brightness, const QString &family = {}, double lineHeight = 1.5)
{
    return brightness == Brightness::Dark ? VeyTheme::_buildDarkTheme(family, lineHeight)
                                          : VeyTheme::_buildLightTheme(family, lineHeight);
}

// The contrast ratio of two colours by their relative luminance; a translucent ink is first laid
// over its ground.
double contrast(QColor ink, const QColor &ground)
{
    // Converts an sRGB channel in 0 to 1 to linear light: values up to 0.04045 are divided by
    // 12.92, and higher values go through the 2.4 power curve.
    const auto channel
        = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto luminance = [&](const QColor &c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    // The ink's alpha blends it into the ground channel by channel, while the ground's own alpha
    // is ignored. For example, white at alpha 0.5 over black becomes 0.5 grey.
    const double a = ink.alphaF();
    ink = QColor::fromRgbF(float(ink.redF() * a + ground.redF() * (1 - a)),
        float(ink.greenF() * a + ground.greenF() * (1 - a)),
        float(ink.blueF() * a + ground.blueF() * (1 - a)));
    const double x = luminance(ink);
    const double y = luminance(ground);
    // The 0.05 added to each side keeps the ratio finite. Identical colours give 1, and black on
    // white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Text at least 4.5:1; 3:1 once it is large: 24 px or more, or 18.66 px (14 pt) or more and
// bold. Semibold is not bold.
constexpr double kText = 4.5;
// Large text may use the lower ratio of 3:1.
constexpr double kLargeText = 3.0;
// Icons and the outlines of controls.
constexpr double kGraphic = 3.0;

double leastFor(const VeyTextStyle &style)
{
    // The app bar title at 18 px and weight 600 is not large on either count, since 18 < 18.66 and
    // 600 < 700, so it is held to 4.5:1.
    return style.fontSize >= 24 || (style.fontSize >= 18.66 && style.fontWeight >= 700) ? kLargeText
                                                                                        : kText;
}

QColor centreColor(QWidget *widget)
{
    // Reads the centre pixel of the widget's own grab, where a button or field shows its fill away
    // from borders and text.
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The colour of a mark drawn in one colour: its most opaque pixel's.
QColor markColor(const QImage &mark)
{
    // After the conversion, pixelColor reads each pixel's own alpha directly.
    const QImage argb = mark.convertToFormat(QImage::Format_ARGB32);
    QColor most(Qt::transparent);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            // The comparison is strict, so among equally opaque pixels the first in scan order
            // wins. A picture with no visible pixel stays Qt::transparent, which becomes opaque
            // black below.
            if (pixel.alpha() > most.alpha())
                most = pixel;
        }
    }
    // The mark is taken as fully opaque, since it is drawn in one colour and only its edges fade.
    most.setAlpha(255);
    return most;
}

// A round icon as it shows on its ground at the side it is drawn at: its disc, sampled near the
// top, and its mark as the eye takes it in. Each pixel of the mark (one that stands apart from the
// disc at all) is seen as the core of the stroke it lies on, the pixel around it that stands out
// most; the mark is the typical core, the median. A glyph drawn in full shows its ink there; thin
// strokes of a picture scaled down, all edge and no core, show a blend of ink and disc.
std::pair<QColor, QColor> discAndMark(const QIcon &icon, const QColor &ground, int side)
{
    // The icon is drawn at device pixel ratio 1 over a picture filled with the ground, so the
    // pixels measured are the ones a sheet row of this side shows.
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(ground);
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, icon.pixmap(QSize(side, side), 1.0));
    }
    // Samples one eighth of the way down the centre column, inside the disc and above the middle
    // where a mark is drawn. A side of 40 samples (20, 5).
    const QColor disc = picture.pixelColor(side / 2, side / 8);
    QList<std::pair<double, QColor>> cores;
    // The loops stop one pixel short of each edge, so every 3 × 3 neighbourhood stays inside the
    // picture.
    for (int y = 1; y < side - 1; ++y) {
        for (int x = 1; x < side - 1; ++x) {
            // Pixels beyond 0.4 of the side from the centre lie on the disc's rim or outside it
            // and are skipped. Pixels within 1.2:1 of the disc are disc, not mark.
            if (std::hypot(x - side / 2, y - side / 2) > side * 0.4
                || contrast(picture.pixelColor(x, y), disc) < 1.2)
                continue;
            // core starts as the disc at ratio 0, so any neighbour, the pixel itself included,
            // replaces it.
            std::pair<double, QColor> core { 0.0, disc };
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QColor pixel = picture.pixelColor(x + dx, y + dy);
                    // std::max keeps its first argument when the two compare equal, so a later
                    // neighbour replaces the core only if it stands out strictly more.
                    core = std::max(core, std::pair { contrast(pixel, disc), pixel },
                        [](const auto &a, const auto &b) { return a.first < b.first; });
                }
            }
            cores.append(core);
        }
    }
    // With no pixel of mark the mark equals the disc, a ratio of 1 that fails any least ratio.
    if (cores.isEmpty())
        return { disc, disc };
    // The cores are sorted by their ratio, and the middle one is taken. With an even count that is
    // the upper of the two middle entries.
    std::sort(
        cores.begin(), cores.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return { disc, cores.at(cores.size() / 2).second };
}

// A window in a theme with widgets placed into it as pages place their parts, built apart and
// then added. Switched, it is shown in the other theme first and changes to this one as a user
// switches: a picture drawn once and never again keeps the colours of the theme it was drawn in.
class ThemedWindow
{
public:
    // m_theme is the theme the window ends in. The widgets that are added later are laid out by
    // the layout set here and owned by m_root.
    ThemedWindow(Brightness brightness, bool switched)
        : m_theme(themeOf(brightness))
        , m_switched(switched)
    {
        new QVBoxLayout(&m_root);
        const Brightness other
            = brightness == Brightness::Dark ? Brightness::Light : Brightness::Dark;
        // A switched window starts in the other brightness, so its widgets must repaint when show
        // applies m_theme.
        VeyTheme::apply(&m_root, switched ? themeOf(other) : m_theme, 1.0);
    }

    // Returns the widget typed as passed, so a caller can keep using it after adding it.
    template<typename Widget> Widget *add(Widget *widget)
    {
        m_root.layout()->addWidget(widget);
        return widget;
    }

    // The window is shown at a fixed 360 × 480. The switch happens only after exposure, once the
    // widgets have drawn in the first theme.
    bool show()
    {
        m_root.resize(360, 480);
        m_root.show();
        const bool exposed = QTest::qWaitForWindowExposed(&m_root);
        if (m_switched)
            VeyTheme::apply(&m_root, m_theme, 1.0);
        // The exposure result lets callers stop early when the window never showed.
        return exposed;
    }

    const VeyThemeData &theme() const { return m_theme; }

    // What the window shows at a point of one of its widgets.
    QColor shownAt(const QWidget *widget, QPoint point)
    {
        // The whole window is grabbed, so the colour includes whatever the widget's parents paint
        // behind it. The point is mapped from widget to window coordinates.
        return m_root.grab().toImage().pixelColor(widget->mapTo(&m_root, point));
    }

private:
    // A value member, so every widget added to it is destroyed with the window.
    QWidget m_root;
    VeyThemeData m_theme;
    bool m_switched;
};

using AddPair = std::function<void(const QString &, const QColor &, const QColor &, double)>;

// Marks that are pictures of their own, measured as they are drawn in a window of the theme.
void paintedMarks(Brightness brightness, bool switched, const AddPair &pair)
{
    // A window that failed to show reports a grey on grey pair at the text ratio. That pair has a
    // ratio of 1 and fails, so a failed show still appears as a failing row.
    const auto notShown = [&pair] {
        pair(QStringLiteral("a window that did not show"), Qt::gray, Qt::gray, kText);
    };
    {
        ThemedWindow window(brightness, switched);
        // The cards are built with a default ScreenContext.
        auto *cards = window.add(new HalvoEntryCards(ScreenContext()));
        if (!window.show())
            return notShown();
        auto *card = cards->findChild<QWidget *>(QStringLiteral("halvoCard"));
        const QList<QLabel *> labels = card->findChildren<QLabel *>();
        // The chevron is the first label of the card that holds a pixmap. If no label holds one,
        // no pair is added.
        const auto chevron = std::find_if(labels.begin(), labels.end(),
            [](const QLabel *label) { return !label->pixmap().isNull(); });
        if (chevron != labels.end()) {
            // The ground is what the window shows at the chevron label's top-left corner.
            pair(QStringLiteral("partner card's chevron"),
                markColor((*chevron)->pixmap().toImage()), window.shownAt(*chevron, QPoint()),
                kGraphic);
        }
    }
    {
        // The sign-in card is paper, white in both themes.
        ThemedWindow window(brightness, switched);
        auto *card = new QFrame;
        VeyTheme::setRole(card, VeyRole::PaperCard);
        auto *field = new QLineEdit;
        field->setEchoMode(QLineEdit::Password);
        // The eye is taken from its action's icon, which is drawn at 48 pixels below.
        auto *eye = new PasswordVisibility(field);
        (new QVBoxLayout(card))->addWidget(field);
        window.add(card);
        if (!window.show())
            return notShown();
        // The ground is the password field's centre, which lies on the paper card.
        pair(QStringLiteral("password eye on paper"),
            markColor(eye->action()->icon().pixmap(48).toImage()), centreColor(field), kGraphic);
    }
    {
        ThemedWindow window(brightness, switched);
        auto *states = window.add(new PageStates);
        // The retry callback does nothing, because only the look of the failed state is measured.
        states->addFailed(adminLoadFailed(), [] {});
        states->showFailed(QStringLiteral("网络错误"));
        if (!window.show())
            return notShown();
        // The page ground is sampled two pixels in from the states widget's corner.
        const QColor page = window.shownAt(states, QPoint(2, 2));
        auto *mark = states->findChild<QLabel *>(QStringLiteral("adminErrorIcon"));
        // A view without its mark shows nothing that stands out.
        pair(QStringLiteral("console error view's warning icon"),
            mark ? markColor(mark->pixmap().toImage()) : page, page, kGraphic);
    }
    {
        ThemedWindow window(brightness, switched);
        auto *place = window.add(new QWidget);
        if (!window.show())
            return notShown();
        // The list holds one member. Row 0 is the everyone entry with the loudspeaker and row 1 is
        // the member's letter, as the pairs below read them.
        const QList<SheetRow> rows
            = MentionPicker::sheetRows({ Json { { "nickname", "wang" } } }, true, place);
        const QColor sheet = window.theme().dialog.background;
        // At the side a sheet row draws its icon.
        const int side = int(std::lround(window.theme().overlay.sheetIconSize));
        const auto [everyoneDisc, loudspeaker] = discAndMark(rows.at(0).icon, sheet, side);
        pair(QStringLiteral("mention sheet's everyone icon"), loudspeaker, everyoneDisc, kGraphic);
        const auto [letterDisc, letter] = discAndMark(rows.at(1).icon, sheet, side);
        // The letter is text, so it is held to the text ratio and not the graphic one.
        pair(QStringLiteral("mention sheet's member letter"), letter, letterDisc, kText);
    }
    {
        ThemedWindow window(brightness, switched);
        auto *area = window.add(new QScrollArea);
        area->setFrameShape(QFrame::NoFrame);
        auto *tall = new QWidget;
        // Content 4000 pixels tall makes the vertical scroll bar show, with its thumb at the top.
        tall->setMinimumHeight(4000);
        area->setWidget(tall);
        if (!window.show())
            return notShown();
        const QScrollBar *bar = area->verticalScrollBar();
        // The thumb is sampled 8 pixels from the bar's top and compared with the track 4 pixels
        // above the bar's bottom.
        pair(QStringLiteral("scroll thumb"), window.shownAt(bar, QPoint(bar->width() / 2, 8)),
            window.shownAt(bar, QPoint(bar->width() / 2, bar->height() - 4)), kGraphic);
    }
}

} // namespace

// Registers the std::function aliases as meta types so they can serve as QTest data columns.
Q_DECLARE_METATYPE(ColorOf)
Q_DECLARE_METATYPE(WidgetOf)
Q_DECLARE_METATYPE(SetLength)
Q_DECLARE_METATYPE(Measure)

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }

    void coloursScreensRead_data()
    {
        QTest::addColumn<ColorOf>("colorOf");
        QTest::addColumn<QRgb>("light");
        QTest::addColumn<QRgb>("dark");
        // Each row carries a getter for one colour of a theme and its expected ARGB value in the
        // light and in the dark theme.
        const auto row = [](const char *name, ColorOf of, QRgb light, QRgb dark) {
            QTest::newRow(name) << of << light << dark;
        };
        using T = const VeyThemeData &;
        // QRgb values are written as 0xAARRGGBB.
        row(
            "page background", [](T t) { return t.palette.pageBackground; }, 0xFFF7F4EF,
            0xFF1E1E28);
        row(
            "scaffold", [](T t) { return t.scaffoldBackground; }, 0xFFF7F4EF, 0xFF1E1E28);
        row(
            "surface", [](T t) { return t.palette.surface; }, 0xFFFDFCF9, 0xFF292936);
        row(
            "text", [](T t) { return t.palette.text; }, 0xFF3D3229, 0xFFE8E0D5);
        row(
            "secondary text", [](T t) { return t.palette.secondaryText; }, 0xFF756A5E, 0xFFA29A8C);
        row(
            "muted", [](T t) { return t.palette.muted; }, 0xFF766A5B, 0xFFA29A8F);
        row(
            "line", [](T t) { return t.palette.line; }, 0xFFE6E1D8, 0xFF3A3A4A);
        row(
            "input fill", [](T t) { return t.palette.inputFill; }, 0xFFF0EDE6, 0xFF323242);
        row(
            "primary", [](T t) { return t.palette.primary; }, 0xFF567265, 0xFF8FAD9E);
        row(
            "on primary", [](T t) { return t.palette.onPrimary; }, 0xFFFDFCF9, 0xFF1E1E28);
        row(
            "secondary accent", [](T t) { return t.palette.secondaryAccent; }, 0xFF8F6239,
            0xFFD4A87C);
        row(
            "error", [](T t) { return t.palette.error; }, 0xFFBB4336, 0xFFE0807A);
        row(
            "notice background", [](T t) { return t.palette.noticeBackground; }, 0xFF3D3229,
            0xFF292936);
        row(
            "notice text", [](T t) { return t.palette.noticeText; }, 0xFFFDFCF9, 0xFFE8E0D5);
        row(
            "shadow", [](T t) { return t.palette.shadow; }, 0x0A5A4E3C, 0x0A5A4E3C);
        row(
            "app bar, slightly translucent", [](T t) { return t.appBar.background; }, 0xF0F7F4EF,
            0xF01E1E28);
        row(
            "app bar icons", [](T t) { return t.appBar.iconColor; }, 0xFF756A5E, 0xFFA29A8C);
        row(
            "app bar title", [](T t) { return t.appBar.titleStyle.color; }, 0xFF3D3229, 0xFFE8E0D5);
        row(
            "card", [](T t) { return t.card.color; }, 0xFFFDFCF9, 0xFF292936);
        row(
            "card border", [](T t) { return t.card.borderColor; }, 0xFFE6E1D8, 0xFF3A3A4A);
        row(
            "field fill", [](T t) { return t.input.fillColor; }, 0xFFF0EDE6, 0xFF323242);
        row(
            "field focus", [](T t) { return t.input.focusedBorderColor; }, 0xFF567265, 0xFF8FAD9E);
        row(
            "field label", [](T t) { return t.input.labelStyle.color; }, 0xFF756A5E, 0xFFA29A8C);
        row(
            "field hint", [](T t) { return t.input.hintStyle.color; }, 0xFF766A5B, 0xFFA29A8F);
        row(
            "field prefix icon", [](T t) { return t.input.prefixIconColor; }, 0xFF766A5B,
            0xFFA29A8F);
        row(
            "raised button", [](T t) { return t.primaryButton.background; }, 0xFF567265,
            0xFF8FAD9E);
        row(
            "raised button label", [](T t) { return t.primaryButton.foreground; }, 0xFFFDFCF9,
            0xFF1E1E28);
        row(
            "text button", [](T t) { return t.textButton.foreground; }, 0xFF567265, 0xFF8FAD9E);
        row(
            "outlined button", [](T t) { return t.outlinedButton.foreground; }, 0xFF3D3229,
            0xFFE8E0D5);
        row(
            "check box selected", [](T t) { return t.checkBox.fillSelected; }, 0xFF567265,
            0xFF8FAD9E);
        row(
            "check box unselected", [](T t) { return t.checkBox.fillUnselected; }, 0x00000000,
            0x00000000);
        row(
            "check box outline", [](T t) { return t.checkBox.outlineColor; }, 0xFF766A5B,
            0xFFA29A8F);
        row(
            "check mark", [](T t) { return t.checkBox.checkColor; }, 0xFFFDFCF9, 0xFF1E1E28);
        row(
            "navigation selected", [](T t) { return t.navigationBar.selectedColor; }, 0xFF567265,
            0xFF8FAD9E);
        row(
            "navigation unselected", [](T t) { return t.navigationBar.unselectedColor; },
            0xFF766A5B, 0xFFA29A8F);
        row(
            "navigation bar", [](T t) { return t.navigationBar.background; }, 0xFFFDFCF9,
            0xFF292936);
        row(
            "divider", [](T t) { return t.divider.color; }, 0xFFE6E1D8, 0xFF3A3A4A);
        row(
            "notice", [](T t) { return t.notice.background; }, 0xFF3D3229, 0xFF292936);
        row(
            "dialog", [](T t) { return t.dialog.background; }, 0xFFFDFCF9, 0xFF292936);
        row(
            "scheme secondary", [](T t) { return t.colorScheme.secondary; }, 0xFF8F6239,
            0xFFD4A87C);
        row(
            "scheme on secondary", [](T t) { return t.colorScheme.onSecondary; }, 0xFF000000,
            0xFF000000);
        row(
            "scheme on error", [](T t) { return t.colorScheme.onError; }, 0xFFFFFFFF, 0xFF000000);
        row(
            "scheme on surface", [](T t) { return t.colorScheme.onSurface; }, 0xFF3D3229,
            0xFFE8E0D5);
    }

    // Each colour is read from three themes built from scratch.
    void coloursScreensRead()
    {
        QFETCH(ColorOf, colorOf);
        QFETCH(QRgb, light);
        QFETCH(QRgb, dark);
        QCOMPARE(colorOf(themeOf(Brightness::Light)).rgba(), light);
        QCOMPARE(colorOf(themeOf(Brightness::Dark)).rgba(), dark);
        // The third check uses another family and line height, neither of which may change any
        // colour.
        QCOMPARE(colorOf(themeOf(Brightness::Dark, "LXGWWenKai", 1.7)).rgba(), dark);
    }

    // Every text role on every ground it is drawn on, in both themes: a colour that falls below
    // the ratio its use needs fails here, whoever changes it.
    void everyInkReadsOnItsGround_data()
    {
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<double>("least");
        // Every pair below is added once for each brightness, with the theme's name at the front
        // of the row name.
        for (const Brightness b : { Brightness::Light, Brightness::Dark }) {
            const VeyThemeData t = themeOf(b);
            const VeyPalette &p = t.palette;
            const char *theme = b == Brightness::Dark ? "dark" : "light";
            // Rows are named "theme: use", so a failure names both the theme and the place the
            // colour is drawn.
            const auto pair = [theme](const QString &use, const QColor &ink, const QColor &ground,
                                  double least) {
                QTest::addRow("%s: %s", theme, qPrintable(use)) << ink << ground << least;
            };
            QColor appBar = t.appBar.background;
            // The translucent app bar is laid over the page background by the same blend that
            // contrast uses. The ground must be opaque, since contrast ignores a ground's alpha.
            appBar = QColor::fromRgbF(float(appBar.redF() * appBar.alphaF()
                                          + p.pageBackground.redF() * (1 - appBar.alphaF())),
                float(appBar.greenF() * appBar.alphaF()
                    + p.pageBackground.greenF() * (1 - appBar.alphaF())),
                float(appBar.blueF() * appBar.alphaF()
                    + p.pageBackground.blueF() * (1 - appBar.alphaF())));
            // These six grounds are where the theme's text can lie: page, cards and panels,
            // fields, the app bar, dialogs and a hovered sheet row.
            const QList<std::pair<const char *, QColor>> grounds {
                { "page", p.pageBackground },
                { "surface", p.surface },
                { "input fill", p.inputFill },
                { "app bar", appBar },
                { "dialog", t.dialog.background },
                { "hovered sheet row", t.overlay.sheetRowHover },
            };
            const QList<std::pair<const char *, QColor>> inks {
                { "text", p.text },
                { "secondary text", p.secondaryText },
                { "muted text", p.muted },
                { "link", p.primary },
                { "text button", t.textButton.foreground },
                { "error", p.error },
                { "accent", p.secondaryAccent },
                { "amber (recalled, the console's warnings)", AdminLook::amber(p) },
                { "console muted", AdminLook::muted(p) },
                { "field label", t.input.labelStyle.color },
                { "field hint", t.input.hintStyle.color },
            };
            // With 11 inks on 6 grounds this adds 66 rows per theme, all held to the text ratio.
            for (const auto &[inkName, ink] : inks) {
                for (const auto &[groundName, ground] : grounds)
                    pair(QStringLiteral("%1 on %2").arg(inkName, groundName), ink, ground, kText);
            }
            // Paper is white in both themes and keeps the light theme's text.
            const VeyPalette &light = VeyTheme::lightPalette();
            // The light palette is used in both brightnesses, because paper does not change with
            // the theme.
            for (const auto &[inkName, ink] : QList<std::pair<const char *, QColor>> {
                     { "text", light.text }, { "secondary text", light.secondaryText },
                     { "muted text", light.muted }, { "link", light.primary },
                     { "error", light.error }, { "accent", light.secondaryAccent } })
                pair(QStringLiteral("%1 on paper").arg(inkName), ink, VeyTheme::paper(), kText);

            // leastFor lowers the bar to 3:1 only for styles that are large by size and weight.
            pair("app bar title", t.appBar.titleStyle.color, appBar, leastFor(t.appBar.titleStyle));
            pair("app bar icons", t.appBar.iconColor, appBar, kGraphic);
            pair("raised button label", t.primaryButton.foreground, t.primaryButton.background,
                leastFor(t.primaryButton.labelStyle));
            pair("floating button", t.floatingButton.foreground, t.floatingButton.background,
                kGraphic);
            pair("danger button", t.colorScheme.onError, t.colorScheme.error, kText);
            pair("notice", t.notice.contentStyle.color, t.notice.background, kText);
            pair("badge digits", t.badge.foreground, t.badge.background, kText);
            for (const auto &[name, style] : QList<std::pair<const char *, VeyTextStyle>> {
                     { "navigation selected", t.navigationBar.selectedLabelStyle },
                     { "navigation unselected", t.navigationBar.unselectedLabelStyle } })
                pair(name, style.color, t.navigationBar.background, leastFor(style));
            for (const auto &[groundName, ground] : grounds) {
                pair(QStringLiteral("check box outline on %1").arg(groundName),
                    t.checkBox.outlineColor, ground, kGraphic);
                pair(QStringLiteral("field icon on %1").arg(groundName), t.input.prefixIconColor,
                    ground, kGraphic);
            }
            pair("focused field border", t.input.focusedBorderColor, t.input.fillColor, kGraphic);
            for (const auto &[groundName, ground] : grounds)
                pair(QStringLiteral("gold star on %1").arg(groundName), p.star, ground, kGraphic);
            // The console's badge colours are constants that do not depend on the theme, so the
            // same pair appears under both themes.
            pair("console group badge", QColor::fromRgba(AdminLook::kGroupBadgeIcon),
                QColor::fromRgba(AdminLook::kGroupBadgeFill), kGraphic);
            pair("console private badge", QColor::fromRgba(AdminLook::kPrivateBadgeIcon),
                QColor::fromRgba(AdminLook::kPrivateBadgeFill), kGraphic);
            pair("check mark", t.checkBox.checkColor, t.checkBox.fillSelected, kGraphic);
            for (const auto &[groundName, ground] : grounds) {
                // The online green is held to the text ratio, not the graphic one.
                pair(QStringLiteral("online green on %1").arg(groundName), t.overlay.success,
                    ground, kText);
                // The switch track is checked at both ends of its range, 0 for off and 1 for on.
                pair(QStringLiteral("switch off on %1").arg(groundName),
                    RowPainting::switchTrack(0, p), ground, kGraphic);
                pair(QStringLiteral("switch on on %1").arg(groundName),
                    RowPainting::switchTrack(1, p), ground, kGraphic);
                pair(QStringLiteral("scroll thumb on %1").arg(groundName), t.scrollBar.thumb,
                    ground, kGraphic);
            }

            // Letters and icons on the faint tint of their own hue: avatars in the accent, group
            // members in the colour of their role, over every ground a list lies on.
            const KitLook look { std::make_shared<const VeyThemeData>(t) };
            for (const auto &[tintName, tint] :
                QList<std::pair<const char *, QColor>> { { "avatar letter", p.primary },
                    { "owner's badge letter", GroupRoles::roleColor(QStringLiteral("owner"), p) },
                    { "admin's badge letter", GroupRoles::roleColor(QStringLiteral("admin"), p) },
                    { "member's badge letter",
                        GroupRoles::roleColor(QStringLiteral("member"), p) } }) {
                const RowPainting::LetterDisc disc = RowPainting::tintedDisc(tint, look);
                for (const auto &[groundName, ground] : grounds) {
                    // The tinted disc is laid over each ground first, because the letter is drawn
                    // on the tint as it shows over the list.
                    pair(QStringLiteral("%1 on its tint over %2").arg(tintName, groundName),
                        disc.letter, laidOver(disc.disc, ground), kText);
                }
            }
            // Tags, chips and the message center's banner: text on a faint tint of its own
            // colour. The tags: "待处理" and "未回复" alert, "已处理" and "活跃" done.
            const auto onOwnTint = [&](const char *use, const KitLook::Tinted &colors) {
                for (const auto &[groundName, ground] : grounds) {
                    pair(QStringLiteral("%1 on its tint over %2").arg(use, groundName), colors.ink,
                        laidOver(colors.tint, ground), kText);
                }
            };
            // Every tone of the pill is checked against every ground.
            for (const auto &[tone, name] :
                QList<std::pair<PillTone, const char *>> { { PillTone::Alert, "alert tag" },
                    { PillTone::Calm, "done tag" }, { PillTone::Highlight, "highlighted tag" },
                    { PillTone::Neutral, "neutral tag" } })
                onOwnTint(name, tonePillColors(tone, look));
            onOwnTint("contact's group chip", ContactRowDelegate::chipColors(true, look));
            onOwnTint("contact's tag chip", ContactRowDelegate::chipColors(false, look));
            onOwnTint("pending requests banner", MessageCenterScreen::pendingBannerColors(look));
            // The raised button ("登录", "修改密码") brightens from left to right; a long label
            // reaches both ends.
            const SpinnerButton::GradientLook gradient = SpinnerButton::gradientLook(t);
            pair("gradient button's label at its start", gradient.label, gradient.start, kText);
            pair("gradient button's label at its end", gradient.label, gradient.end, kText);
            // The background sheet's colour squares, the dark "夜墨" among them.
            for (const ChatBackdropPreset &preset : chatBackdropPresets()) {
                // The swatch colour is always taken in its light brightness, so both themes check
                // the outline against the same square.
                const QColor square
                    = ChatBackdrop { preset.value, std::nullopt }.colorFor(Brightness::Light);
                pair(QStringLiteral("outline of the %1 swatch").arg(preset.value),
                    SettingsScreen::swatchOutline(square, p), square, kGraphic);
            }
            pair("selected sidebar entry", SidebarItem::labelColor(p, true),
                SidebarItem::selectedGround(p), kText);
            for (const QString &role : { QStringLiteral("owner"), QStringLiteral("admin") }) {
                for (const auto &[groundName, ground] : grounds) {
                    pair(QStringLiteral("role %1 on %2").arg(role, groundName),
                        GroupRoles::roleColor(role, p), ground, kText);
                }
            }

            // The chat's own colours, on its panels and on every preset backdrop.
            for (const ChatBackdropPreset &preset : chatBackdropPresets()) {
                const ChatBackdrop backdrop { preset.value, std::nullopt };
                // Each backdrop resolves to its own set of chat colours for this brightness.
                const ChatSurfaceColors &c = ChatSurfaceColors::resolve(b, backdrop);
                const QString where = QStringLiteral("chat on %1").arg(preset.value);
                const QList<std::pair<const char *, QColor>> chatGrounds {
                    { "backdrop", backdrop.colorFor(b) },
                    { "app bar", c.appBar },
                    { "panel", c.panel },
                    { "field", c.field },
                    { "other's bubble", c.bubbleOther },
                };
                // The thumb colour is derived from the muted text on the backdrop and must show
                // against that backdrop.
                pair(where + QStringLiteral(", scroll thumb on backdrop"),
                    VeyTheme::scrollThumb(c.textMuted, { backdrop.colorFor(b) }),
                    backdrop.colorFor(b), kGraphic);
                // Both the text and the muted text must read on each of the chat's grounds.
                for (const auto &[groundName, ground] : chatGrounds) {
                    pair(QStringLiteral("%1, text on %2").arg(where, groundName), c.text, ground,
                        kText);
                    pair(QStringLiteral("%1, muted on %2").arg(where, groundName), c.textMuted,
                        ground, kText);
                }
                pair(where + QStringLiteral(", text on own bubble"), c.textOnMine, c.bubbleMine,
                    kText);
                pair(where + QStringLiteral(", reply bar's title"), ReplyBar::titleColor(c.panel),
                    c.panel, kText);
                // The chats tab's rows lie on the panel colour; a muted chat's dot has no count.
                pair(where + QStringLiteral(", muted chat's unread dot"),
                    ConversationDelegate::unreadMarkColor(true, c.panel), c.panel, kGraphic);
                // Own bubbles' secondary lines: a card's description, a file's "点击打开 / 保存"
                // and a voice message's length, at the opacities they are drawn with.
                for (const int alpha : { 150, 180, 200 }) {
                    // faintInk gives the bubble's text at each alpha blended into the bubble, so
                    // all three opacities must still reach the text ratio.
                    pair(where + QStringLiteral(", faint line at %1 on own bubble").arg(alpha),
                        faintInk(c.textOnMine, alpha, c.bubbleMine), c.bubbleMine, kText);
                }
                // On either side's bubble: links and mentions, a notify card's pill with its
                // label, and a reply's quote (inside one's own bubble, above another's).
                for (const bool mine : { true, false }) {
                    const QString side
                        = mine ? QStringLiteral("own side") : QStringLiteral("other's side");
                    // A reference to one of the resolved colours, which lives as long as c.
                    const QColor &bubble = mine ? c.bubbleMine : c.bubbleOther;
                    const auto row = [&](const char *use, const QColor &ink, const QColor &ground,
                                         double least) {
                        pair(
                            QStringLiteral("%1, %2: %3").arg(where, side, use), ink, ground, least);
                    };
                    row("link", linkInk(bubble), bubble, kText);
                    row("mention", mentionInk(bubble), bubble, kText);
                    const ActionPillColors pill = actionPillColors(c, mine);
                    row("card's pill", pill.ground, bubble, kGraphic);
                    row("card's pill label", pill.label, pill.ground, kText);
                    row("contact card's \"个人名片\"", cardSecondaryInk(c, mine), bubble, kText);
                    const RowPainting::LetterDisc cardAvatar
                        = letterOnBubble(RowPainting::tintedDisc(p.primary, look), bubble);
                    row("contact card's letter", cardAvatar.letter, cardAvatar.disc, kText);
                    const ReplyQuoteColors quote = replyQuoteColors(c, mine);
                    row("quote's name", quote.name, quote.ground, kText);
                    row("quote's preview", quote.preview, quote.ground, kText);
                    row("quote's edge", quote.bar, quote.ground, kGraphic);
                }
            }
            const MainMetrics &main = MainMetrics::standard();
            // The device-sync row has a fixed colour for each brightness, so the dot is checked on
            // the one this theme uses.
            const QColor deviceSyncRow = QColor::fromRgb(
                b == Brightness::Dark ? main.deviceSyncRowDark : main.deviceSyncRow);
            pair("muted chat's unread dot on a device-sync row",
                ConversationDelegate::unreadMarkColor(true, deviceSyncRow), deviceSyncRow,
                kGraphic);
            // Each theme gets the painted marks twice, once with the window started in it and once
            // switched into it from the other theme.
            for (const auto &[when, switched] : QList<std::pair<const char *, bool>> {
                     { "started", false }, { "switched", true } }) {
                paintedMarks(b, switched,
                    [&](const QString &use, const QColor &ink, const QColor &ground, double least) {
                        pair(QStringLiteral("painted, %1: %2").arg(when, use), ink, ground, least);
                    });
            }
        }
        // These rows do not depend on the theme, so they are added once after the loop.
        QTest::addRow("card's action pill") << QColor(Qt::white) << actionPillGround() << kText;
        QTest::addRow("announcement heading")
            << ChatAnnouncementStrip::amber() << ChatAnnouncementStrip::ground() << kText;
        // The recording overlay's label and icon on its dark box, which lets the chat through.
        for (const auto &[action, name] : QList<std::pair<VoiceSlideAction, const char *>> {
                 { VoiceSlideAction::none, "send" }, { VoiceSlideAction::cancelUp, "cancel" },
                 { VoiceSlideAction::toText, "to text" } }) {
            const VoiceRecordOverlay::ModeLook mode = VoiceRecordOverlay::lookOf(action);
            // The overlay lets the chat show through, so it is checked over white and over black.
            for (const QColor &chat : { QColor(Qt::white), QColor(Qt::black) }) {
                QTest::addRow("recording overlay, %s over %s", name, qPrintable(chat.name()))
                    << mode.color << laidOver(mode.background, chat) << kText;
            }
        }
    }

    void everyInkReadsOnItsGround()
    {
        QFETCH(QColor, ink);
        QFETCH(QColor, ground);
        QFETCH(double, least);
        // The threshold is inclusive, so a ratio exactly at the least passes.
        const double ratio = contrast(ink, ground);
        if (ratio < least) {
            // The message gives both colours as #AARRGGBB and the ratio to two decimals.
            QFAIL(qPrintable(QStringLiteral("%1 on %2: %3:1, below %4:1")
                                 .arg(ink.name(QColor::HexArgb), ground.name(QColor::HexArgb))
                                 .arg(ratio, 0, 'f', 2)
                                 .arg(least)));
        }
    }

    // A search field's hint keeps the theme's hint colour after a switch: a text colour in the
    // field's own style sheet would make the hint a faded copy of the text.
    void searchFieldHintReads()
    {
        for (const Brightness brightness : { Brightness::Light, Brightness::Dark }) {
            const VeyThemeData theme = themeOf(brightness);
            QWidget root;
            auto *layout = new QVBoxLayout(&root);
            auto *field = new SearchField(QStringLiteral("搜索消息…"));
            layout->addWidget(field);
            // The field is first shown in the other brightness, so the check below reads the hint
            // after a switch.
            VeyTheme::apply(&root,
                themeOf(brightness == Brightness::Dark ? Brightness::Light : Brightness::Dark),
                1.0);
            root.show();
            QVERIFY(QTest::qWaitForWindowExposed(&root));
            VeyTheme::apply(&root, theme, 1.0);
            // Polishing applies the style sheet before the palette is read.
            field->editor()->ensurePolished();
            const QColor hint = field->editor()->palette().color(QPalette::PlaceholderText);
            QCOMPARE(hint, theme.input.hintStyle.color);
            // The hint must also read on the field's fill.
            QVERIFY(contrast(hint, theme.input.fillColor) >= kText);
        }
    }

    // Paper is white in both themes: in the dark theme a check box on it keeps the light theme's
    // outline, which stands out from the paper.
    void paperKeepsTheLightOutline()
    {
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *card = new QFrame;
        VeyTheme::setRole(card, VeyRole::PaperCard);
        auto *box = new QCheckBox(card);
        layout->addWidget(card);
        // The dark theme is applied, yet the check box sits on paper.
        VeyTheme::apply(&root, themeOf(Brightness::Dark), 1.0);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QImage off = box->grab().toImage();
        // x = 0 on the middle row is the left edge of the indicator's outline.
        const QColor outline = off.pixelColor(0, off.height() / 2);
        // The outline is the light palette's muted colour, even under the dark theme.
        QCOMPARE(outline, VeyTheme::lightPalette().muted);
        QVERIFY(contrast(outline, VeyTheme::paper()) >= kGraphic);
    }

    void componentSizesAreTheSameInBothThemes()
    {
        for (const Brightness b : { Brightness::Light, Brightness::Dark }) {
            // A non-default family is chosen, so none of these sizes may depend on the font.
            const VeyThemeData t = themeOf(b, "LXGWWenKai");
            QCOMPARE(t.brightness, b);
            QCOMPARE(t.appBar.titleStyle.fontSize, 18.0);
            QCOMPARE(t.appBar.titleStyle.fontWeight, 600);
            QCOMPARE(t.appBar.elevation, 0.0);
            QCOMPARE(t.appBar.scrolledUnderElevation, 0.0);
            QVERIFY(!t.appBar.centerTitle);
            QCOMPARE(t.card.radius, 16.0);
            QCOMPARE(t.card.borderWidth, 0.5);
            QCOMPARE(t.input.contentPadding, QMargins(16, 14, 16, 14));
            QCOMPARE(t.input.radius, 12.0);
            QCOMPARE(t.input.focusedBorderWidth, 1.2);
            QCOMPARE(t.input.labelStyle.fontSize, 14.0);
            QCOMPARE(t.input.hintStyle.fontSize, 14.0);
            QCOMPARE(t.primaryButton.minimumHeight, 50.0);
            QCOMPARE(t.primaryButton.verticalPadding, 14.0);
            QCOMPARE(t.primaryButton.radius, 12.0);
            QCOMPARE(t.primaryButton.labelStyle.fontSize, 16.0);
            QCOMPARE(t.primaryButton.labelStyle.fontWeight, 600);
            QCOMPARE(t.outlinedButton.radius, 12.0);
            QCOMPARE(t.outlinedButton.borderWidth, 0.5);
            QCOMPARE(t.checkBox.radius, 4.0);
            QCOMPARE(t.checkBox.outlineWidth, 1.0);
            QCOMPARE(t.navigationBar.selectedLabelStyle.fontSize, 11.0);
            QCOMPARE(t.navigationBar.selectedLabelStyle.fontWeight, 600);
            QCOMPARE(t.navigationBar.unselectedLabelStyle.fontSize, 11.0);
            QCOMPARE(t.divider.thickness, 0.5);
            QCOMPARE(t.divider.space, 0.0);
            QCOMPARE(t.notice.radius, 12.0);
            QCOMPARE(t.notice.contentStyle.fontSize, 14.0);
            QCOMPARE(t.dialog.radius, 20.0);
        }
    }

    void fontFamilies_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<std::optional<QString>>("expectedFamily");
        QTest::addColumn<QStringList>("expectedFallback");
        // With no family chosen, the theme names no family of its own and falls back to a list of
        // system faces.
        QTest::newRow("system default")
            << QString() << std::optional<QString>()
            << QStringList { "Microsoft YaHei UI", "Microsoft YaHei", "Noto Sans SC" };
        // A chosen family falls back first to itself and then to the serif family.
        QTest::newRow("wen kai") << "LXGWWenKai" << std::optional<QString>("LXGWWenKai")
                                 << QStringList { "LXGWWenKai", "NotoSerifSC" };
        // The serif family follows the same pattern, so here it appears twice.
        QTest::newRow("serif") << "NotoSerifSC" << std::optional<QString>("NotoSerifSC")
                               << QStringList { "NotoSerifSC", "NotoSerifSC" };
    }

    void fontFamilies()
    {
        QFETCH(QString, family);
        QFETCH(std::optional<QString>, expectedFamily);
        QFETCH(QStringList, expectedFallback);
        for (const Brightness b : { Brightness::Light, Brightness::Dark }) {
            const VeyThemeData t = themeOf(b, family);
            QCOMPARE(t.fontFamily, expectedFamily);
            // Every style of the text theme carries the same family and fallback.
            for (const VeyTextStyle *style : t.textTheme.all()) {
                QCOMPARE(style->fontFamily, expectedFamily);
                QCOMPARE(style->fontFamilyFallback, expectedFallback);
            }
            // The component styles are built apart from the text theme, so their family is checked
            // separately.
            for (const VeyTextStyle &style : { t.appBar.titleStyle, t.primaryButton.labelStyle,
                     t.navigationBar.selectedLabelStyle, t.navigationBar.unselectedLabelStyle })
                QCOMPARE(style.fontFamily, expectedFamily);
        }
    }

    void fontNamesReachInstalledFonts_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("installed");
        QTest::newRow("wen kai") << "LXGWWenKai"
                                 << "LXGW WenKai";
        QTest::newRow("serif") << "NotoSerifSC"
                               << "Noto Serif CJK SC";
        QTest::newRow("sans") << "Noto Sans SC"
                              << "Noto Sans CJK SC";
    }

    void fontNamesReachInstalledFonts()
    {
        QFETCH(QString, family);
        QFETCH(QString, installed);
        VeyTextStyle style;
        style.fontFamily = family;
        // The style's font maps the theme's family name to the name the font database reports for
        // the installed face.
        QCOMPARE(QFontInfo(style.font()).family(), installed);
    }

    void bodyStylesTakeTheLineHeight_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nominal");
        QTest::addColumn<double>("bodyLargeDrawn");
        // Body large is drawn at 15 × scale. Level 0 gives 15 × 0.85 = 12.75 and level 3 gives 15
        // × 1.3 = 19.5.
        QTest::newRow("0") << 0 << 1.45 << 0.85 << "小" << 14 << 12.75;
        QTest::newRow("1") << 1 << 1.5 << 1.0 << "标准" << 16 << 15.0;
        QTest::newRow("2") << 2 << 1.6 << 1.15 << "大" << 18 << 17.25;
        QTest::newRow("3") << 3 << 1.7 << 1.3 << "超大" << 21 << 19.5;
    }

    void bodyStylesTakeTheLineHeight()
    {
        QFETCH(int, level);
        QFETCH(double, lineHeight);
        QFETCH(double, scale);
        QFETCH(QString, name);
        QFETCH(int, nominal);
        QFETCH(double, bodyLargeDrawn);
        // fontSizeLevels is indexed by level, and each entry also carries its own level number.
        const FontSizeLevel &row = VeyTheme::fontSizeLevels().at(level);
        QCOMPARE(row.level, level);
        QCOMPARE(row.name, name);
        QCOMPARE(row.nominalSize, nominal);
        QCOMPARE(VeyTheme::lineHeightOf(level), lineHeight);
        QCOMPARE(VeyTheme::textScaleOf(level), scale);

        for (const Brightness b : { Brightness::Light, Brightness::Dark }) {
            const VeyThemeData t = themeOf(b, {}, lineHeight);
            const VeyTextTheme base = VeyTheme::baseTextTheme(b);
            const VeyTextTheme &text = t.textTheme;
            // Body large and body medium have fixed sizes, while body small keeps the base theme's
            // size.
            QCOMPARE(text.bodyLarge.fontSize, 15.0);
            QCOMPARE(text.bodyMedium.fontSize, 14.0);
            QCOMPARE(text.bodySmall.fontSize, base.bodySmall.fontSize);
            for (const VeyTextStyle *body :
                { &text.bodyLarge, &text.bodyMedium, &text.bodySmall }) {
                // Only the body styles take the level's line height.
                QCOMPARE(body->height, lineHeight);
                QCOMPARE(body->color, t.palette.text);
            }
            // Titles, labels and headlines keep the type scale.
            QCOMPARE(text.titleLarge.fontSize, base.titleLarge.fontSize);
            QCOMPARE(text.titleLarge.height, base.titleLarge.height);
            QCOMPARE(text.titleLarge.color, base.titleLarge.color);
            QCOMPARE(text.labelSmall.fontSize, base.labelSmall.fontSize);
        }

        const VeyTextStyle bodyLarge
            = themeOf(Brightness::Light, {}, lineHeight).textTheme.bodyLarge;
        // The scale multiplies the nominal pixel size. At level 1 that is 15 × 1.0 = 15.
        QCOMPARE(bodyLarge.fontSize * scale, bodyLargeDrawn);
        // The line spacing is the drawn size times the line height. Level 3 gives 19.5 × 1.7 =
        // 33.15.
        QCOMPARE(bodyLarge.lineSpacing(scale), bodyLargeDrawn * lineHeight);
        // The font is sized in points, converted from the drawn pixel size.
        QCOMPARE(bodyLarge.font(scale).pointSizeF(), pointsFromPixels(bodyLargeDrawn));
    }

    void levelOfAStoredScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("level");
        // A stored scale maps to the nearest level, and a value exactly midway goes to the lower
        // one. For example, (0.85 + 1.0) / 2 = 0.925 stays at 0, while 0.93 gives 1.
        QTest::newRow("small") << 0.85 << 0;
        QTest::newRow("edge of small") << 0.925 << 0;
        QTest::newRow("past small") << 0.93 << 1;
        QTest::newRow("standard") << 1.0 << 1;
        QTest::newRow("edge of standard") << 1.075 << 1;
        QTest::newRow("large") << 1.15 << 2;
        QTest::newRow("edge of large") << 1.225 << 2;
        QTest::newRow("larger still") << 1.3 << 3;
        // Scales above the top level give the top level, and scales below the bottom level, zero
        // included, give level 0.
        QTest::newRow("far above") << 4.0 << 3;
        QTest::newRow("zero") << 0.0 << 0;
    }

    void levelOfAStoredScale()
    {
        QFETCH(double, scale);
        QFETCH(int, level);
        QCOMPARE(VeyTheme::fontSizeLevelForScale(scale), level);
    }

    void levelsOutOfRangeAreClamped()
    {
        // Levels are clamped to the range 0 to 3.
        QCOMPARE(VeyTheme::clampFontSizeLevel(-1), 0);
        QCOMPARE(VeyTheme::clampFontSizeLevel(9), 3);
        // lineHeightOf and textScaleOf clamp their argument too, so 7 reads as level 3 and -3 as
        // level 0.
        QCOMPARE(VeyTheme::lineHeightOf(7), 1.7);
        QCOMPARE(VeyTheme::textScaleOf(-3), 0.85);
    }

    void sectionCardFollowsTheThemeInForce()
    {
        QWidget root;
        auto *card = new QWidget(&root);
        // A widget under no applied theme gets the light theme's card colour.
        QWidget outside;
        QCOMPARE(VeyTheme::sectionCard(&outside).color.rgba(), 0xFFFDFCF9);

        // The card is a child of root, so it takes the theme applied to root.
        VeyTheme::apply(&root, themeOf(Brightness::Dark), 1.0);
        VeyBoxDecoration dark = VeyTheme::sectionCard(card);
        QCOMPARE(dark.color.rgba(), 0xFF292936);
        QCOMPARE(dark.borderColor.rgba(), 0xFF3A3A4A);
        QCOMPARE(dark.borderWidth, 0.5);
        QCOMPARE(dark.radius, 16.0);

        VeyTheme::apply(&root, themeOf(Brightness::Light), 1.0);
        VeyBoxDecoration light = VeyTheme::sectionCard(card);
        QCOMPARE(light.color.rgba(), 0xFFFDFCF9);
        QCOMPARE(light.borderColor.rgba(), 0xFFE6E1D8);

        // The shadow is the same in both themes, and there is exactly one.
        QCOMPARE(light.shadows, dark.shadows);
        QCOMPARE(light.shadows.size(), 1);
        const VeyShadow &shadow = light.shadows.constFirst();
        QCOMPARE(shadow.color.rgba(), 0x0A5A4E3C);
        QCOMPARE(shadow.offset, QPointF(0, 2));
        QCOMPARE(shadow.blurRadius, 12.0);
        QCOMPARE(shadow.spreadRadius, 0.0);

        // Setting the role installs a soft shadow effect that carries the card's shadow and corner
        // radius.
        VeyTheme::setRole(card, VeyRole::SectionCard);
        auto *effect = qobject_cast<VeySoftShadowEffect *>(card->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->shadow(), shadow);
        QCOMPARE(effect->cornerRadius(), 16.0);
    }

    // A card far taller than the window, scrolled in the page: each repaint draws the part on
    // the screen, and the shadow still falls outside the card's edge.
    void cardShadowDrawsOnlyWhatIsExposed()
    {
        // The widget records the rectangle of every paint event it receives.
        class Tall : public QWidget
        {
        public:
            QList<QRect> painted;
            Tall() { setMinimumHeight(40000); }

        protected:
            void paintEvent(QPaintEvent *event) override { painted << event->rect(); }
        };
        QScrollArea page;
        VeyTheme::apply(&page, themeOf(Brightness::Light), 1.0);
        // With a resizable widget, the column and its 40000 pixel card set the scroll range.
        page.setWidgetResizable(true);
        auto *column = new QWidget;
        VeyTheme::setRole(column, VeyRole::Page);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *card = new QWidget;
        VeyTheme::setRole(card, VeyRole::SectionCard);
        auto *cardLayout = new QVBoxLayout(card);
        auto *tall = new Tall;
        cardLayout->addWidget(tall);
        layout->addWidget(card);
        page.setWidget(column);
        page.resize(300, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // This confirms the page really scrolls far beyond one screen.
        QVERIFY(page.verticalScrollBar()->maximum() > 30000);
        // Scrolling to the middle puts the exposed part deep inside the card, far from either
        // edge.
        page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum() / 2);
        // Records from the first show are cleared, so only the repaint's rectangles are checked.
        tall->painted.clear();
        page.viewport()->repaint();
        QVERIFY(!tall->painted.isEmpty());
        // An effect that painted the whole card would send a rectangle taller than the viewport.
        for (const QRect &rect : std::as_const(tall->painted))
            QVERIFY2(rect.height() <= page.viewport()->height(),
                qPrintable(QString::number(rect.height())));

        // A single pixel just left of the card and 200 pixels down, which falls in the shadow.
        const QRect beside(card->x() - 1, card->y() + 200, 1, 1);
        // The shade is the grey level of that pixel in a grab of the column.
        const auto shade = [&] { return qGray(column->grab(beside).toImage().pixel(0, 0)); };
        const int shaded = shade();
        card->graphicsEffect()->setEnabled(false);
        // Without the effect the pixel is lighter, so the shadow did darken it.
        QCOMPARE_LT(shaded, shade());
    }

    void appliedThemeIsWhatWidgetsDraw_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }

    void appliedThemeIsWhatWidgetsDraw()
    {
        QFETCH(Brightness, brightness);
        const VeyThemeData theme = themeOf(brightness);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        // A label of a single space keeps text out of the centre pixel, which then shows the fill.
        auto *button = new QPushButton(QStringLiteral(" "));
        auto *field = new QLineEdit;
        auto *checked = new QCheckBox;
        auto *unchecked = new QCheckBox;
        auto *card = new QFrame;
        auto *label = new QLabel(QStringLiteral("text"), card);
        VeyTheme::setRole(card, VeyRole::SectionCard);
        checked->setChecked(true);
        for (QWidget *w :
            std::initializer_list<QWidget *> { button, field, checked, unchecked, card })
            layout->addWidget(w);
        // The theme shown before, with another font, must not stick to what it styled.
        const Brightness other
            = brightness == Brightness::Dark ? Brightness::Light : Brightness::Dark;
        // The first theme is the other brightness with another family, so stale colours or fonts
        // left from it would show below.
        VeyTheme::apply(&root, themeOf(other, QStringLiteral("LXGWWenKai")), 1.0);
        root.resize(320, 400);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The real theme is applied at a text scale of 1.3, after the window has drawn once.
        VeyTheme::apply(&root, theme, 1.3);

        // The label and the check box must carry body medium's family and its point size at scale
        // 1.3.
        const QFont bodyFont = theme.textTheme.bodyMedium.font(1.3);
        for (const QWidget *w : std::initializer_list<const QWidget *> { label, checked }) {
            QCOMPARE(w->palette().color(QPalette::WindowText), theme.palette.text);
            QCOMPARE(w->font().families(), bodyFont.families());
            QCOMPARE(w->font().pointSizeF(), bodyFont.pointSizeF());
        }
        QCOMPARE(field->palette().color(QPalette::PlaceholderText), theme.input.hintStyle.color);

        QCOMPARE(VeyTheme::of(field)->brightness, brightness);
        // The text scale is stored with the theme, so it can be read back at any widget of the
        // tree.
        QCOMPARE(VeyTheme::textScaleAt(field), 1.3);
        QCOMPARE(root.palette().color(QPalette::Window), theme.palette.pageBackground);
        QCOMPARE(centreColor(button), theme.primaryButton.background);
        // The height reflects the primary button's minimum height of 50.
        QVERIFY(button->sizeHint().height() >= 50);
        QCOMPARE(centreColor(field), theme.input.fillColor);
        // The indicator is at the left edge; sample inside the box, off the check mark.
        const QImage on = checked->grab().toImage();
        // x = 9 lies inside the box, and 6 pixels above the middle keeps the sample off the check
        // mark.
        QCOMPARE(on.pixelColor(9, on.height() / 2 - 6), theme.checkBox.fillSelected);
        const QImage off = unchecked->grab().toImage();
        QCOMPARE(off.pixelColor(9, off.height() / 2), theme.checkBox.fillUnselected);
        // The unchecked box shows its fill inside and its outline at x = 0.
        QCOMPARE(off.pixelColor(0, off.height() / 2), theme.checkBox.outlineColor);
    }

    // Each length of the style sheet moves with the theme's data: changed by 10 there, the widget
    // grows by `factor` times 10.
    void styleSheetLengthsComeFromTheTheme_data()
    {
        QTest::addColumn<WidgetOf>("make");
        QTest::addColumn<SetLength>("set");
        QTest::addColumn<Measure>("measure");
        QTest::addColumn<int>("factor");
        // Each row builds a fresh button and sets a role only when one is given.
        const auto button = [](std::optional<VeyRole> role) {
            return WidgetOf([role] {
                auto *b = new QPushButton(QStringLiteral("Button"));
                if (role)
                    VeyTheme::setRole(b, *role);
                return b;
            });
        };
        const Measure width = [](const QWidget *w) { return w->sizeHint().width(); };
        const Measure height = [](const QWidget *w) { return w->sizeHint().height(); };
        // A factor of 2 means the length is used on both sides, so 10 more per side grows the
        // widget by 20. A factor of 1 means the length is a size.
        QTest::newRow("primary button side padding")
            << button(std::nullopt)
            << SetLength([](VeyThemeData &t, int n) { t.primaryButton.horizontalPadding = n; })
            << width << 2;
        QTest::newRow("text button padding") << button(
            VeyRole::TextButton) << SetLength([](VeyThemeData &t, int n) {
            t.textButton.padding = QMargins(n, n, n, n);
        }) << height << 2;
        QTest::newRow("outlined button padding") << button(
            VeyRole::OutlinedButton) << SetLength([](VeyThemeData &t, int n) {
            // The vertical padding stays at 8, so only the side padding changes the width.
            t.outlinedButton.padding = QMargins(n, 8, n, 8);
        }) << width << 2;
        QTest::newRow("floating button size")
            << button(VeyRole::FloatingButton)
            << SetLength([](VeyThemeData &t, int n) { t.floatingButton.size = 40 + n; }) << height
            << 1;
        QTest::newRow("notice padding") << WidgetOf([] {
            auto *notice = new QLabel(QStringLiteral("Saved"));
            VeyTheme::setRole(notice, VeyRole::Notice);
            return notice;
        }) << SetLength([](VeyThemeData &t, int n) { t.notice.padding = QMargins(n, 14, n, 14); })
                                        << width << 2;
        QTest::newRow("check box size")
            << WidgetOf([] { return new QCheckBox; })
            << SetLength([](VeyThemeData &t, int n) { t.checkBox.size = 10 + n; }) << width << 1;
    }

    void styleSheetLengthsComeFromTheTheme()
    {
        QFETCH(WidgetOf, make);
        QFETCH(SetLength, set);
        QFETCH(Measure, measure);
        QFETCH(int, factor);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        QWidget *widget = make();
        layout->addWidget(widget);
        // Each measurement builds a fresh light theme, changes only the one length and applies it
        // to the same widget.
        const auto measuredWith = [&](int length) {
            VeyThemeData theme = themeOf(Brightness::Light);
            set(theme, length);
            VeyTheme::apply(&root, theme, 1.0);
            // Polishing applies the new style sheet before the size hint is read.
            widget->ensurePolished();
            return measure(widget);
        };
        const int small = measuredWith(10);
        const int large = measuredWith(20);
        QCOMPARE(large - small, factor * 10);
    }

    // The handle stands out of the thin groove on both sides; a margin that lost its sign left a
    // handle no taller than the groove, which did not show.
    void sliderHandleStandsOutOfItsGroove()
    {
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *slider = new QSlider(Qt::Horizontal);
        layout->addWidget(slider);
        VeyTheme::apply(&root, themeOf(Brightness::Light), 1.0);
        // The slider gets a fixed 160 × 26, so the groove and handle rectangles do not depend on
        // the layout.
        slider->setFixedSize(160, 26);
        slider->ensurePolished();
        // The option describes a horizontal slider at the middle of 0 to 100, asking for both the
        // groove and the handle.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = 0;
        option.maximum = 100;
        option.sliderPosition = 50;
        option.sliderValue = 50;
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        const QRect groove = slider->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        const QRect handle = slider->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        // lengthPx must keep a negative length negative.
        QCOMPARE(VeyThemeStyleSheet::lengthPx(-7), -7);
        // The message gives the handle's height and then the groove's.
        QVERIFY2(handle.height() > groove.height(),
            qPrintable(QStringLiteral("%1 %2").arg(handle.height()).arg(groove.height())));
    }

    void crossFadeCoversTheChangeForItsDuration()
    {
        QWidget root;
        root.resize(200, 120);
        ThemeCrossFade fade(&root);
        // The root is hidden at this point, so the first theme takes effect without a fade.
        fade.apply(themeOf(Brightness::Light), 1.0);
        QVERIFY(!fade.isFading()); // the first theme is there at once
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));

        // Applying the same theme and scale again is no change, so no fade starts.
        fade.apply(themeOf(Brightness::Light), 1.0);
        QVERIFY(!fade.isFading()); // nothing changed

        QElapsedTimer elapsed;
        elapsed.start();
        // The timer starts just before the change, so the fade's duration is measured from the
        // apply.
        fade.apply(themeOf(Brightness::Dark), 1.0);
        QVERIFY(fade.isFading());
        // The tree has the new theme at once; the picture of the old one lies over it.
        QCOMPARE(VeyTheme::brightnessAt(&root), Brightness::Dark);
        // The overlay is a child of root with this object name, holding the picture of the old
        // theme.
        auto *overlay = root.findChild<QWidget *>(QStringLiteral("themeFadeOverlay"));
        QVERIFY(overlay);
        // The overlay covers the whole root and lets mouse events through to the widgets under it.
        QCOMPARE(overlay->geometry(), root.rect());
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        // waitUntil polls until the fade has ended.
        QVERIFY(test::waitUntil([&] { return !fade.isFading(); }));
        // The fade must last its full duration, with 20 milliseconds of slack for timer
        // granularity.
        QVERIFY(elapsed.elapsed() >= VeyTheme::kFadeDuration.count() - 20);
        // Once the fade ends, the overlay is gone.
        QVERIFY(!root.findChild<QWidget *>(QStringLiteral("themeFadeOverlay")));

        fade.apply(themeOf(Brightness::Dark), 1.15);
        QVERIFY(fade.isFading()); // a new text scale is a change too
        root.resize(300, 150);
        QVERIFY(!fade.isFading()); // a resize ends the fade rather than stretch the picture
    }

    void hiddenTreeChangesWithoutFade()
    {
        // The root is never shown, so a change of theme applies at once, with no fade.
        QWidget root;
        ThemeCrossFade fade(&root);
        fade.apply(themeOf(Brightness::Light), 1.0);
        fade.apply(themeOf(Brightness::Dark), 1.0);
        QVERIFY(!fade.isFading());
        // The tree still takes the new theme even though no fade ran.
        QCOMPARE(VeyTheme::brightnessAt(&root), Brightness::Dark);
    }
};

VEYRA_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
