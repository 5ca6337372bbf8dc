/*
 * Builds a themed, shown 800×600 window whose only child is a navigator already holding one named
 * first page, so tests get a page to open overlays from.
 */
#pragma once

#include "theme/theme.h"
#include "widgets/navigator.h"

#include <QVBoxLayout>
#include <QWidget>

namespace veyra::test {

// A themed window holding a navigator with one first page, as the root application builds it.
class KitWindow : public QWidget
{
public:
    explicit KitWindow(Brightness brightness = Brightness::Light)
        : navigator(new Navigator(this))
        , firstPage(new QWidget)
    {
        // The theme for the requested brightness is applied to the whole window before the
        // navigator is laid out in it.
        VeyTheme::apply(this,
            brightness == Brightness::Dark ? VeyTheme::_buildDarkTheme(QString(), 1.5)
                                           : VeyTheme::_buildLightTheme(QString(), 1.5),
            1.0);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        firstPage->setObjectName(QStringLiteral("firstPage"));
        // The push's task is held in a named const so its result is not discarded; nothing awaits
        // it.
        const QCoro::Task<QVariant> unawaited = navigator->push(firstPage);
        resize(800, 600);
        show();
    }

    Navigator *navigator;
    QWidget *firstPage;
};

} // namespace veyra::test
