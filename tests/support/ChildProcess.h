// Runs a program as a child process and hands back its exit code and what it
// wrote to stdout and stderr. For tests of what a fresh process does: its
// first set-up of logging, what it prints, how it ends.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OrxTest {

struct CChildResult
{
    int exitCode = -1;   // -1 when the child did not exit normally
    bool timedOut = false; // killed because it outlived its limit
    std::string out;
    std::string err;
};

// Runs program with arguments; the child gets this process's environment,
// each entry of environment set (a value) or removed (nullopt). Waits for
// the child to end. A non-empty workingDir is the child's working folder
// (give program as an absolute path then). With a limit, a child that has
// not ended when it passes is killed, and the result says so and holds what
// the child wrote until then.
CChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::optional<std::string>>& environment = {},
                      const std::string& workingDir = std::string(),
                      std::optional<std::chrono::milliseconds> limit = std::nullopt);

} // namespace OrxTest
