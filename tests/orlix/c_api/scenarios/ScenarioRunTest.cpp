// Runs each scenario program from its working folder and checks its exit
// code and its report line by line. Each run is a test case of its own; the
// process starts the runs it will check up front, side by side, as they
// mostly wait, and each case waits for its own run.
#include "tests/orlix/c_api/scenarios/ScenarioRun.h"
#include "tests/orlix/c_api/scenarios/ScenarioRunPool.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

namespace OrxTest {

const char* const kNumber = R"([-+]?[0-9]*\.?[0-9]+(e[-+]?[0-9]+)?)";
const char* const kNoErrors = R"(\*\*\* No errors detected)";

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

std::string failedFatalCheck(const std::string& program, const std::string& testCase, const std::string& text)
{
    return R"(.*/)" + literal(program) + R"(\.cpp\([0-9]+\): fatal error: in ")" + literal(testCase) + R"(": )" +
           literal(text);
}

std::string number(const std::string& before, const std::string& after)
{
    return literal(before) + kNumber + literal(after);
}

std::string failures(int count, const std::string& suite)
{
    return R"(\*\*\* )" + std::to_string(count) + R"( failures? (are|is) detected in the test module ")" + suite + "\"";
}

std::map<std::string, std::string> configFolder(const std::string& folder, const std::string& devices,
                                                const std::string& channels)
{
    return {{folder + "/device_properties.xml",
             "<Properties><Orlix><Environment/><DeviceList>" + devices + "</DeviceList><ChannelList>" + channels +
                 "</ChannelList></Orlix><Core><PluginList/></Core></Properties>"}};
}

void addCommandLineRuns(std::vector<SScenarioRun>& runs, const std::string& program, bool takesFolder)
{
    const std::string defaultFolder = "config/testconfig_bremasdk";
    SScenarioRun extra;
    extra.name = program + (takesFolder ? "_with_two_folders" : "_with_an_argument");
    extra.program = program;
    extra.arguments = {"--", defaultFolder};
    if (takesFolder)
        extra.arguments.push_back(defaultFolder);
    extra.exitCode = 2;
    extra.err = {literal(program + ": unexpected argument '" + defaultFolder + "'" +
                         (takesFolder ? " (takes one configuration folder)" : " (takes no argument)"))};
    runs.push_back(extra);

    SScenarioRun option;
    option.name = program + "_with_an_unknown_option";
    option.program = program;
    option.arguments = {"--no_such_option=1"};
    option.exitCode = 200;
    option.err = {program + ": An unrecognized parameter in the argument no_such_option=1"};
    runs.push_back(option);

    SScenarioRun notConfig;
    notConfig.name = program + "_on_a_folder_that_is_no_configuration";
    notConfig.program = program;
    const std::string folder = takesFolder ? "other" : defaultFolder;
    notConfig.files = {{folder + "/readme.txt", "not a configuration"}};
    if (takesFolder)
        notConfig.arguments = {"--", folder};
    notConfig.exitCode = 2;
    notConfig.err = {literal(program + ": configuration folder '" + folder + "' holds no device_properties.xml")};
    runs.push_back(notConfig);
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

// Every program's runs, pump programs first.
std::vector<SScenarioRun> allScenarioRuns()
{
    std::vector<SScenarioRun> runs = pumpScenarioRuns();
    for (std::vector<SScenarioRun> more : {controllerScenarioRuns(), axisScenarioRuns()}) {
        for (SScenarioRun& run : more)
            runs.push_back(std::move(run));
    }
    return runs;
}

// How many runs go at once: enough for the long ones to overlap and the
// short ones to pass beside them, few enough that their starts (sanitizer
// runtime, Qt, configuration) do not crowd a two-core machine.
constexpr std::size_t kRunsAtOnce = 8;
// What a run had as a test of its own; far beyond the longest run.
constexpr std::chrono::seconds kRunLimit(300);

// The runs this process checks, started before its first case: the longest
// run sets how long the process takes, so it must not wait for the cases
// of other suites to start.
std::unique_ptr<CScenarioRunPool> s_pool;

// The parameterized suite's name as GoogleTest lists it.
const char* const kRunSuite = "Scenario/ScenarioRun";

class CSelectedRunsStart : public ::testing::Environment
{
public:
    // Starts the runs that the filter and the shard select.
    void SetUp() override
    {
        const ::testing::UnitTest* unitTest = ::testing::UnitTest::GetInstance();
        std::set<std::string> selected;
        for (int s = 0; s < unitTest->total_test_suite_count(); ++s) {
            const ::testing::TestSuite* suite = unitTest->GetTestSuite(s);
            if (std::string(suite->name()) != kRunSuite)
                continue;
            for (int k = 0; k < suite->total_test_count(); ++k) {
                const ::testing::TestInfo* info = suite->GetTestInfo(k);
                // The parameter prints as the run's name.
                if (info->should_run() && info->value_param() != nullptr)
                    selected.insert(info->value_param());
            }
        }
        std::vector<SScenarioRun> runs;
        for (SScenarioRun& run : allScenarioRuns()) {
            if (selected.count(run.name) != 0)
                runs.push_back(std::move(run));
        }
        if (!runs.empty())
            s_pool = std::make_unique<CScenarioRunPool>(std::move(runs), ORLIX_PROGRAM_DIR, kRunsAtOnce, kRunLimit);
    }

    void TearDown() override { s_pool.reset(); }
};

[[maybe_unused]] ::testing::Environment* const s_selectedRunsStart =
    ::testing::AddGlobalTestEnvironment(new CSelectedRunsStart);

class ScenarioRun : public ::testing::TestWithParam<SScenarioRun>
{
};

TEST_P(ScenarioRun, Report)
{
    const SScenarioRun& run = GetParam();
    ASSERT_NE(s_pool, nullptr);
    const CChildResult result = s_pool->result(run.name);
    ASSERT_FALSE(result.timedOut) << run.name << " did not end within " << kRunLimit.count() << " s\nstdout:\n"
                                  << result.out << "stderr:\n" << result.err;
    EXPECT_EQ(result.exitCode, run.exitCode);
    expectLines("stdout", result.out, run.out, run.ignoredOut, run.wholeOut);
    expectLines("stderr", result.err, run.err, {}, true);
    // The whole report of a failed run, once, under its name: the shard's
    // log holds many runs.
    if (HasFailure())
        std::cout << run.name << " stdout:\n" << result.out << run.name << " stderr:\n" << result.err;
}

// Listed as "Scenario/ScenarioRun.Report/<run name>" (PrintTo gives the name).
INSTANTIATE_TEST_SUITE_P(Scenario, ScenarioRun, ::testing::ValuesIn(allScenarioRuns()));

} // namespace
} // namespace OrxTest
