#pragma once

#include "support/wait_limit.h"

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

// QtTest's own bound for the QTRY_ macros is five seconds, which a loaded machine can miss while
// the condition is on its way; the suites wait as long as their other waits.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::veyra::test::kWaitLimitMs)
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ::veyra::test::kWaitLimitMs)
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::veyra::test::kWaitLimitMs)
