#pragma once

#include "models/group_member_model.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

namespace veyra {

class PageFrame;

// The group's managers: an admin switch per member and, for the owner, the transfer of the
// ownership. The members are a snapshot taken when the page opens; only an admin switch that
// the server accepted changes it. Every change is reported through the change callback.
class GroupManageScreen : public QWidget
{
    Q_OBJECT

public:
    using ChangeCallback = std::function<QCoro::Task<>()>;

    GroupManageScreen(const ScreenContext &context, QString chatId, bool isOwner,
        QList<GroupMemberModel> members, ChangeCallback onChange, QWidget *parent = nullptr);

    const QList<GroupMemberModel> &members() const { return _members; }

private:
    void rebuild();
    QCoro::Task<> _setAdmin(GroupMemberModel member, bool value);
    QCoro::Task<> _transfer(GroupMemberModel member);

    ScreenContext m_context;
    QString m_chatId;
    bool m_isOwner;
    QList<GroupMemberModel> _members;
    ChangeCallback m_onChange;
    PageFrame *m_frame;
};

} // namespace veyra
