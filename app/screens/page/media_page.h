#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace veyra {

// A full-window page for one picture or video: black in either theme, with only a white back
// arrow above the content. The arrow closes the page.
class MediaPage : public QWidget
{
    Q_OBJECT

public:
    explicit MediaPage(QWidget *parent = nullptr);

    // Fills the page under the arrow; the page takes it.
    void setContent(QWidget *content);
    QToolButton *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook();

    QToolButton *m_back;
    QVBoxLayout *m_layout;
};

} // namespace veyra
