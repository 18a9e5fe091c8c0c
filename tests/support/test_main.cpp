/*
 * Keeps a table from test name to run function, filled by Registration objects before main()
 * starts, and runs the entry that the first argument names.
 */
#include "test_main.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace vemra::test {

namespace {

// The map is created on first use, because registrations in other source files run during static
// initialisation, whose order across files is not fixed.
std::map<std::string, RunTest>& registry()
{
    static std::map<std::string, RunTest> tests;
    return tests;
}

// "…/tests/client/state/tst_store.cpp" -> "tst_store"
std::string testName(const char* sourceFile)
{
    std::string name(sourceFile);
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

Registration::Registration(const char* sourceFile, RunTest run)
{
    const auto [_, added] = registry().emplace(testName(sourceFile), run);
    // The folder is not part of the name, so a/tst_x.cpp and b/tst_x.cpp collide, and the program
    // ends before main().
    if (!added) {
        std::fprintf(stderr, "two tests are named %s\n", testName(sourceFile).c_str());
        std::abort();
    }
}

int runNamedTest(int argc, char** argv)
{
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test options]\ntests:\n", argv[0]);
        for (const auto& [name, _] : registry())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test sees its own name as the program, then its options.
    argv[1] = argv[0];
    // With "tests_state tst_store -v2" the test receives "tests_state -v2" and a count of 2.
    return found->second(argc - 1, argv + 1);
}

} // namespace vemra::test

int main(int argc, char** argv)
{
    return vemra::test::runNamedTest(argc, argv);
}
