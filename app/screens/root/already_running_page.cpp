#include "screens/root/already_running_page.h"

#include "theme/theme.h"
#include "utils/log_categories.h"
#include "widgets/empty_state.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace veyra {

AlreadyRunningPage::AlreadyRunningPage(bool keepsLink, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("alreadyRunningPage"));
    // The language is a preference of the profile, which belongs to the other process: the
    // program's default language is used.
    QString text = QStringLiteral("Veyra 已在运行，但没有回应。\n请切换到已打开的 Veyra 窗口；"
                                  "如果找不到它，请结束该进程后再启动。");
    if (keepsLink)
        text += QStringLiteral("\n要打开的链接会在它回应后转交给它。");
    auto *message = new EmptyState(KitIcon::Info, text);
    message->setAction(QStringLiteral("退出"));
    connect(message, &EmptyState::actionTriggered, this, &AlreadyRunningPage::quitRequested);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message);
    VeyTheme::apply(this,
        VeyTheme::_buildLightTheme(
            QString(), VeyTheme::lineHeightOf(VeyTheme::kDefaultFontSizeLevel)),
        VeyTheme::textScaleOf(VeyTheme::kDefaultFontSizeLevel));
}

void showAlreadyRunning(QWidget *view, const std::optional<QString> &link)
{
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new AlreadyRunningPage(link.has_value(), view);
    layout->addWidget(page);
    QObject::connect(
        page, &AlreadyRunningPage::quitRequested, page, [] { QCoreApplication::quit(); });
    qCInfo(lcUi) << "already running page: shown";
}

} // namespace veyra
