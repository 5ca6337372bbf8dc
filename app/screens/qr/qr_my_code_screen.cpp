/*
 * Builds the signed-in user's code card and rebuilds it whole when the account changes and through
 * retranslate, which also sets the page title. redraw empties the column; then, if there is a
 * user, it adds a themed card holding the avatar, the name, the login id, the white-framed QR of
 * the user link and a hint. Two stretches around the card centre it vertically. Without a user the
 * page stays empty under its bar.
 */
#include "screens/qr/qr_my_code_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "screens/page/page_frame.h"
#include "screens/qr/qr_payload.h"
#include "screens/root/media_image_access.h"
#include "screens/root/store_access.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "widgets/app_bar.h"
#include "widgets/avatar.h"
#include "widgets/look_follower.h"
#include "widgets/qr_code_view.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace veyra {

namespace {

constexpr double kAvatarDiameter = 64;

QLabel *centredLabel(const QString &text, const QString &objectName, VeyRole role)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    // Plain text keeps a nickname that looks like markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    VeyTheme::setRole(label, role);
    return label;
}

} // namespace

QrMyCodeScreen::QrMyCodeScreen(const ScreenContext &context)
    : m_context(context)
    , m_frame(new PageFrame(this))
{
    setObjectName(QStringLiteral("qrMyCodeScreen"));
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_frame->addContent(body);

    connect(m_context.store->account, &AccountState::accountChanged, this, [this] { redraw(); });
    LookFollower::follow(this, {}, [this] { retranslate(); });
}

void QrMyCodeScreen::retranslate()
{
    m_frame->bar()->setTitle(L10n::tr(QStringLiteral("my_qr")));
    redraw();
}

void QrMyCodeScreen::redraw()
{
    // Deleting each item's widget and then the item clears the old card. Stretch items have no
    // widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    if (!user)
        return;
    // A missing nickname falls back to the login id; a present but empty nickname stays empty and
    // is shown as an empty title.
    const QString name = user->nickname.value_or(user->loginId);
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("myCodeCard"));
    VeyTheme::setRole(card, VeyRole::Card);
    auto *column = new QVBoxLayout(card);
    // Kit metrics are doubles and are truncated to whole pixels for the layout.
    const int pad = int(metrics.cardPadding);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(metrics.compactGap));

    auto *avatar = new Avatar(*m_context.media->pictures);
    avatar->setObjectName(QStringLiteral("myCodeAvatar"));
    avatar->setDiameter(kAvatarDiameter);
    // A nickname that is there but empty has no letter to show; the login id lends one.
    avatar->setName(name.isEmpty() ? user->loginId : name);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(name, QStringLiteral("myCodeName"), VeyRole::Title));
    column->addWidget(centredLabel(QStringLiteral("ID: ") + user->loginId,
        QStringLiteral("myCodeLoginId"), VeyRole::Secondary));

    // White in either theme: a code on dark ground does not scan. The code brings its quiet
    // margin; the frame is only its outline.
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("myCodeFrame"));
    // The corner radius is the quiet margin plus the 1 px border, 8 + 1 = 9 px.
    frame->setStyleSheet(QStringLiteral("#myCodeFrame { background: white; border: 1px solid "
                                        "#E0E0E0; border-radius: %1px; }")
                             .arg(kCodeMargin + 1));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // The code encodes the user's id rather than the login id, behind the same prefix that
    // classifyQrText reads back as a friend code.
    auto *code = new QrCodeView(userQrPayload(user->id), kCodeSide, kCodeMargin);
    code->setObjectName(QStringLiteral("myCode"));
    frameLayout->addWidget(code);
    column->addWidget(frame, 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(L10n::tr(QStringLiteral("scan_qr_hint")),
        QStringLiteral("myCodeHint"), VeyRole::Secondary));

    m_column->addStretch(1);
    m_column->addWidget(card, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
}

} // namespace veyra
