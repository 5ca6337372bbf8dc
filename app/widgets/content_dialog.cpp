/*
 * Wraps a caller's widget in a titled, awaitable dialog. Answer buttons finish or dismiss it, of
 * finds the dialog around a widget, and initialFocus picks the control that takes the keyboard
 * first.
 */
#include "widgets/content_dialog.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

ContentDialog::ContentDialog(const QString &title, QWidget *content, QWidget *parent)
    : DialogOverlay(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("contentDialog"));
    setTitle(title);
    body()->addWidget(content);
}

QPushButton *ContentDialog::addAnswerButton(
    const QString &text, ButtonKind kind, const QString &objectName, const QVariant &answer)
{
    QPushButton *button = addButton(text, kind, objectName);
    // The answer is captured by value. An invalid QVariant dismisses the dialog instead of
    // finishing it.
    connect(button, &QPushButton::clicked, this, [this, answer] {
        if (answer.isValid())
            finish(answer);
        else
            dismiss();
    });
    return button;
}

ContentDialog *ContentDialog::of(const QWidget *inside)
{
    // The walk starts at the widget's parent, so the widget itself is never returned.
    for (QWidget *w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<ContentDialog *>(w))
            return dialog;
    }
    return nullptr;
}

QWidget *ContentDialog::initialFocus() const
{
    // The content's first control that takes the keyboard, else the panel.
    for (QWidget *w = m_content; w; w = w->nextInFocusChain()) {
        // The focus chain is walked from the content and stops at the first widget outside it. The
        // first widget that takes Tab focus wins, the content itself included.
        if (w != m_content && !m_content->isAncestorOf(w))
            break;
        if (w->focusPolicy() & Qt::TabFocus)
            return w;
    }
    return DialogOverlay::initialFocus();
}

} // namespace veyra
