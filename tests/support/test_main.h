#pragma once
// Many test classes in one executable. A test file ends with VEMRA_TEST_MAIN(Class) (or the
// GUILESS/E2E forms) instead of Qt Test's QTEST_MAIN; the folder's executable then runs the test
// named by its first argument, the file's name without extension ("tst_store"), with the rest of
// the arguments handed to Qt Test as usual:  tests_state tst_store -v2 someFunction
// Without an argument it lists the tests it holds.

#include "test_main.h"

#include <QtTest/QTest>

namespace vemra::test {

using RunTest = int (*)(int argc, char** argv);

// Made by the macros below, once per test file, before main() runs.
struct Registration {
    Registration(const char* sourceFile, RunTest run);
};

// The shared main(): picks the registered test by name.
int runNamedTest(int argc, char** argv);

} // namespace vemra::test

// The body of Qt Test's own main, in a function of the file's own.
#define VEMRA_TEST_RUNNER(TestObject, ...)                                                                             \
    static int vemraRun##TestObject(int argc, char* argv[])                                                            \
    {                                                                                                                  \
        QTest::Internal::callInitMain<TestObject>();                                                                   \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }                                                                                                                  \
    static const vemra::test::Registration vemraRegistration##TestObject(__FILE__, &vemraRun##TestObject);

// The application type Qt Test would choose for what the executable links.
#define VEMRA_TEST_MAIN(TestObject) VEMRA_TEST_RUNNER(TestObject, QTEST_MAIN_SETUP())
#define VEMRA_TEST_GUILESS_MAIN(TestObject) VEMRA_TEST_RUNNER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
// Real windows on the display that is given (xcb); without one, offscreen, and the test skips itself.
#define VEMRA_E2E_MAIN(TestObject)                                                                                     \
    VEMRA_TEST_RUNNER(TestObject, if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");      \
                      QGuiApplication app(argc, argv);)
