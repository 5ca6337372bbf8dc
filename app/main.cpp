#include "engine/engine.h"
#include "veyra_app.h"

#include <QStringList>

// The engine calls this with the command-line arguments after the program name, as UTF-8.
extern "C" Q_DECL_EXPORT void veyra_app_main(int argc, const char *const *argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    veyra::appMain(arguments);
}
