#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace veyra {

class FlowLayout;

// One chip: a pill with a short text, checkable or a plain tag.
class Chip : public QAbstractButton
{
    Q_OBJECT

public:
    Chip(const QString &text, bool tag, QWidget *parent = nullptr);

    bool isTag() const { return m_tag; }
    // A removable chip carries a close mark at its end; a press there asks for its removal
    // instead of toggling it.
    void setRemovable(bool removable);
    bool isRemovable() const { return m_removable; }
    QRect closeRect() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_tag;
    bool m_removable = false;
    bool m_pressOnClose = false;
};

// Chips that wrap onto further lines when the width runs out. Choice chips are checkable, one at
// a time or several; tag chips only show their texts.
class ChipRow : public QWidget
{
    Q_OBJECT

public:
    enum class Mode
    {
        SingleChoice,
        MultipleChoice,
        Tags,
    };

    explicit ChipRow(Mode mode, QWidget *parent = nullptr);

    void setChips(const QStringList &texts);
    QStringList texts() const;
    Chip *chip(int index) const { return m_chips.value(index); }
    void setChecked(int index, bool checked);
    QList<int> checkedIndexes() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void selectionChanged(const QList<int> &checked);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applySpacing();

    Mode m_mode;
    FlowLayout *m_flow;
    QButtonGroup *m_group;
    QList<Chip *> m_chips;
};

} // namespace veyra
