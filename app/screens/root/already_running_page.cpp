/*
 * Shows a page in place of the program while another process holds the profile. The constructor
 * shows the hand-over message with a quit button. showNoAnswer swaps in the icon and text for a
 * process that does not respond. showAlreadyRunning lays the page into a bare view, themes it and
 * ties its button to quitting, and removeAlreadyRunning deletes the page and the view's layout so
 * the real root can lay itself into the same view.
 */
#include "screens/root/already_running_page.h"

#include "providers/display_choices.h"
#include "theme/theme.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"
#include "widgets/empty_state.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace veyra {

// The texts are fixed, in the program's default language: none of them is in the text table.
AlreadyRunningPage::AlreadyRunningPage(bool keepsLink, QWidget *parent)
    : QWidget(parent)
    , m_keepsLink(keepsLink)
    , m_message(new EmptyState(KitIcon::OpenInNew, QStringLiteral("Veyra 已在运行，正在转交给它…")))
{
    setObjectName(QStringLiteral("alreadyRunningPage"));
    // Its own ground: the window has nothing else to show behind it.
    VeyTheme::setRole(this, VeyRole::Page);
    // Lets a plain QWidget paint the background its role gives it; without it the page would be
    // transparent.
    setAttribute(Qt::WA_StyledBackground);
    m_message->setObjectName(QStringLiteral("alreadyRunningMessage"));
    m_message->setAction(QStringLiteral("退出"));
    // The page only emits the signal; quitting is connected by whoever places it, as
    // showAlreadyRunning does.
    connect(m_message, &EmptyState::actionTriggered, this, &AlreadyRunningPage::quitRequested);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
}

void AlreadyRunningPage::showNoAnswer()
{
    QString text = QStringLiteral("Veyra 已在运行，但没有回应。\n请切换到已打开的 Veyra 窗口；"
                                  "如果找不到它，请结束该进程，Veyra 随后会在这里启动。");
    // The extra line appears only for a page built with keepsLink, which showAlreadyRunning sets
    // when it was given a link.
    if (m_keepsLink)
        text += QStringLiteral("\n要打开的链接会在它回应后转交给它，或在这里启动后打开。");
    m_message->setIcon(KitIcon::Info);
    m_message->setText(text);
    qCInfo(lcUi) << "already running page: no answer";
}

AlreadyRunningPage *showAlreadyRunning(QWidget *view, const std::optional<QString> &link)
{
    // The view must have no layout yet; removeAlreadyRunning deletes this one so that a later
    // layout can be installed.
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new AlreadyRunningPage(link.has_value(), view);
    const double lineHeight = VeyTheme::lineHeightOf(VeyTheme::kDefaultFontSizeLevel);
    // A missing dark-mode value counts as light. The default font size level is used both for line
    // height and text scale.
    VeyTheme::apply(page,
        PreferenceStore::peekBool(DisplayChoices::kDarkModeKey).value_or(false)
            ? VeyTheme::_buildDarkTheme(QString(), lineHeight)
            : VeyTheme::_buildLightTheme(QString(), lineHeight),
        VeyTheme::textScaleOf(VeyTheme::kDefaultFontSizeLevel));
    layout->addWidget(page);
    // The page is the context object, so the connection ends when the page is deleted.
    QObject::connect(
        page, &AlreadyRunningPage::quitRequested, page, [] { QCoreApplication::quit(); });
    qCInfo(lcUi) << "already running page: handing over";
    return page;
}

void removeAlreadyRunning(QWidget *view)
{
    // The layout goes too: the program's root lays itself into the view afresh.
    delete view->findChild<AlreadyRunningPage *>(QString(), Qt::FindDirectChildrenOnly);
    delete view->layout();
}

} // namespace veyra
