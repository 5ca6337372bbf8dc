#pragma once

#include "screens/screen_context.h"
#include "utils/json.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QLayout;

namespace veyra {

class Avatar;
class ElidedLabel;
class PageFrame;
class SettingsRow;
class Spinner;

// The short card of a group: its avatar, which the owner or an administrator replaces with a
// picture prepared and uploaded here; its name, number and member count; saving it to the
// contacts; and the way on to the group's information page and into its chat.
class GroupProfileScreen : public QWidget
{
    Q_OBJECT

public:
    // Opened by name: chatId, and what the conversation row knows, name and avatarUrl.
    GroupProfileScreen(const ScreenContext &context, const QVariantMap &arguments);

    bool isLoading() const { return _loading; }
    bool isUploading() const { return _uploading; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _pickAndUploadAvatar();
    QCoro::Task<> _toggleSavedToContacts();
    QCoro::Task<> openGroupInfo();
    void copyGroupNumber();
    SettingsRow *_row(const QString &objectName, const QString &label, bool showChevron = true);
    QWidget *buildColumn();
    QLayout *buildHead();
    void connectActions();
    void showState();
    void showUpload();
    void applyLook();

    ScreenContext m_context;
    QString m_chatId;
    QString m_nameArgument;
    QString m_avatarArgument;
    std::optional<Json> _info;
    bool _loading = true;
    bool _uploading = false;
    bool _compressing = false;
    RequestGeneration m_loads;

    PageFrame *m_frame;
    Avatar *m_avatar;
    QWidget *m_badge;
    QLabel *m_camera;
    Spinner *m_badgeSpinner;
    ElidedLabel *m_name;
    QLabel *m_uploadLine;
    SettingsRow *m_nameRow;
    ElidedLabel *m_nameValue;
    SettingsRow *m_numberRow;
    ElidedLabel *m_numberValue;
    SettingsRow *m_membersRow;
    ElidedLabel *m_membersValue;
    SettingsRow *m_contactsRow;
    QPushButton *m_enter;
};

} // namespace veyra
