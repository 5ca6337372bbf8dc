#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

namespace veyra {

// The thin bar of the chat's full-screen reading mode: a back arrow when the page can be closed,
// the title on one line, and the way out of full screen.
class ChatFullscreenBar : public QWidget
{
    Q_OBJECT

public:
    explicit ChatFullscreenBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setCanGoBack(bool canGoBack);
    // The chat's panel colour, drawn nearly opaque, and the line under the bar.
    void setColors(const QColor &panel, const QColor &border);

Q_SIGNALS:
    void backRequested();
    void exitRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    void applyLook();
    void elideTitle();

    QString m_fullTitle;
    QColor m_panel;
    QColor m_border;
    QToolButton *m_back;
    QLabel *m_title;
    QToolButton *m_exit;
};

} // namespace veyra
