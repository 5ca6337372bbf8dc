#pragma once

#include "screens/update/update_offer.h"
#include "widgets/dialog_overlay.h"

class QPushButton;
class QVBoxLayout;

namespace veyra {

// Offers a newer version: its number, what changed, "Later" and "Update now". Only its two
// buttons close it; it answers kLater or kUpdate.
class UpdateDialogPage : public DialogOverlay
{
    Q_OBJECT

public:
    static const QString kLater;
    static const QString kUpdate;
    // The change log's box grows up to this height, then scrolls inside.
    static constexpr int kChangelogMaxHeight = 160;

    explicit UpdateDialogPage(const UpdateOffer &info, QWidget *parent = nullptr);

protected:
    void applyTheme() override;
    QWidget *initialFocus() const override;

private:
    QLabel *m_icon;
    QPushButton *m_update;
    QVBoxLayout *m_changelogLayout = nullptr;
};

} // namespace veyra
