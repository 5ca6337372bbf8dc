#include "support/suite.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace veyra::test {

namespace {

// Filled by static initialisers, so it must exist before the first of them runs.
std::vector<Suite> &suites()
{
    static std::vector<Suite> all;
    return all;
}

QString suiteName(const Suite &suite)
{
    return QFileInfo(QString::fromUtf8(suite.file)).completeBaseName();
}

std::vector<const Suite *> findSuites(const QString &name)
{
    std::vector<const Suite *> found;
    for (const Suite &suite : suites()) {
        if (suiteName(suite) == name)
            found.push_back(&suite);
    }
    return found;
}

int listSuites(const char *program)
{
    std::fprintf(stderr, "usage: %s <suite> [QtTest options]\nsuites:\n", program);
    for (const Suite &suite : suites())
        std::fprintf(stderr, "  %s\n", qPrintable(suiteName(suite)));
    return 2;
}

// A file may hold several test objects; they run one after the other in one application.
int runSuites(const std::vector<const Suite *> &found, int argc, char **argv)
{
    bool widgets = false;
    for (const Suite *suite : found) {
        suite->initMain();
        widgets = widgets || suite->application == SuiteApplication::Widgets;
    }
    const std::unique_ptr<QCoreApplication> application = widgets
        ? std::make_unique<QApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    application->setAttribute(Qt::AA_Use96Dpi, true);
    int failures = 0;
    for (const Suite *suite : found) {
        const std::unique_ptr<QObject> testObject = suite->make();
        QTest::setMainSourcePath(suite->file);
        failures += QTest::qExec(testObject.get(), argc, argv);
    }
    return failures;
}

} // namespace

bool registerSuite(const Suite &suite)
{
    suites().push_back(suite);
    return true;
}

} // namespace veyra::test

int main(int argc, char **argv)
{
    using namespace veyra::test;
    const std::vector<const Suite *> found
        = argc > 1 ? findSuites(QString::fromLocal8Bit(argv[1])) : std::vector<const Suite *> {};
    if (found.empty())
        return listSuites(argv[0]);
    // The program keeps its media cache, tray log and hand-off key in the user's runtime folder,
    // keyed by what a suite's local server makes alike (its port, its file names): suites running
    // side by side would find each other's entries there. Each suite process gets a folder of its
    // own; suites that start the program give it theirs.
    const QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/veyra-suite-XXXXXX"));
    if (runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // QtTest reads its options from the rest, with the program's name in front.
    argv[1] = argv[0];
    return runSuites(found, argc - 1, argv + 1);
}
