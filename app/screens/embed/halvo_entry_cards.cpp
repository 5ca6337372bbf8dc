/*
 * Builds a vertical stack of two tappable partner cards. Each card is a CardRow frame holding
 * three parts: a Badge of overlapping lettered circles, a title over a subtitle, and a chevron
 * that is redrawn whenever the theme changes. A tap calls _open with the product given to that
 * card, which pushes the container route with the product's wire name as its "product" argument.
 * The first card shows two letters but opens only Halvo.
 */
#include "screens/embed/halvo_entry_cards.h"

#include "screens/routes.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace veyra {

namespace {

// A round badge with a letter, in a colour of its own in either theme: the partner's mark.
class Badge : public QWidget
{
public:
    Badge(QList<std::pair<QChar, QColor>> letters, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_letters(std::move(letters))
    {
        // The width fits the circles side by side, each overlapping the previous one by a third.
        // If listAvatar were 36, the overlap is 12, so two letters give 36 + 1 × 24 = 60 pixels
        // and one letter gives 36.
        const int diameter = int(VeyKitMetrics::standard().listAvatar);
        const int overlap = diameter / 3;
        setFixedSize(diameter + int(m_letters.size() - 1) * (diameter - overlap), diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The height is fixed to the diameter, so the step here equals the constructor's diameter
        // minus overlap, and drawing and size stay in agreement. Later circles are painted over
        // earlier ones.
        const int diameter = height();
        const int step = diameter - diameter / 3;
        QFont font = this->font();
        font.setBold(true);
        // The letter is two fifths of the diameter, in integer pixels: 14 px for a diameter of 36.
        font.setPixelSize(diameter * 2 / 5);
        painter.setFont(font);
        for (qsizetype i = 0; i < m_letters.size(); ++i) {
            const QRectF circle(qreal(i * step), 0, diameter, diameter);
            // A ring in the page colour separates overlapping badges.
            painter.setPen(QPen(palette().color(QPalette::Window), 2));
            painter.setBrush(m_letters.at(i).second);
            // The ellipse is inset by one pixel so the 2-pixel ring is not clipped at the widget's
            // edge.
            painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
            painter.setPen(Qt::white);
            painter.drawText(circle, Qt::AlignCenter, QString(m_letters.at(i).first));
        }
    }

private:
    QList<std::pair<QChar, QColor>> m_letters;
};

// A frame that runs its callback on a completed left click.
class CardRow : public QFrame
{
public:
    explicit CardRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the frame, so pressing and then dragging off the card
        // cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

const QColor kHalvoColour(0x2e, 0x7d, 0x32);
const QColor kDravinColour(0x6d, 0x4c, 0x41);
const QColor kKestrinColour(0xc6, 0x28, 0x28);

} // namespace

HalvoEntryCards::HalvoEntryCards(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("halvoEntryCards"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(VeyKitMetrics::standard().compactGap));
    // Each card's object name also prefixes the names of its title, subtitle and chevron labels.
    layout->addWidget(card(QStringLiteral("halvoCard"),
        new Badge({ { QLatin1Char('H'), kHalvoColour }, { QLatin1Char('D'), kDravinColour } }),
        QStringLiteral("Halvo · Dravin"), QStringLiteral("中医问诊 · 道藏典籍"),
        VeyEmbedProduct::halvo));
    layout->addWidget(card(QStringLiteral("kestrinCard"),
        new Badge({ { QLatin1Char('K'), kKestrinColour } }), QStringLiteral("Kestrin"),
        QStringLiteral("A股行情 · 实时大盘"), VeyEmbedProduct::kestrin));
}

// The badge is taken into the row's layout, which makes the row its parent. The text column gets
// stretch 1, so the chevron stays pinned to the right edge.
QWidget *HalvoEntryCards::card(const QString &objectName, QWidget *badge, const QString &title,
    const QString &subtitle, VeyEmbedProduct product)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // The row becomes a child of this widget once the constructor adds it to the layout, so the
    // captured this outlives the callback.
    auto *row = new CardRow([this, product] { _open(product); });
    row->setObjectName(objectName);
    VeyTheme::setRole(row, VeyRole::Card);
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(objectName + QStringLiteral("Title"));
    VeyTheme::setRole(titleLabel, VeyRole::Title);
    auto *subtitleLabel = new QLabel(subtitle);
    subtitleLabel->setObjectName(objectName + QStringLiteral("Subtitle"));
    VeyTheme::setRole(subtitleLabel, VeyRole::Secondary);
    auto *chevron = new QLabel;
    chevron->setObjectName(objectName + QStringLiteral("Chevron"));
    // A label's picture is drawn once: it is drawn again in each theme the card reaches.
    LookFollower::follow(chevron, [chevron] {
        // The size comes from the metrics of the look the chevron is currently in, not the
        // standard ones. The pixmap is rendered at the device pixel ratio so it stays sharp.
        const int icon = int(KitLook::at(chevron).metrics.settingsRowIcon);
        chevron->setPixmap(kitIcon(KitIcon::Chevron, iconColor(IconRole::Muted, chevron))
                               .pixmap(QSize(icon, icon), chevron->devicePixelRatioF()));
    });
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    auto *layout = new QHBoxLayout(row);
    const int gap = int(metrics.pageGap);
    // Vertical margins are half the horizontal ones; a pageGap of 16 gives 16, 8, 16, 8.
    layout->setContentsMargins(gap, gap / 2, gap, gap / 2);
    layout->setSpacing(gap);
    layout->addWidget(badge);
    layout->addLayout(texts, 1);
    layout->addWidget(chevron);
    return row;
}

void HalvoEntryCards::_open(VeyEmbedProduct product)
{
    // The argument is the product's wire name, such as "kestrin" for the second card. No path is
    // passed.
    pushPage(m_context, Route::HalvoContainer,
        { { QStringLiteral("product"), VeyEmbed::info(product).name } });
}

} // namespace veyra
