#pragma once

#include <QWidget>

class QTextLayout;

namespace veyra {

// A label for plain text of one or more lines, its lines at the line height of the theme in force
// at its place. Text wraps at word boundaries (anywhere in a word too long for a line); a line
// break in the text starts a new line. The font and colour are the widget's (body text by default).
// It is laid out at every size question and paint, so it keeps no more of a text than such a text
// shows anywhere (a longer one ends in an ellipsis).
class VeyTextLabel : public QWidget
{
    Q_OBJECT

public:
    explicit VeyTextLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The text as shown.
    QString text() const { return m_text; }
    void setText(const QString &text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double lineHeight() const;
    // Answers the height of the laid-out text.
    double layOut(QTextLayout &layout, double width) const;

    QString m_text;
};

} // namespace veyra
