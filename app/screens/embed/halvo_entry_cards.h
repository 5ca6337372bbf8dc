#pragma once

#include "screens/embed/vey_embed.h"
#include "screens/screen_context.h"

#include <QWidget>

namespace veyra {

// The two partner cards under the profile header; a tap opens the container on the card's
// product, without a path. Dravin is reached through the container's pills.
class HalvoEntryCards : public QWidget
{
    Q_OBJECT

public:
    explicit HalvoEntryCards(const ScreenContext &context, QWidget *parent = nullptr);

private:
    void _open(VeyEmbedProduct product);
    QWidget *card(const QString &objectName, QWidget *badge, const QString &title,
        const QString &subtitle, VeyEmbedProduct product);

    ScreenContext m_context;
};

} // namespace veyra
