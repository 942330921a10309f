// ${NAME} substitution and the folder variables of the process environment.
#include "zub/EnvironmentVars.h"

#include "zub/ApplicationPath.h"
#include "zub/SpecialFolder.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using OrxTest::CScopedEnv;
using Zub::Env::substituteEnvironmentVars;

// GoogleTest builds a new fixture object for each test, so the variables are set up again before
// every test body.
class SubstituteEnvironmentVars : public ::testing::Test
{
protected:
    CScopedEnv a{"ZUBTEST_A", std::string("1")};
    CScopedEnv b{"ZUBTEST_B", std::string("2")};
    CScopedEnv path{"ZUBTEST_PATH", std::string("/data/dir")};
    // Set but empty: the tests expect a reference to it to stay as written, just like one to an
    // unset variable.
    CScopedEnv empty{"ZUBTEST_EMPTY", std::string("")};
    CScopedEnv unset{"ZUBTEST_UNSET", std::nullopt};
    // If inserted text were scanned again, a reference to this variable would end as 2 instead of
    // ${ZUBTEST_B}.
    CScopedEnv refToB{"ZUBTEST_REF", std::string("${ZUBTEST_B}")};
};

TEST_F(SubstituteEnvironmentVars, ReplacesTheReferencesThatAreSet)
{
    // Each pair holds the input and the expected result. A name ends at the first closing brace,
    // so in ${ZUBTEST_A}} the second brace is plain text.
    const std::pair<std::string, std::string> cases[] = {
        {"${ZUBTEST_PATH}/plugins", "/data/dir/plugins"},
        {"${ZUBTEST_A}${ZUBTEST_B}", "12"},
        {"x${ZUBTEST_A}y${ZUBTEST_B}z${ZUBTEST_A}", "x1y2z1"},
        {"${ZUBTEST_A}}", "1}"},
        {"}${ZUBTEST_A}", "}1"},
        // Inserted values are not scanned again.
        {"${ZUBTEST_REF}", "${ZUBTEST_B}"},
        {"${ZUBTEST_REF}${ZUBTEST_A}", "${ZUBTEST_B}1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substituteEnvironmentVars(c.first), c.second) << c.first;
}

TEST_F(SubstituteEnvironmentVars, LeavesTextWithoutUsableReferencesUnchanged)
{
    const std::string cases[] = {
        "",
        "x",
        "$",
        "{",
        "plain text",
        "$ZUBTEST_A and $(ZUBTEST_A) and {ZUBTEST_A}",
        "${ZUBTEST_UNSET}/more",
        "${ZUBTEST_EMPTY}/more",
        "${}",
        "a${}b",
        "$${ZUBTEST_UNSET}",
        // The name runs to the first closing brace: "ZUBTEST_A${ZUBTEST_B".
        "${ZUBTEST_A${ZUBTEST_B}}",
    };
    for (const auto& text : cases)
        EXPECT_EQ(substituteEnvironmentVars(text), text) << text;
    // A reference that cannot be resolved does not end the scan: the first stays as text and the
    // second still becomes 1.
    EXPECT_EQ(substituteEnvironmentVars("${ZUBTEST_UNSET}${ZUBTEST_A}"), "${ZUBTEST_UNSET}1");
}

TEST_F(SubstituteEnvironmentVars, UnterminatedReferenceEmptiesTheWholeValue)
{
    // One open reference discards everything, even values already replaced:
    // ${ZUBTEST_A}${ZUBTEST_B gives an empty string, not 1${ZUBTEST_B.
    const std::string cases[] = {
        "${",
        "x${",
        "${ZUBTEST_A",
        "/data/${ZUBTEST_A",
        "${ZUBTEST_A}${ZUBTEST_B",
        "${ZUBTEST_UNSET}/x${",
    };
    for (const auto& text : cases)
        EXPECT_EQ(substituteEnvironmentVars(text), "") << text;
}

TEST_F(SubstituteEnvironmentVars, NamesNoVariableCanHaveAreNotLookedUp)
{
    // Neither the part before the NUL nor, with ZUBTEST_EQ set to "X=value",
    // the variable ZUBTEST_EQ through a name "ZUBTEST_EQ=X" is expanded.
    CScopedEnv withEquals("ZUBTEST_EQ", std::string("X=value"));
    // The explicit length of 14 keeps the NUL and the text behind it. Without it the string would
    // end at ${ZUBTEST_A, which is the unterminated case with an empty result.
    const std::string withNul("${ZUBTEST_A\0x}", 14);
    EXPECT_EQ(substituteEnvironmentVars(withNul), withNul);
    // The environment holds the entry ZUBTEST_EQ=X=value, so a lookup that just matched the name
    // followed by an equals sign would find "value" here.
    EXPECT_EQ(substituteEnvironmentVars("${ZUBTEST_EQ=X}"), "${ZUBTEST_EQ=X}");
    EXPECT_EQ(substituteEnvironmentVars("${ZUBTEST_EQ}"), "X=value");
}

TEST(EnvironmentVars, AppPathReferenceBecomesTheProgramFolder)
{
    Zub::Env::initEnvironmentVars();
    const std::string dir = Zub::getApplicationDirPath();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(substituteEnvironmentVars("${APP_PATH}/plugins"), dir + "/plugins");
}

TEST(EnvironmentVars, LaterCallsChangeNothing)
{
    // The first definition must be done before APP_PATH is overridden; otherwise one of the calls
    // below could be the first and replace the test's value.
    Zub::Env::initEnvironmentVars();
    CScopedEnv changed("APP_PATH", std::string("/changed/meanwhile"));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { Zub::Env::initEnvironmentVars(); });
    for (auto& t : threads)
        t.join();
    Zub::Env::initEnvironmentVars();
    EXPECT_STREQ(std::getenv("APP_PATH"), "/changed/meanwhile");
}

// The first definition in a fresh process, with known XDG variables. Runs in a
// re-executed child so that no earlier definition in this process interferes.
TEST(EnvironmentVars, FirstCallDefinesTheFourFolderVariables)
{
    // Under the fast style the child would be forked from this process and inherit any
    // initialization that earlier tests have already done.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so its changes to the environment do not reach the other tests.
    // The empty pattern accepts whatever the child prints; the exit code alone decides.
    EXPECT_EXIT(
        {
            ::setenv("XDG_DATA_DIRS", "/opt/shared/data:/usr/share", 1);
            ::setenv("XDG_CONFIG_HOME", "/home/someone/cfg", 1);
            ::setenv("APPDATA", "inherited", 1);
            ::unsetenv("COMMON_APPDATA");
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i)
                threads.emplace_back([] { Zub::Env::initEnvironmentVars(); });
            for (auto& t : threads)
                t.join();
            int failures = 0;
            auto check = [&failures](const char* name, const std::string& expected) {
                const char* value = std::getenv(name);
                // The null test must come first, since comparing a std::string with a null pointer
                // is undefined.
                if (value == nullptr || expected != value) {
                    std::fprintf(stderr, "%s=%s, expected %s\n", name, value ? value : "<unset>",
                                 expected.c_str());
                    ++failures;
                }
            };
            check("COMMON_APPDATA", "/opt/shared/data");
            check("APPDATA", "/home/someone/cfg");
            check("COMMON_DOCUMENTS", Zub::GetSpecialFolder(46));
            check("APP_PATH", Zub::getApplicationDirPath());
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
