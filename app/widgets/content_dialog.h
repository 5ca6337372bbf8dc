#pragma once

#include "widgets/dialog_overlay.h"

#include <QVariant>

namespace veyra {

// Any content shown as an awaitable dialog, without a subclass: a title, the caller's widget
// and buttons that close it with their answers. The content can close it too:
//
//     auto *dialog = new ContentDialog(title, picker);
//     dialog->addAnswerButton(L10n::tr("cancel"), ButtonKind::Text, "cancelButton", {});
//     connect(picker, &Picker::chosen, dialog, [dialog](QVariant v) { dialog->finish(v); });
//     const std::optional<QVariant> answer = co_await dialog->open(this);
class ContentDialog : public DialogOverlay
{
    Q_OBJECT

public:
    // The dialog takes the content.
    ContentDialog(const QString &title, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // A button the caller connects itself (one that closes with what the content holds).
    using DialogOverlay::addButton;
    // A button that closes the dialog with `answer`; an invalid answer dismisses it.
    QPushButton *addAnswerButton(
        const QString &text, ButtonKind kind, const QString &objectName, const QVariant &answer);
    // The dialog that shows this widget, or none.
    static ContentDialog *of(const QWidget *inside);

protected:
    QWidget *initialFocus() const override;

private:
    QWidget *m_content;
};

} // namespace veyra
