// One run of a scenario program for the harness: what it is given and what
// its report must say. The report is checked line by line: standard output
// (the runner's log: messages and failed checks) against out, standard error
// (the runner's closing line, or a refusal) against err.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace OrxTest {

struct SScenarioRun
{
    // The run's name in the test list: letters, digits and underscores.
    std::string name;
    std::string program;
    // After the runner's options "--color_output=no --log_level=message";
    // a configuration folder goes after "--".
    std::vector<std::string> arguments;
    int exitCode = 0;
    // Patterns (ECMAScript, whole line) of the report's lines in order.
    std::vector<std::string> out;
    std::vector<std::string> err;
    // Lines that may stand anywhere in the log and are not checked
    // otherwise, such as the pumping wait's "Fill level: " reports.
    std::vector<std::string> ignoredOut;
    // When false, out need only appear in order among other lines.
    bool wholeOut = true;
    // Files (path below the working folder -> content): when given, the
    // program runs in a fresh folder that holds them, else in the
    // repository, which holds config/, or in folder below it.
    std::map<std::string, std::string> files;
    std::string folder;
    // Only the runner's options given here are passed, not the default ones.
    std::vector<std::string> runnerOptions = {"--color_output=no", "--log_level=message"};
    // About how long the run takes, in seconds, when that is more than a few
    // (its moves, waits and time limits): the longest runs start first, so
    // that they overlap.
    int seconds = 0;
};

void PrintTo(const SScenarioRun& run, std::ostream* os);

// The pattern of a number as the runner prints it.
extern const char* const kNumber;
// The runner's closing line when every check passed.
extern const char* const kNoErrors;
// The working folder of the runs that name none of their own.
inline const std::string kDefaultFolder = "config/testconfig_bremasdk";

// The pattern of a failed check's log line of program in test case.
std::string failedCheck(const std::string& program, const std::string& testCase, const std::string& text);
// The same for a failed fatal check.
std::string failedFatalCheck(const std::string& program, const std::string& testCase, const std::string& text);
// A literal text as a pattern.
std::string literal(const std::string& text);
// A literal text, a number, and a literal text after it.
std::string number(const std::string& before, const std::string& after = "");
// The runner's closing line of count failures in the test module suite.
std::string failures(int count, const std::string& suite);

// A configuration of the given device and channel entries at folder (below
// the run's working folder), for SScenarioRun::files.
std::map<std::string, std::string> configFolder(const std::string& folder, const std::string& devices,
                                                const std::string& channels);

// Bad input, one line each on standard error before the runner says
// anything: an argument too many, an option the runner does not know, and a
// folder that is no configuration (the one given, or the default one of a
// program that takes none).
void addCommandLineRuns(std::vector<SScenarioRun>& runs, const std::string& program, bool takesFolder);

// The runs, by program; each file adds its own.
std::vector<SScenarioRun> pumpScenarioRuns();
std::vector<SScenarioRun> controllerScenarioRuns();
std::vector<SScenarioRun> axisScenarioRuns();

} // namespace OrxTest
