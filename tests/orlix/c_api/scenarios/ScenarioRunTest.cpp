// Runs each scenario program from its working folder and checks its exit
// code and its report line by line. Each run is a test case of its own, run
// in a process of its own, so the runs (which mostly wait) go side by side.
#include "tests/orlix/c_api/scenarios/ScenarioRun.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <utility>

namespace OrxTest {

const char* const kNumber = R"([-+]?[0-9]*\.?[0-9]+(e[-+]?[0-9]+)?)";

std::string literal(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

std::string failedCheck(const std::string& program, const std::string& testCase, const std::string& text)
{
    return R"(.*/)" + literal(program) + R"(\.cpp\([0-9]+\): error: in ")" + literal(testCase) + R"(": )" +
           literal(text);
}

// Runs show by their names in the test list.
void PrintTo(const SScenarioRun& run, std::ostream* os)
{
    *os << run.name;
}

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool matches(const std::string& line, const std::string& pattern)
{
    return std::regex_match(line, std::regex(pattern));
}

// Every line against its pattern, in order; ignored lines are skipped.
void expectLines(const std::string& stream, const std::string& text, const std::vector<std::string>& patterns,
                 const std::vector<std::string>& ignored, bool whole)
{
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(text)) {
        bool skip = false;
        for (const std::string& pattern : ignored)
            skip = skip || matches(line, pattern);
        if (!skip)
            lines.push_back(line);
    }
    std::size_t at = 0;
    for (const std::string& pattern : patterns) {
        if (whole) {
            ASSERT_LT(at, lines.size()) << stream << " ends before a line matching " << pattern << ":\n" << text;
            EXPECT_TRUE(matches(lines[at], pattern))
                << stream << " line " << at + 1 << ":\n  " << lines[at] << "\ndoes not match\n  " << pattern;
            ++at;
            continue;
        }
        while (at < lines.size() && !matches(lines[at], pattern))
            ++at;
        ASSERT_LT(at, lines.size()) << stream << " has no line matching " << pattern << " (in order):\n" << text;
        ++at;
    }
    if (whole) {
        EXPECT_EQ(at, lines.size()) << stream << " has more lines than expected:\n" << text;
    }
}

class ScenarioRun : public ::testing::TestWithParam<SScenarioRun>
{
};

TEST_P(ScenarioRun, Report)
{
    const SScenarioRun& run = GetParam();
    CTempDir folder;
    for (const auto& file : run.files)
        folder.write(file.first, file.second);
    const std::string workingDir = run.files.empty() ? std::string(ORLIX_SOURCE_DIR) : folder.path();
    std::vector<std::string> arguments = run.runnerOptions;
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    const CChildResult result =
        runChild(std::string(ORLIX_PROGRAM_DIR) + "/" + run.program, arguments, {}, workingDir);
    EXPECT_EQ(result.exitCode, run.exitCode) << "stdout:\n" << result.out << "stderr:\n" << result.err;
    expectLines("stdout", result.out, run.out, run.ignoredOut, run.wholeOut);
    expectLines("stderr", result.err, run.err, {}, true);
}

// Every program's runs, pump programs first.
std::vector<SScenarioRun> allScenarioRuns()
{
    std::vector<SScenarioRun> runs = pumpScenarioRuns();
    for (SScenarioRun& run : controllerScenarioRuns())
        runs.push_back(std::move(run));
    return runs;
}

// Listed as "Scenario/ScenarioRun.Report/<run name>" (PrintTo gives the name).
INSTANTIATE_TEST_SUITE_P(Scenario, ScenarioRun, ::testing::ValuesIn(allScenarioRuns()));

} // namespace
} // namespace OrxTest
