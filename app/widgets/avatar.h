#pragma once

#include "widgets/kit_icons.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace veyra {

class MediaImage;
class MediaPictureLoader;

// A circle of any size: the picture of a media URL when one is given, otherwise the first
// character of the name, upper-cased ("?" for an empty name), on a faint tint of the accent.
// A corner badge can sit over the lower-right edge; a busy overlay dims the circle and shows a
// spinner with a short text.
class Avatar : public QWidget
{
    Q_OBJECT

public:
    // A picture comes through `pictures`, which outlives the avatar.
    explicit Avatar(MediaPictureLoader &pictures, QWidget *parent = nullptr);

    void setDiameter(double diameter);
    double diameter() const { return m_diameter; }
    void setName(const QString &name);
    // A glyph in the accent colour in place of the letter (a group's people); none shows the
    // letter again.
    void setGlyph(std::optional<KitIcon> glyph);
    // A blank URL shows the letter or the glyph.
    void setImageUrl(const QString &url);
    QString imageUrl() const;
    MediaImage *picture() const { return m_picture; }
    // The avatar takes the badge and keeps it over its lower-right edge, inside its square.
    void setCornerBadge(QWidget *badge);
    void setBusy(bool busy, const QString &text = {});
    bool isBusy() const { return m_busy; }

    QString letter() const { return letterFor(m_name); }
    static QString letterFor(const QString &name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutChildren();

    MediaPictureLoader &m_pictures;
    double m_diameter = 40;
    QString m_name;
    std::optional<KitIcon> m_glyph;
    bool m_busy = false;
    MediaImage *m_picture = nullptr;
    QPointer<QWidget> m_badge;
    QWidget *m_overlay; // dims the circle while busy, above the picture
};

} // namespace veyra
