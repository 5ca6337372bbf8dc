#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace veyra {

// One choice of a settings sheet, drawn like the kit's sheet rows but with what those lack: a
// title in a font family of its own, a small coloured tag beside the title, a leading picture
// that follows the theme, and a current state that can change while the sheet stays open (the
// tick moves, the title turns bold).
class ChoiceRow : public QWidget
{
    Q_OBJECT

public:
    ChoiceRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    // Drawn anew on each theme change and each change of the current state.
    using LeadingPicture = std::function<QIcon(const QWidget *place, bool current)>;
    void setLeading(LeadingPicture picture);
    // The title in this family; empty: the theme's.
    void setTitleFamily(const QString &family);
    // A tag beside the title, in the colour the function gives at the row's place.
    void setTag(const QString &text, std::function<QColor(const QWidget *place)> color);
    // Shown before the tick; the row takes it.
    void setTrailing(QWidget *widget);
    void setCurrent(bool current);
    // Set by default: the current choice's title is bold as well as ticked.
    void setBoldWhenCurrent(bool bold);
    bool isCurrent() const { return m_current; }
    QString title() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyLook();

    QString m_family;
    bool m_current = false;
    bool m_boldWhenCurrent = true;
    LeadingPicture m_leading;
    std::function<QColor(const QWidget *)> m_tagColor;
    QHBoxLayout *m_layout;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_tag;
    QLabel *m_subtitle;
    QWidget *m_tickSpace;
};

} // namespace veyra
