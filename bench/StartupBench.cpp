// Process start to a configured environment (no plug-in), beside the start of
// a bare program that only creates a QCoreApplication. Each iteration starts
// this program again as a child in one of the probe modes and waits for it:
// from a tree in memory, or from a configuration folder as the bus C API
// opens one. On a loaded machine the times scatter; a probe run alone under
// "valgrind --tool=callgrind" (arguments "--probe-qt", "--probe-environment"
// or "--probe-folder <folder>") gives its instruction count instead.
#include "orlix/common/PropertyTree.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"

#include "bench/RatioReporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace {

std::string g_self;
std::string g_folder;

int probeQtOnly(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return 0;
}

int probeEnvironment()
{
    boost::property_tree::ptree tree;
    tree.put_child("Environment", boost::property_tree::ptree());
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    environment->initializeFromTree(tree);
    environment->shutdown();
    return 0;
}

int probeFolder(const char* folder)
{
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder);
    Orx::CEnvironment::getInstance()->shutdown();
    return 0;
}

// A configuration folder without plug-ins, as small as the tree above.
bool writeFolder()
{
    char pattern[] = "/tmp/orlix-startup-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    g_folder = pattern;
    std::ofstream file(g_folder + "/device_properties.xml");
    file << "<?xml version=\"1.0\"?>\n<Properties>\n  <Orlix>\n    <Environment/>\n  </Orlix>\n"
            "  <Core><PluginList/></Core>\n</Properties>\n";
    return static_cast<bool>(file);
}

// Returns the child's processor time (user and system) in milliseconds: on a
// loaded machine a steadier figure than the wall time.
double runChild(benchmark::State& state, const char* mode, const char* argument)
{
    char* args[] = {const_cast<char*>(g_self.c_str()), const_cast<char*>(mode),
                    const_cast<char*>(argument), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, g_self.c_str(), nullptr, nullptr, args, environ) != 0) {
        state.SkipWithError("could not start the probe");
        return 0;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("the probe failed");
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void runProbe(benchmark::State& state, const char* mode, const char* argument = nullptr)
{
    double cpu = 0;
    for (auto _ : state) {
        cpu += runChild(state, mode, argument);
        // One error report per run: the library's statistics break on more.
        if (state.error_occurred())
            break;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_StartConfiguredEnvironment(benchmark::State& state)
{
    runProbe(state, "--probe-environment");
}
BENCHMARK(BM_StartConfiguredEnvironment)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_StartEnvironmentFromFolder(benchmark::State& state)
{
    runProbe(state, "--probe-folder", g_folder.c_str());
}
BENCHMARK(BM_StartEnvironmentFromFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BaselineStartQCoreApplication(benchmark::State& state)
{
    runProbe(state, "--probe-qt");
}
BENCHMARK(BM_BaselineStartQCoreApplication)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--probe-qt") == 0)
        return probeQtOnly(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--probe-environment") == 0)
        return probeEnvironment();
    if (argc == 3 && std::strcmp(argv[1], "--probe-folder") == 0)
        return probeFolder(argv[2]);
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return 1;
    g_self.assign(path, static_cast<std::size_t>(length));
    if (!writeFolder())
        return 1;
    const int result = OrxBench::runWithRatios(
        argc, argv,
        {{"BM_StartConfiguredEnvironment/min_time:2.000/real_time",
          "BM_BaselineStartQCoreApplication/min_time:2.000/real_time"},
         {"BM_StartEnvironmentFromFolder/min_time:2.000/real_time",
          "BM_BaselineStartQCoreApplication/min_time:2.000/real_time"}});
    std::remove((g_folder + "/device_properties.xml").c_str());
    rmdir(g_folder.c_str());
    return result;
}
