#pragma once

#include "models/message_model.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QToolButton;

namespace veyra {

// The strip above the composer while a message is being replied to: whom, a one-line preview of
// what, and a close button.
class ReplyBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPreviewLength = 30;

    explicit ReplyBar(QWidget *parent = nullptr);

    // "正在回复 " and the sender's nickname, "用户" without one.
    // The title's accent green, deepened or lightened where it would not read on the panel.
    static QColor titleColor(const QColor &panel);
    static QString titleFor(const MessageModel &target);
    // The target's display text, cut after kPreviewLength characters with "...".
    static QString previewFor(const MessageModel &target);

    void setTarget(const std::optional<MessageModel> &target);
    void setColors(const QColor &panel, const QColor &muted);
    const QString &titleText() const { return m_titleText; }
    const QString &previewText() const { return m_previewText; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_close;
    QString m_titleText;
    QString m_previewText;
    QColor m_panel;
    QColor m_muted;
};

} // namespace veyra
