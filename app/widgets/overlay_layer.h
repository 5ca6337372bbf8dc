#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace veyra {

// The layer above every page of a navigator. Each overlay covers the whole layer. The layer is
// hidden while empty, so it never takes a press meant for a page.
//
// An overlay may belong to a page (a dialog a screen opened): it is dismissed when that page
// leaves the stack. One without a page (the device lock gate and its dialogs) stays until it
// closes itself, and lies above every overlay of a page, so no screen's dialog can cover the
// lock. Within each kind the newest lies on top.
class OverlayLayer : public QWidget
{
    Q_OBJECT

public:
    explicit OverlayLayer(QWidget *parent = nullptr);
    ~OverlayLayer() override;

    // Takes the overlay as a child and shows it on top. It leaves the layer when it is deleted or
    // handed to remove().
    void add(QWidget *overlay, QWidget *ownerPage = nullptr);
    void remove(QWidget *overlay);
    // Bottom to top.
    QList<QWidget *> overlays() const;
    QWidget *topOverlay() const;
    bool isEmpty() const { return overlays().isEmpty(); }
    // Dismisses (through its close event) every overlay that belongs to the page.
    void dismissOwnedBy(const QWidget *page);

Q_SIGNALS:
    // An overlay came, went or was laid on top again.
    void overlaysChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry
    {
        QPointer<QWidget> overlay;
        const QWidget *key = nullptr; // the overlay's address, known while it is destroyed
        const QWidget *owner = nullptr; // compared only: the page may be gone already
    };

    void forget(const QWidget *overlay);
    void hideWhenEmpty();

    QList<Entry> m_entries;
};

} // namespace veyra
