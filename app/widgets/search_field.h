#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace veyra {

class Spinner;

// A rounded search box: a search icon, the typed text with a hint, and optionally a trailing
// button or, while busy, a spinner in its place. Enter submits the text.
class SearchField : public QWidget
{
    Q_OBJECT

public:
    // The most a query holds, in UTF-16 units: a phrase of a name or a message is what one looks
    // for, and the server takes far more in the address of its request. A single-line field lays
    // its whole text out again at every key, so a query of this many emoji still takes a key
    // within a frame.
    static constexpr qsizetype kQueryLimit = 100;

    explicit SearchField(const QString &hint = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setHint(const QString &hint);
    QLineEdit *editor() const { return m_editor; }

    // A trailing text button; an empty text removes it.
    void setTrailingButton(const QString &text);
    QToolButton *trailingButton() const { return m_trailing; }
    void setBusy(bool busy);
    bool isBusy() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted(const QString &text);
    void trailingClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();
    void layoutChildren();

    QLineEdit *m_editor;
    QToolButton *m_trailing;
    Spinner *m_spinner;
};

} // namespace veyra
