#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QPushButton;

namespace veyra {

class ConversationListStates;
class EmptyState;
class ListRowModel;
class PaintedListView;
class SettingsRow;

// The groups pane of the main screen: the entry that joins a group, the account's group chats
// as the store lists them, and the floating button that creates a group. It keeps nothing of its
// own; every change of the conversation list redraws it. A list that could not be loaded, with no
// groups from before, is a failure with a way to ask again, never "no groups".
class GroupsTab : public QWidget
{
    Q_OBJECT

public:
    explicit GroupsTab(const ScreenContext &context, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showGroups();
    void openChat(const QString &chatId, const QString &title);
    QCoro::Task<> _joinGroupDialog();
    QCoro::Task<> _createGroup();
    void placeCreateButton();
    void applyLook();
    void retranslate();

    ScreenContext m_context;
    SettingsRow *m_joinEntry;
    ConversationListStates *m_body;
    ListRowModel *m_model;
    PaintedListView *m_list;
    EmptyState *m_empty;
    QPushButton *m_create;
};

} // namespace veyra
