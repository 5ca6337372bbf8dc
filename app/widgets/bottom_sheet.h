#pragma once

#include "widgets/modal_overlay.h"

#include <QIcon>
#include <QList>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace veyra {

struct SheetRow
{
    QVariant value {}; // what choosing the row answers
    // Each shown on one line, as much of it as one line can show.
    QString title {};
    QString subtitle {};
    QIcon icon {};
    QWidget *trailing = nullptr; // shown at the row's end; the sheet takes it
    bool danger = false; // drawn in the error colour
    QString objectName {}; // empty: "sheetRow" + its index
};

struct SheetOptions
{
    QString title {};
    // The title as a small muted caption (a message's time) rather than a heading.
    bool captionTitle = false;
    bool handle = true;
    QList<SheetRow> rows {};
    QVariant current {}; // the row holding this value carries a tick
    // Opens at 75 % of the window's height and can be dragged by its top between 35 % and 95 %.
    bool tall = false;
    QWidget *content = nullptr; // below the rows; the sheet takes it
};

// A panel that rises from the window's bottom edge with rounded top corners. Answers the value
// of the chosen row, or none when dismissed.
class BottomSheet : public ModalOverlay
{
    Q_OBJECT

public:
    static constexpr double kTallInitial = 0.75;
    static constexpr double kTallMinimum = 0.35;
    static constexpr double kTallMaximum = 0.95;

    explicit BottomSheet(const SheetOptions &options, QWidget *parent = nullptr);

    static QCoro::Task<std::optional<QVariant>> choose(QWidget *context, SheetOptions options);

    bool isTall() const { return m_tall; }
    // The tall sheet's height as a share of the window's, kept between the minimum and maximum.
    double heightFraction() const { return m_fraction; }
    void setHeightFraction(double fraction);

protected:
    QRect panelGeometry() const override;
    void applyTheme() override;

private:
    class Panel;
    class Row;

    void dragTo(double panelTopY);

    Panel *m_sheetPanel;
    QLabel *m_title;
    QScrollArea *m_scroll;
    QVBoxLayout *m_layout;
    QList<Row *> m_rows;
    bool m_captionTitle;
    bool m_tall;
    double m_fraction = kTallInitial;
};

} // namespace veyra
