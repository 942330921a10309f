/*
 * Starts a program with posix_spawn, waits for it with or without a limit, and returns its exit
 * code and output. Stdout and stderr go to files in a temporary folder that are read once the
 * child has ended, so a child with much output cannot block on a full pipe.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace OrxTest {

namespace {

std::vector<std::string> childEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> entries;
    // Names listed in changes are left out here, whether they are to be set or removed; the loop
    // below adds back those with a value. With A set to 1 and B set to nullopt, the child sees A=1
    // once and no B.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (changes.find(name) == changes.end())
            entries.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            entries.push_back(name + "=" + *value);
    }
    return entries;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into texts, which
// must stay alive and unchanged while they are used.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Waits until the child ends or limit passes; false when it passed. The
// child's pid file descriptor becomes readable when it ends, so the wait
// needs no polling.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    // Through syscall(): the C library's own declaration lacks C linkage.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0)
        return true; // cannot watch it: the caller's wait has no limit then
    // A fixed end point, so that a signal does not extend the wait: with a limit of 1000 ms and an
    // interruption after 300, the next poll gets 700.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ready = -1;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watch{pidFd, POLLIN, 0};
        // A negative timeout would make poll wait without end, so a deadline already passed
        // becomes 0.
        ready = poll(&watch, 1, static_cast<int>(std::max<long long>(0, left.count())));
    } while (ready < 0 && errno == EINTR);
    close(pidFd);
    // A failed poll leaves the child to the caller's wait, as above.
    return ready != 0;
}

} // namespace

CChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      const std::string& workingDir, std::optional<std::chrono::milliseconds> limit)
{
    CTempDir dir;
    const std::string outFile = dir.file("stdout");
    const std::string errFile = dir.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());

    // By convention the first argument is the program itself. posix_spawn does not search PATH, so
    // program must be a path.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = childEnvironment(environment);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envpPointers = pointers(envp);

    CChildResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                    argvPointers.data(), envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno. exitCode stays -1.
        result.err = "cannot start " + program + ": " + std::strerror(spawned);
        return result;
    }
    if (limit && !waitForExit(pid, *limit)) {
        kill(pid, SIGKILL);
        result.timedOut = true;
    }
    // A killed child must be collected too. It has no exit code, so exitCode stays -1 for it, as
    // for a child that a signal ended.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = CTempDir::read(outFile);
    result.err = CTempDir::read(errFile);
    return result;
}

} // namespace OrxTest
