// The pool that runs scenario programs side by side, on small shell runs:
// each case gets its own run's result whatever order they end in, a run gets
// its own folder, and a run that outlives its limit is killed and reported.
#include "tests/orlix/c_api/scenarios/ScenarioRunPool.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace OrxTest {
namespace {

using namespace std::chrono_literals;

SScenarioRun shellRun(const std::string& name, const std::string& script, int seconds = 0)
{
    SScenarioRun run;
    run.name = name;
    run.program = "sh";
    run.runnerOptions = {};
    run.arguments = {"-c", script};
    run.seconds = seconds;
    return run;
}

TEST(ScenarioRunPool, HandsEachRunItsOwnResult)
{
    std::vector<SScenarioRun> runs;
    // The short ones end first, the slow one holds a worker meanwhile.
    runs.push_back(shellRun("quick_1", "echo one; exit 1"));
    runs.push_back(shellRun("quick_2", "echo two >&2; exit 2"));
    runs.push_back(shellRun("slow", "sleep 1; echo slow", 1));
    // The repository has no config/a.txt.
    SScenarioRun withFiles = shellRun("with_files", "cat config/a.txt");
    withFiles.files = {{"config/a.txt", "from its folder\n"}};
    runs.push_back(withFiles);

    CScenarioRunPool pool(runs, "/bin", 2, 60s);
    const CChildResult slow = pool.result("slow");
    EXPECT_EQ(slow.exitCode, 0);
    EXPECT_EQ(slow.out, "slow\n");
    const CChildResult one = pool.result("quick_1");
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.out, "one\n");
    EXPECT_EQ(one.err, "");
    const CChildResult two = pool.result("quick_2");
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_EQ(two.err, "two\n");
    const CChildResult files = pool.result("with_files");
    EXPECT_EQ(files.exitCode, 0);
    EXPECT_EQ(files.out, "from its folder\n");
    // Asked again, the same result.
    EXPECT_EQ(pool.result("quick_1").out, "one\n");
    EXPECT_FALSE(slow.timedOut || one.timedOut || two.timedOut || files.timedOut);
}

TEST(ScenarioRunPool, KillsARunThatOutlivesItsLimit)
{
    // Long enough for either shell to start and write its line on a
    // machine that stops a process for a while.
    CScenarioRunPool pool({shellRun("hangs", "echo started; exec sleep 600"), shellRun("ends", "echo done")}, "/bin",
                          2, 5s);
    const CChildResult hangs = pool.result("hangs");
    EXPECT_TRUE(hangs.timedOut);
    EXPECT_EQ(hangs.exitCode, -1);
    EXPECT_EQ(hangs.out, "started\n");
    const CChildResult ends = pool.result("ends");
    EXPECT_FALSE(ends.timedOut);
    EXPECT_EQ(ends.exitCode, 0);
    EXPECT_EQ(ends.out, "done\n");
}

TEST(ScenarioRunPool, RefusesUnknownAndTwiceNamedRuns)
{
    CScenarioRunPool pool({shellRun("only", "true")}, "/bin", 1, 60s);
    EXPECT_THROW(pool.result("other"), std::out_of_range);
    EXPECT_EQ(pool.result("only").exitCode, 0);
    EXPECT_THROW(CScenarioRunPool({shellRun("same", "true"), shellRun("same", "false")}, "/bin", 1, 60s),
                 std::invalid_argument);
}

} // namespace
} // namespace OrxTest
