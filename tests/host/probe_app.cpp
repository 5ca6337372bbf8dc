#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

extern "C" Q_DECL_EXPORT void veyra_app_main(int argc, const char *const *argv)
{
    QJsonArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    QFile out(qEnvironmentVariable("VEYRA_PROBE_OUT"));
    if (out.open(QIODevice::WriteOnly))
        out.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
