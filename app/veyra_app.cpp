#include "veyra_app.h"

#include "engine/engine.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace veyra {

VeyraApp::VeyraApp(QWidget *parent)
    : QWidget(parent)
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("veyraApp"));
    m_pages->setObjectName(QStringLiteral("pages"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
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
