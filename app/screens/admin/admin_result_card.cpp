/*
 * Builds the result card: an optional header with a check icon and the title, a column of text
 * rows, an error box and a footnote, the last two hidden at first. setRows and setErrors delete
 * their column's labels before adding new ones, so repeated results do not pile up. setErrors and
 * setFootnote show their part only when it has content. applyLook draws the check icon from the
 * current look and does nothing on the untitled card, whose m_check stays null.
 */
#include "screens/admin/admin_result_card.h"

#include "screens/admin/admin_look.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

namespace {

// Takes items from the front until none are left, deleting each item's widget and then the item;
// the columns cleared here hold only labels.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

AdminResultCard::AdminResultCard(const QString &title, QWidget *parent)
    : QFrame(parent)
    , m_rows(new QVBoxLayout)
    , m_errorBox(new QWidget)
    , m_errors(new QVBoxLayout)
    , m_footnote(new QLabel)
{
    setObjectName(QStringLiteral("adminResultCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(int(AdminLook::kGap));
    // Without a title the card has no margins, no card role and no header, so m_check stays null.
    if (title.isEmpty()) {
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        VeyTheme::setRole(this, VeyRole::Card);
        const int padding = int(AdminLook::kErrorPadding);
        layout->setContentsMargins(padding, padding, padding, padding);
        auto *header = new QHBoxLayout;
        m_check = new QLabel;
        auto *heading = new QLabel(title);
        heading->setObjectName(QStringLiteral("adminResultTitle"));
        VeyTheme::setRole(heading, VeyRole::Title);
        header->addWidget(m_check);
        header->addWidget(heading, 1);
        layout->addLayout(header);
    }
    m_rows->setContentsMargins(0, 0, 0, 0);
    // Rows sit at half the card's gap from each other.
    m_rows->setSpacing(int(AdminLook::kGap) / 2);
    layout->addLayout(m_rows);

    auto *errorLayout = new QVBoxLayout(m_errorBox);
    // The top margin of one gap separates the error box from the rows above it.
    errorLayout->setContentsMargins(0, int(AdminLook::kGap), 0, 0);
    auto *errorHeading = new QLabel(QStringLiteral("错误："));
    errorHeading->setObjectName(QStringLiteral("adminResultErrorHeading"));
    VeyTheme::setRole(errorHeading, VeyRole::Error);
    errorLayout->addWidget(errorHeading);
    m_errors->setContentsMargins(0, 0, 0, 0);
    errorLayout->addLayout(m_errors);
    m_errorBox->hide();
    layout->addWidget(m_errorBox);

    m_footnote->setObjectName(QStringLiteral("adminResultFootnote"));
    // Plain text, so a footnote from the server is never read as rich text.
    m_footnote->setTextFormat(Qt::PlainText);
    m_footnote->setWordWrap(true);
    m_footnote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    VeyTheme::setRole(m_footnote, VeyRole::Secondary);
    m_footnote->hide();
    layout->addWidget(m_footnote);
    // applyLook is registered here to draw the check.
    followLook(this, &AdminResultCard::applyLook);
}

QLabel *AdminResultCard::rowLabel(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void AdminResultCard::setRows(const QList<std::pair<QString, QString>> &rows)
{
    clear(m_rows);
    int number = 0;
    for (const auto &[label, value] : rows) {
        // Each row reads "label：value" and is named by its place, starting at adminResultRow0.
        QLabel *row = rowLabel(
            label + QStringLiteral("：") + value, QStringLiteral("adminResultRow%1").arg(number++));
        VeyTheme::setRole(row, VeyRole::Body);
        m_rows->addWidget(row);
    }
}

void AdminResultCard::setErrors(const QStringList &errors)
{
    clear(m_errors);
    int number = 0;
    for (const QString &error : errors) {
        QLabel *row = rowLabel(
            QStringLiteral("· ") + error, QStringLiteral("adminResultError%1").arg(number++));
        VeyTheme::setRole(row, VeyRole::Secondary);
        m_errors->addWidget(row);
    }
    m_errorBox->setVisible(!errors.isEmpty());
}

void AdminResultCard::setFootnote(const QString &footnote)
{
    m_footnote->setText(footnote);
    m_footnote->setVisible(!footnote.isEmpty());
}

void AdminResultCard::applyLook()
{
    if (!m_check)
        return;
    const KitLook look = KitLook::at(this);
    // The icon side is rounded up, so a metric of 20.5 gives a 21-pixel pixmap.
    const int side = qCeil(look.metrics.settingsRowIcon);
    m_check->setPixmap(
        kitIcon(KitIcon::Check, AdminLook::accent(look.palette())).pixmap(side, side));
}

} // namespace veyra
