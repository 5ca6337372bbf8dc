/*
 * One row in a contact search list: an avatar, the display name, an "ID: " line with the login id,
 * and a single button. The row never acts on its own. A button click is re-emitted as
 * actionClicked, and the owner can use isFriend and contact to decide what to do. The button text
 * is set only by retranslate, which runs through LookFollower, so it tracks language changes.
 */
#include "screens/contacts/search_result_row.h"

#include "l10n.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "widgets/avatar.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

SearchResultRow::SearchResultRow(
    MediaPictureLoader &pictures, const ContactModel &contact, bool isFriend, QWidget *parent)
    : QWidget(parent)
    , m_contact(contact)
    , m_isFriend(isFriend)
    , m_button(new QPushButton)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("searchResultRow"));
    // The same name feeds both the avatar and the title, so the two always agree.
    const QString name = nameOf(contact);

    auto *avatar = new Avatar(pictures);
    avatar->setDiameter(metrics.listAvatar);
    avatar->setName(name);
    auto *title = new QLabel(name);
    title->setObjectName(QStringLiteral("resultName"));
    title->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(title, VeyRole::Title);
    auto *subtitle = new QLabel(QStringLiteral("ID: ") + contact.loginId);
    subtitle->setObjectName(QStringLiteral("resultLoginId"));
    subtitle->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(subtitle, VeyRole::Secondary);
    m_button->setObjectName(QStringLiteral("resultAction"));
    // The button's enabled state is fixed here, at construction, from whether the contact has an
    // id.
    VeyTheme::setRole(m_button, VeyRole::OutlinedButton);
    // A row whose person is unknown (a conversation without a peer) has nothing to act on.
    m_button->setEnabled(!contact.id.isEmpty());

    auto *text = new QVBoxLayout;
    text->setSpacing(int(metrics.listLineGap));
    text->addWidget(title);
    text->addWidget(subtitle);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(metrics.listPadding), int(metrics.listVerticalPadding),
        int(metrics.listPadding), int(metrics.listVerticalPadding));
    layout->setSpacing(int(metrics.listGap));
    layout->addWidget(avatar);
    // Stretch 1 lets the text column take the free width, which pushes the button to the right
    // edge.
    layout->addLayout(text, 1);
    layout->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, this, &SearchResultRow::actionClicked);
    // The look callback is empty because nothing here is drawn by hand. Only the language callback
    // matters.
    LookFollower::follow(this, {}, [this] { retranslate(); });
}

QString SearchResultRow::nameOf(const ContactModel &contact)
{
    // A nickname that is present but empty is returned as it is. Only a missing nickname falls
    // back to the login id.
    return contact.nickname.value_or(contact.loginId);
}

void SearchResultRow::retranslate()
{
    // The message button's text is fixed; the request button's follows the language.
    m_button->setText(
        m_isFriend ? QStringLiteral("发消息") : L10n::tr(QStringLiteral("add_friend")));
}

} // namespace veyra
