/*
 * Keeps a navigator's overlays in a list of entries, each holding a guarded pointer, the overlay's
 * raw address as a key, and the page that owns it. add() and remove() both pass through forget(),
 * which drops entries by key, hides the layer once the list is empty and emits overlaysChanged
 * only when something left. overlays() puts owned entries before unowned ones, and add() raises
 * them in that order, so an overlay without a page always ends on top. resizeEvent keeps every
 * overlay the size of the layer.
 */
#include "widgets/overlay_layer.h"

#include "widgets/inherit_look.h"

#include <QEvent>

namespace veyra {

OverlayLayer::OverlayLayer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("overlayLayer"));
    // Starts hidden because an empty layer would otherwise take presses meant for the pages.
    hide();
}

OverlayLayer::~OverlayLayer()
{
    // The overlays are deleted with the layer; by then this part of it is gone.
    for (const Entry &entry : std::as_const(m_entries)) {
        // Without this, an overlay destroyed during the layer's teardown would call forget() on a
        // layer that is partly destroyed.
        if (entry.overlay)
            disconnect(entry.overlay, nullptr, this, nullptr);
    }
}

void OverlayLayer::add(QWidget *overlay, QWidget *ownerPage)
{
    // Removing first keeps a single entry per overlay: adding one that is already shown moves it
    // to the end instead of listing it twice.
    remove(overlay);
    m_entries.append(Entry { overlay, overlay, ownerPage });
    overlay->setParent(this);
    inheritLookFromParent(overlay);
    overlay->setGeometry(rect());
    // forget() finds the entry by its key, which stays set while the overlay is being destroyed.
    connect(overlay, &QObject::destroyed, this, [this, overlay] { forget(overlay); });
    setGeometry(parentWidget() ? parentWidget()->rect() : geometry());
    show();
    raise();
    overlay->show();
    // Raising in overlays() order puts every owned overlay under every unowned one. For example, a
    // page dialog added while a lock gate is shown ends up beneath the gate.
    for (QWidget *each : overlays())
        each->raise();
    Q_EMIT overlaysChanged();
}

void OverlayLayer::remove(QWidget *overlay)
{
    forget(overlay);
    // A null overlay, or one parented elsewhere, is only dropped from the list.
    if (overlay && overlay->parentWidget() == this) {
        disconnect(overlay, nullptr, this, nullptr);
        overlay->hide();
    }
}

QList<QWidget *> OverlayLayer::overlays() const
{
    QList<QWidget *> owned;
    QList<QWidget *> unowned;
    for (const Entry &entry : m_entries) {
        if (entry.overlay)
            (entry.owner ? owned : unowned).append(entry.overlay);
    }
    // For example, entries [gate (no owner), dialog (owned)] come back as [dialog, gate].
    return owned + unowned;
}

QWidget *OverlayLayer::topOverlay() const
{
    const QList<QWidget *> all = overlays();
    return all.isEmpty() ? nullptr : all.constLast();
}

void OverlayLayer::dismissOwnedBy(const QWidget *page)
{
    QList<QWidget *> owned;
    for (const Entry &entry : m_entries) {
        // A null page matches no entry, not even the entries that have no owner.
        if (entry.overlay && page && entry.owner == page)
            owned.append(entry.overlay);
    }
    // Newest first, as a user backing out would close them.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (QWidget *overlay = *it) {
            remove(overlay);
            overlay->close();
        }
    }
}

void OverlayLayer::forget(const QWidget *overlay)
{
    const qsizetype removed
        = m_entries.removeIf([overlay](const Entry &entry) { return entry.key == overlay; });
    hideWhenEmpty();
    // Removing an overlay the layer does not hold emits nothing.
    if (removed > 0)
        Q_EMIT overlaysChanged();
}

void OverlayLayer::hideWhenEmpty()
{
    if (m_entries.isEmpty())
        hide();
}

void OverlayLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const Entry &entry : m_entries) {
        if (entry.overlay)
            entry.overlay->setGeometry(rect());
    }
}

} // namespace veyra
