#pragma once

#include "theme/theme_data.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QVariantAnimation;
class QWidget;

namespace veyra {

class ThemeFadeOverlay;

// Puts themes on a widget tree and fades from the old look to the new one. The picture of the
// old look lies over the tree and fades out, so the tree is restyled once, not on every frame.
class ThemeCrossFade : public QObject
{
    Q_OBJECT

public:
    explicit ThemeCrossFade(QWidget *root);
    ~ThemeCrossFade() override;

    // An unchanged theme and scale do nothing; the first theme, and any theme while the tree
    // is not shown, take effect without a fade.
    void apply(const VeyThemeData &theme, double textScale);
    bool isFading() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish();

    QWidget *m_root;
    std::optional<VeyThemeData> m_theme;
    double m_textScale = 1.0;
    QPointer<ThemeFadeOverlay> m_overlay;
    QVariantAnimation *m_animation;
};

} // namespace veyra
