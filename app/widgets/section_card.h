#pragma once

#include <QFrame>

class QVBoxLayout;

namespace veyra {

// The card of a settings section: rows one below the other, thin dividers between them.
class SectionCard : public QFrame
{
    Q_OBJECT

public:
    explicit SectionCard(QWidget *parent = nullptr);

    // Appends a row; a divider goes in front of every row but the first.
    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();

    QVBoxLayout *m_layout;
    int m_rows = 0;
};

} // namespace veyra
