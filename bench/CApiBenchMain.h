// The main of a C API benchmark: opens and starts a configuration through
// the bus C API, runs the benchmarks with their ratios, stops and closes.
#pragma once

#include "bench/RatioReporter.h"
#include "orlix/c_api/Orlix_Bus_API.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace OrxBench {

// ready: called once the configuration runs; false ends the program as a
// failed start.
template <class TReady>
int runOnStartedConfiguration(int argc, char** argv, const std::string& config,
                              std::vector<std::pair<std::string, std::string>> pairs, TReady ready)
{
    if (OXB_Open(config.c_str(), nullptr) != 0 || OXB_Start() != 0 || !ready()) {
        std::fprintf(stderr, "cannot open and start %s\n", config.c_str());
        return 1;
    }
    const int result = runWithRatios(argc, argv, std::move(pairs));
    OXB_Stop();
    OXB_Close();
    return result;
}

inline int runOnStartedConfiguration(int argc, char** argv, const std::string& config,
                                     std::vector<std::pair<std::string, std::string>> pairs)
{
    return runOnStartedConfiguration(argc, argv, config, std::move(pairs), [] { return true; });
}

} // namespace OrxBench
