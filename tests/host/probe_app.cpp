// A stand-in application library for the host's tests. Run by the real program (VEYRA_PROBE_OUT
// set), it records what it received and saw, then ends the program through the window-management
// plugin. Loaded by a test's own window (no VEYRA_PROBE_OUT), it only fills the view.
#include "engine/engine.h"
#include "engine/plugins/window_manager_plugin.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QJsonObject s_record;

// Notes whether the window was visible when the engine first painted the view.
class PaintProbe : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!s_record.contains(QLatin1String("visibleAtFirstPaint")))
            s_record.insert(QStringLiteral("visibleAtFirstPaint"), window()->isVisible());
        QLabel::paintEvent(event);
    }
};

void writeRecord()
{
    QFile out(qEnvironmentVariable("VEYRA_PROBE_OUT"));
    if (out.open(QIODevice::WriteOnly))
        out.write(QJsonDocument(s_record).toJson(QJsonDocument::Compact));
}

} // namespace

extern "C" Q_DECL_EXPORT void veyra_app_main(int argc, const char *const *argv)
{
    using namespace veyra::engine;
    Engine *engine = Engine::instance();
    auto *layout = new QVBoxLayout(engine->view());
    layout->addWidget(new PaintProbe(QStringLiteral("probe"), engine->view()));
    if (!qEnvironmentVariableIsSet("VEYRA_PROBE_OUT"))
        return;

    QJsonArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    s_record.insert(QStringLiteral("arguments"), arguments);
    QWidget *window = engine->view()->window();
    s_record.insert(QStringLiteral("visibleAtEntry"), window->isVisible());
    s_record.insert(QStringLiteral("platform"), QGuiApplication::platformName());
    QObject::connect(engine, &Engine::frameDrawn, engine, [window] {
        if (s_record.contains(QLatin1String("visibleAfterFirstFrame")))
            return;
        s_record.insert(QStringLiteral("visibleAfterFirstFrame"), window->isVisible());
        s_record.insert(QStringLiteral("title"), window->windowTitle());
        const QRect frame = window->frameGeometry();
        s_record.insert(QStringLiteral("geometry"),
            QJsonArray { frame.x(), frame.y(), window->width(), window->height() });
        writeRecord();
        // Held back first, then ended for good: the program must still exit.
        WindowManagerPlugin *windows = findPlugin<WindowManagerPlugin>();
        windows->setPreventClose(true);
        window->close();
        windows->destroy();
    });
}
