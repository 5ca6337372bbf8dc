#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;

namespace veyra {

class Avatar;
class SettingsRow;

// The settings of one private conversation: a group started with the chat partner and chosen
// friends, search in the conversation, mute and pin, this conversation's own background,
// clearing the user's copy of the history, and blocking the partner. Its only data of its own is
// the conversation's background preference.
class PrivateInfoScreen : public QWidget
{
    Q_OBJECT

public:
    // Opened by name: chatId, title, and peerId when the opener knows the partner.
    PrivateInfoScreen(const ScreenContext &context, const QVariantMap &arguments);

    // The members of a group started here: the partner first, then the chosen friends in the
    // order chosen, each once.
    static QStringList groupMemberIds(const QString &peerId, const QStringList &chosen);
    // What the background row shows for a stored choice (none: the global one).
    static QString backgroundLabel(const std::optional<QString> &choice);
    static QString backgroundKey(const QString &chatId);

    bool isMuted() const { return _muted; }
    bool isPinned() const { return _pinned; }

private:
    void _loadBg();
    QCoro::Task<> _addMembers();
    void _openSearch();
    QCoro::Task<> _toggleMute(bool value);
    QCoro::Task<> _togglePin(bool value);
    // Mute and pin alike: shows the value at once and puts the old one back when refused.
    QCoro::Task<> toggleSwitch(bool mute, bool value);
    QCoro::Task<> _pickChatBg();
    QCoro::Task<> _clearHistory();
    QCoro::Task<> _block();
    QWidget *buildMemberCard();
    QWidget *buildSettingsCard();
    void showSwitches();
    void applyLook();

    ScreenContext m_context;
    QString m_chatId;
    QString m_title;
    std::optional<QString> m_peerId;
    bool _muted = false;
    bool _pinned = false;
    std::optional<QString> _background;

    Avatar *m_member;
    SettingsRow *m_mute;
    SettingsRow *m_pin;
    SettingsRow *m_backgroundRow;
    QLabel *m_backgroundValue;
    SettingsRow *m_blockRow;
    QLabel *m_addTile;
};

} // namespace veyra
