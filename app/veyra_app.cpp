#include "veyra_app.h"

#include "engine/engine.h"
#include "services/app_navigator.h"
#include "utils/clock.h"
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
    Q_UNUSED(arguments)
    engine::Engine *engine = engine::Engine::instance();
    if (!engine || !engine->view())
        return;
    QWidget *view = engine->view();
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VeyraApp(view));
}

} // namespace veyra
