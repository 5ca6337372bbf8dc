#pragma once

#include "widgets/content_dialog.h"

class QLabel;

namespace veyra {

// A bot's integration guide: its token with a copy icon, how to connect an outside agent, the
// downloads on the configured server, and common questions. Closes with "copy" when its copy
// button is pressed, so the caller copies the token; the copy icon asks the caller to copy it
// while the dialog stays open.
class BotGuideDialog : public ContentDialog
{
    Q_OBJECT

public:
    BotGuideDialog(const QString &name, const QString &token, const QString &serverHost,
        QWidget *parent = nullptr);

    static const QString kCopyAnswer;

Q_SIGNALS:
    // The copy icon beside the token was pressed.
    void tokenCopyRequested();

protected:
    void applyTheme() override;

private:
    QLabel *m_linkIcon;
    QLabel *m_token;
};

} // namespace veyra
