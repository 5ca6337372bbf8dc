#pragma once

#include <QList>
#include <QScrollArea>
#include <QStringList>

class QHBoxLayout;

namespace veyra {

class Chip;

// Chips on one line that scrolls sideways ("chip0", "chip1", ...). Choice chips are pressed one
// at a time, where a press on the selected chip is reported again (a filter re-run), or toggled
// several at a time; removable chips carry a close mark that asks for their removal.
class ChipScroller : public QScrollArea
{
    Q_OBJECT

public:
    enum class Mode
    {
        SingleChoice,
        MultipleChoice,
    };

    explicit ChipScroller(Mode mode, QWidget *parent = nullptr);

    void setChips(const QStringList &texts);
    void setRemovable(bool removable);
    int count() const { return int(m_chips.size()); }
    Chip *chip(int index) const { return m_chips.value(index); }
    void setChecked(int index, bool checked);
    QList<int> checkedIndexes() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void chipPressed(int index);
    void selectionChanged(const QList<int> &checked);
    void removeRequested(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applySpacing();

    Mode m_mode;
    bool m_removable = false;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    QList<Chip *> m_chips;
};

} // namespace veyra
