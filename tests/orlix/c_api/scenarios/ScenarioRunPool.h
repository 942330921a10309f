// Runs scenario programs side by side, each in a child process of its own, a
// bounded number at once and the longest first. The runs mostly wait
// (simulated moves, a reading a second, time limits), so a set of them takes
// about as long as its longest run instead of the sum of all. Each test case
// then waits for its own run's result.
#pragma once

#include "tests/orlix/c_api/scenarios/ScenarioRun.h"
#include "tests/support/ChildProcess.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace OrxTest {

class CScenarioRunPoolPrivate;

class CScenarioRunPool
{
public:
    // Starts the runs (their names must differ; std::invalid_argument
    // otherwise), the programs from programDir, at most atOnce at a time.
    // Returns at once. A run still going after limit is killed.
    CScenarioRunPool(std::vector<SScenarioRun> runs, const std::string& programDir, std::size_t atOnce,
                     std::chrono::milliseconds limit);
    // Starts no further run and waits for the started ones.
    ~CScenarioRunPool();
    CScenarioRunPool(const CScenarioRunPool&) = delete;
    CScenarioRunPool& operator=(const CScenarioRunPool&) = delete;

    // Waits for the run called name to end and hands back its result; this
    // always ends, as every run ends by its limit. std::out_of_range when
    // the pool has no such run.
    CChildResult result(const std::string& name);

private:
    std::unique_ptr<CScenarioRunPoolPrivate> d;
};

// Runs one run in its own fresh folder (when it has files, else in the
// repository) and waits for it to end, killing it after limit.
CChildResult runScenario(const SScenarioRun& run, const std::string& programDir, std::chrono::milliseconds limit);

} // namespace OrxTest
