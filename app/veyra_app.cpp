#include "veyra_app.h"

#include "desktop/deep_link_service.h"
#include "desktop/windows_toast.h"
#include "engine/engine.h"
#include "services/app_navigator.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/navigator.h"

#include <QVBoxLayout>

namespace veyra {

VeyraApp::VeyraApp(QWidget *parent)
    : QWidget(parent)
    , m_navigator(new Navigator(this))
{
    setObjectName(QStringLiteral("veyraApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    appNavigatorKey().attach(m_navigator);
    m_messengerKey.attach(new NoticeHost(this, Clock::system()));
}

void appMain(const QStringList &arguments)
{
    // None of these is awaited: links wait in the deep-link service until the main screen takes
    // them, and a later start hands its link to this one or ends.
    startDetached(DeepLinkService::instance().init(), QStringLiteral("DeepLinkService.init"));
    startDetached(
        WindowsToast::handleActivation(arguments), QStringLiteral("WindowsToast.handleActivation"));
    startDetached([]() -> QCoro::Task<> { co_await WindowsToast::ensureSetup(); }(),
        QStringLiteral("WindowsToast.ensureSetup"));

    engine::Engine *engine = engine::Engine::instance();
    if (!engine || !engine->view())
        return;
    QWidget *view = engine->view();
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VeyraApp(view));
}

} // namespace veyra
