/*
 * Fades a widget tree from its old look to a new theme. apply grabs a picture of the tree as
 * shown, restyles the tree once through VeyTheme::apply, then lays a ThemeFadeOverlay holding that
 * picture over it. A QVariantAnimation lowers the overlay's opacity from 1 to 0 over
 * kFadeDuration. The overlay is deleted when the animation finishes, when the next apply begins,
 * or when the root is resized; because m_overlay is a QPointer, isFading then reads false.
 */
#include "theme/theme_cross_fade.h"

#include "theme/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace veyra {

class ThemeFadeOverlay : public QWidget
{
public:
    ThemeFadeOverlay(QWidget *parent, QPixmap picture)
        : QWidget(parent)
        , m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("themeFadeOverlay"));
        // Clicks pass through to the restyled widgets beneath while the old picture still covers
        // them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Sized once to the root, like the grabbed picture; a later resize ends the fade in
        // eventFilter.
        setGeometry(parent->rect());
    }

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        // Repaints with the new opacity on each animation step.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1.0;
};

ThemeCrossFade::ThemeCrossFade(QWidget *root)
    : QObject(root)
    , m_root(root)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(1.0);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(int(VeyTheme::kFadeDuration.count()));
    // The overlay may already be gone, deleted by finish.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_overlay)
            m_overlay->setOpacity(value.toReal());
    });
    connect(m_animation, &QVariantAnimation::finished, this, &ThemeCrossFade::finish);
    m_root->installEventFilter(this);
}

ThemeCrossFade::~ThemeCrossFade()
{
    delete m_overlay;
}

void ThemeCrossFade::apply(const VeyThemeData &theme, double textScale)
{
    if (m_theme && *m_theme == theme && m_textScale == textScale)
        return;
    // Neither the first theme nor a hidden tree has an old look to fade from.
    const bool fade = m_theme && m_root->isVisible();
    // Taken with any running fade in it, so a second change continues from what is shown.
    QPixmap before = fade ? m_root->grab() : QPixmap();
    // Stops any fade in progress and removes its overlay, so only the new overlay is left and the
    // animation restarts from 1.
    m_animation->stop();
    finish();
    m_theme = theme;
    m_textScale = textScale;
    VeyTheme::apply(m_root, theme, textScale);
    if (!fade)
        return;
    // Made after the restyle and raised, so it lies above every widget of the tree.
    m_overlay = new ThemeFadeOverlay(m_root, std::move(before));
    m_overlay->show();
    m_overlay->raise();
    m_animation->start();
}

bool ThemeCrossFade::isFading() const
{
    return m_overlay != nullptr;
}

bool ThemeCrossFade::eventFilter(QObject *watched, QEvent *event)
{
    // A picture of the old size would be stretched: end the fade instead.
    if (watched == m_root && event->type() == QEvent::Resize && m_overlay) {
        m_animation->stop();
        finish();
    }
    return QObject::eventFilter(watched, event);
}

void ThemeCrossFade::finish()
{
    delete m_overlay;
}

} // namespace veyra
