#pragma once

#include "screens/message_center/center_card.h"
#include "screens/message_center/center_item.h"
#include "screens/screen_context.h"
#include "widgets/kit_look.h"
#include "widgets/reloadable_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace veyra {

class Chip;
class EmptyState;
class MessageCenterModel;
class MessageCenterUnread;
class PaintedListView;
class SettingsRow;
class TabPages;

// The operator's inbox of what bots post into the account's bot conversations, in three tabs:
// permission requests, user consultations and system receipts. Approving, rejecting and quick
// replies are ordinary chat messages posted into the item's conversation; the bot behind it acts
// on them, and the server refuses them from anyone but an operator. Everyone can mark items and
// open their chats.
class MessageCenterScreen : public QWidget, public ReloadablePage
{
    Q_OBJECT

public:
    explicit MessageCenterScreen(const ScreenContext &context, QWidget *parent = nullptr);

    static const QStringList kPhrases;
    // A consultation card's chips show this many characters of a phrase, then "…".
    static constexpr int kChipChars = 12;
    // The grant tab's banner while requests are pending: a faint tint of the alert colour, its
    // text and icon in that colour.
    static KitLook::Tinted pendingBannerColors(const KitLook &look);

    MessageCenterModel &model() const { return *m_model; }
    // A list that failed to load is asked for again, as the retry button does.
    void reloadFailed() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list of one tab, its empty text over it.
    struct TabList
    {
        PaintedListView *view = nullptr;
        CenterCardModel *rows = nullptr;
        QLabel *empty = nullptr;
    };

    QWidget *buildTabPage(int index, QWidget *header);
    TabList makeList(const QString &name);
    QWidget *_grantHeader();
    QWidget *_consultHeader();
    QWidget *_receiptHeader();
    QWidget *_loadFailure();

    void redraw();
    void _onTabChanged();
    void _grantTab();
    void _consultTab();
    void _receiptTab();
    static void showRows(TabList &list, const QList<CenterCard> &cards, const QString &emptyText);
    CenterCard _grantCard(const CenterItem &item) const;
    CenterCard _consultCard(const CenterItem &item) const;
    CenterCard _receiptCard(const CenterItem &item) const;
    void onPart(const CenterItem &item, const QString &part);
    std::optional<CenterItem> itemOf(const QString &messageId) const;

    QCoro::Task<> _reject(CenterItem item);
    QCoro::Task<> _send(QString chatId, QString text, QString messageId);
    QCoro::Task<> _sendQuickReply(CenterItem item, QString phrase);
    void _openChat(const CenterItem &item);
    void showNotice(const QString &text);
    void applyLook();

    ScreenContext m_context;
    QPointer<MessageCenterUnread> m_unread;
    MessageCenterModel *m_model;
    bool m_onlyUnreplied = false;
    int m_lastTabIndex = 0;

    QStackedWidget *m_body;
    TabPages *m_tab;
    std::array<TabList, 3> m_lists;
    EmptyState *m_failure = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_banner = nullptr; // the grant tab's, named by what it says
    // The consultation tab's header.
    TonePill *m_unrepliedPill = nullptr;
    QPushButton *m_filter = nullptr;
    QLabel *m_targetLine = nullptr;
    QList<Chip *> m_phraseChips;
    TonePill *m_consultNote = nullptr;
    // The receipt tab's switch.
    SettingsRow *m_receiptsSwitch = nullptr;
};

} // namespace veyra
