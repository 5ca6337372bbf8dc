#pragma once

#include <QLabel>

namespace veyra {

// One line of plain text, cut with an ellipsis where it does not fit. It keeps no more of a text
// than one line can show, so neither its size nor its paint measures the rest.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // In place of QLabel's: the text cut to one line's worth.
    void setText(const QString &text);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace veyra
