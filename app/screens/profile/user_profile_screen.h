#pragma once

#include "models/user_model.h"
#include "screens/screen_context.h"
#include "utils/json.h"
#include "widgets/reloadable_page.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace veyra {

class Avatar;
class ElidedLabel;
class PageFrame;
class SectionCard;

// Another user's profile card as the server describes it for the signed-in viewer, with the
// viewer's actions on that user: a friend request with a greeting, the private chat (made on
// demand) and blocking. Everything shown after an action comes from reloading the profile.
class UserProfileScreen : public QWidget, public ReloadablePage
{
    Q_OBJECT

public:
    // Opened by name: userId, and what the opener knows already, nickname and avatarUrl.
    UserProfileScreen(const ScreenContext &context, const QVariantMap &arguments);

    // The greeting a friend request starts with.
    static QString greetingOf(const std::optional<UserModel> &viewer);

    // The action row of a loaded profile.
    struct Actions
    {
        bool shown = false; // none on the viewer's own profile
        bool isFriend = false; // one button "发消息"; else the request button and "发消息"
        QString requestText {};
        bool requestEnabled = false;
        bool chatEnabled = false;
        bool operator==(const Actions &) const = default;
    };
    static Actions actionsOf(const Json &profile, bool busy);

    bool isLoading() const { return _loading; }
    bool isBusy() const { return _busy; }
    // A profile that failed to load is asked for again.
    void reloadFailed() override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _addFriend();
    QCoro::Task<> _openChat();
    QCoro::Task<> _showMore();
    QCoro::Task<> _toggleBlock();
    void _toast(const QString &text);
    QWidget *_row(const QString &label, const QString &value);
    void setBusy(bool busy);
    // Shows the spinner, the error or the profile, whichever the state asks for.
    QWidget *buildHeader();
    QWidget *buildActions();
    void connectActions();
    void showState();
    void showProfile(const Json &profile);
    void applyLook();

    ScreenContext m_context;
    QString m_userId;
    std::optional<QString> m_nicknameArgument;
    std::optional<QString> m_avatarArgument;
    std::optional<Json> _profile;
    bool _loading = true;
    QString _error;
    bool _busy = false;
    RequestGeneration m_loads;

    PageFrame *m_frame;
    QToolButton *m_more;
    Avatar *m_avatar;
    ElidedLabel *m_title;
    QLabel *m_nicknameAside;
    QLabel *m_loginId;
    QLabel *m_publicId;
    QVBoxLayout *m_detailsPlace;
    SectionCard *m_details = nullptr;
    QWidget *m_actions;
    QPushButton *m_request;
    QPushButton *m_chat; // a friend's one button
    QPushButton *m_chatAside; // beside the request button
};

} // namespace veyra
