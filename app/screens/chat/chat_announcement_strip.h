#pragma once

#include <QColor>
#include <QWidget>

namespace veyra {

// A group's announcement above the chat's messages: the heading and the text cut after four
// lines, or after forty while unfolded; a press anywhere folds or unfolds it.
class ChatAnnouncementStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFoldedLines = 4;
    static constexpr int kUnfoldedLines = 40;
    // The strip is pale yellow in both themes; its heading, icons and chevron are amber deep
    // enough to read on it.
    static QColor ground();
    static QColor amber();

    explicit ChatAnnouncementStrip(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // The lines shown now, the last one with its ellipsis when the text goes on: as many as the
    // strip's height holds where the chat gives it less than its lines need.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList linesAt(int width, int limit) const;
    int lineLimit() const;
    int textTop() const;
    QFont textFont() const;
    QFont headingFont() const;
    int textWidth(int width) const;

    QString m_text;
    bool m_expanded = false;
};

} // namespace veyra
