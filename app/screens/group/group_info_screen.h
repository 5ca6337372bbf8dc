#pragma once

#include "models/group_info_model.h"
#include "models/group_member_model.h"
#include "screens/screen_context.h"
#include "services/api_response.h"
#include "widgets/reloadable_page.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace veyra {

class MemberGrid;
struct PromptField;
class PageFrame;
class ToggleSwitch;

// The page on which a member sees and manages a group: the members, the group's texts, the own
// remark and nickname in the group, the chat switches, the QR code, clearing the own history,
// and leaving or dissolving. Controls follow the own role; the server decides what it accepts.
// Every change goes to the server and the page then loads itself again.
class GroupInfoScreen : public QWidget, public ReloadablePage
{
    Q_OBJECT

public:
    GroupInfoScreen(
        const ScreenContext &context, const QVariantMap &arguments, QWidget *parent = nullptr);

    QString chatId() const { return m_chatId; }
    bool isLoading() const { return m_loading; }
    const std::optional<GroupInfoModel> &info() const { return m_info; }
    const QList<GroupMemberModel> &members() const { return m_members; }
    bool isMuted() const { return m_muted; }
    bool isPinned() const { return m_pinned; }
    // A load that failed is asked for again, as the error view's retry does.
    void reloadFailed() override;

private:
    QString myRole() const;
    bool _isOwner() const;
    bool _canManage() const;
    QString _myId() const;
    QString _name() const;

    QCoro::Task<> _load();
    QCoro::Task<> _afterChange();
    // The management page's change callback, which must not outlive this page.
    static QCoro::Task<> afterChangeOf(QPointer<GroupInfoScreen> page);
    void rebuild();
    QWidget *buildContent();
    QWidget *buildMembersCard(bool manager);
    QWidget *buildGroupCard(bool manager);
    QWidget *buildChatCard();
    void readSwitchesFromStore();
    void _toast(const QString &text, bool error = false);

    QCoro::Task<bool> _confirm(QString title, QString message, QString action = {});
    // A group text in a dialog with "取消" and "保存"; none when cancelled.
    QCoro::Task<std::optional<QString>> askGroupText(QString title, PromptField field);
    QCoro::Task<> _saveMemberProfile(std::optional<QString> alias, std::optional<QString> remark,
        std::optional<bool> savedToContacts);
    QCoro::Task<> updateGroup(QString field, QString value, QString success);

    QCoro::Task<> _toggleMute(bool on);
    QCoro::Task<> _togglePin(bool on);
    // Mute and pin: the switch moves only once the server has taken the change. `shownValue` is
    // a member, touched only while the page is shown.
    QCoro::Task<> _setChatSwitch(QCoro::Task<ApiResponse> sending, bool &shownValue, bool on);
    QCoro::Task<> _toggleSaveToContacts(bool on);
    QCoro::Task<> _editName();
    QCoro::Task<> _viewAnnouncement();
    QCoro::Task<> _editAnnouncement();
    QCoro::Task<> _editDescription();
    QCoro::Task<> _editMyAlias();
    QCoro::Task<> _editGroupRemark();
    QCoro::Task<> _showQr();
    void _openSearch();
    QCoro::Task<> _openGroupManage();
    QCoro::Task<> _clearHistory();
    // Leaving and dissolving end alike: once the server took it, the group's pages close.
    QCoro::Task<> _quitGroup(bool dissolve);
    // Leaving and dissolving: the list first, then back to the first page.
    QCoro::Task<> closeAfterLeaving();

    // The member sheet and its actions.
    QCoro::Task<> _showMemberActions(GroupMemberModel member);
    QCoro::Task<> _removeMember(GroupMemberModel member);
    QCoro::Task<> _setAdmin(GroupMemberModel member, bool isAdmin);
    QCoro::Task<> _transferOwner(GroupMemberModel member);

    // Adding people.
    QSet<QString> memberIds() const;
    QCoro::Task<> _addMember();
    QCoro::Task<> _addMemberById();
    QCoro::Task<std::optional<QString>> _resolveUserId(QString text);
    QCoro::Task<> _addMembersFromFriends();

    void start(QCoro::Task<> task, const char *where);

    ScreenContext m_context;
    QString m_chatId;
    QString m_openedName;
    std::optional<GroupInfoModel> m_info;
    QList<GroupMemberModel> m_members;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_muted = false;
    bool m_pinned = false;
    std::optional<QString> m_myAlias;
    std::optional<QString> m_myRemark;
    bool m_savedToContacts = false;

    PageFrame *m_frame;
};

} // namespace veyra
