#pragma once

#include "screens/screen_context.h"
#include "screens/update/update_offer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace veyra {

class Avatar;
class CountBadge;
class SectionCard;

// The "me" pane of the main screen: the account's avatar (which changes it on a click), name and
// login id; the partner entry cards; the menu, with the message center and the console only for
// the users they are for; sign-out; and the running version with a mark when a newer one is out.
class ProfileTab : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileTab(const ScreenContext &context, QWidget *parent = nullptr);

    // The running version as the tab shows it until it has read one.
    static const QString kUnknownVersion;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct MenuItem;

    void showAccount();
    void showVersion();
    void showAvatarBusy();
    void rebuildMenu(bool messageCenter, bool admin);
    QList<MenuItem> menuItems(bool messageCenter, bool admin);
    QCoro::Task<> _loadVersion();
    QCoro::Task<> _pickAndUploadAvatar();
    void _showUpdatePrompt();
    void showAbout();
    void applyLook();
    void retranslate();

    ScreenContext m_context;
    QString _version = kUnknownVersion;
    bool _hasUpdate = false;
    std::optional<UpdateOffer> _updateInfo;
    bool _avatarBusy = false;
    bool _compressing = false;

    QWidget *m_content;
    Avatar *m_avatar;
    QLabel *m_cameraBadge;
    QLabel *m_name;
    QLabel *m_loginId;
    QVBoxLayout *m_menuPlace;
    SectionCard *m_menu = nullptr;
    std::optional<std::pair<bool, bool>> m_menuShown; // message center, console
    QPushButton *m_signOut;
    QWidget *m_versionRow;
    QLabel *m_versionText;
    CountBadge *m_updateDot;
    QLabel *m_updateText;
};

} // namespace veyra
