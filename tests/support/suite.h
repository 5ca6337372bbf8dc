#pragma once

#include <QObject>
#include <QTest>

#include <memory>

// The test suites of a folder share one program; CTest runs it once per suite, naming the suite
// (its file's name without the extension) as the first argument. A suite ends with
// VEYRA_TEST_MAIN or VEYRA_TEST_GUILESS_MAIN where a program of its own would say QTEST_MAIN or
// QTEST_GUILESS_MAIN.
namespace veyra::test {

enum class SuiteApplication
{
    Widgets,
    Core
};

struct Suite
{
    const char *file;
    SuiteApplication application;
    void (*initMain)();
    std::unique_ptr<QObject> (*make)();
};

bool registerSuite(const Suite &suite);

} // namespace veyra::test

#define VEYRA_SUITE_REGISTRATION(TestObject, application)                                          \
    [[maybe_unused]] static const bool veyraSuiteRegistered##TestObject                            \
        = ::veyra::test::registerSuite(                                                            \
            { __FILE__, application, [] { QTest::Internal::callInitMain<TestObject>(); },          \
                []() -> std::unique_ptr<QObject> { return std::make_unique<TestObject>(); } });

#define VEYRA_TEST_MAIN(TestObject)                                                                \
    VEYRA_SUITE_REGISTRATION(TestObject, ::veyra::test::SuiteApplication::Widgets)
#define VEYRA_TEST_GUILESS_MAIN(TestObject)                                                        \
    VEYRA_SUITE_REGISTRATION(TestObject, ::veyra::test::SuiteApplication::Core)
