// Look-up by name in a name server of 10 000 entries, beside a plain baseline:
// the same look-up in a std::map of the same names.
#include "orlix/common/NameServer.h"

#include <benchmark/benchmark.h>
#include <log4cplus/logger.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 10000;

struct CEntry
{
    int id;
};

std::vector<std::string> names()
{
    // Registration logs each entry; the figures are about look-ups.
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("CfgLogger")).setLogLevel(log4cplus::OFF_LOG_LEVEL);
    std::vector<std::string> result;
    for (int i = 0; i < kEntries; ++i)
        result.push_back("Channel" + std::to_string(i));
    return result;
}

void BM_BaselineMapFind(benchmark::State& state)
{
    const std::vector<std::string> keys = names();
    std::vector<CEntry> entries(kEntries);
    std::map<std::string, CEntry*> map;
    for (int i = 0; i < kEntries; ++i)
        map.emplace(keys[i], &entries[i]);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(keys[(i += 7919) % kEntries])->second);
}
BENCHMARK(BM_BaselineMapFind);

// A name server holding kEntries entries under names().
struct CFilledServer
{
    CFilledServer() : keys(names()), entries(kEntries)
    {
        for (int i = 0; i < kEntries; ++i)
            server.registerObject(&entries[i], keys[i]);
    }

    const std::vector<std::string> keys;
    std::vector<CEntry> entries;
    Orx::CNameServer<CEntry*> server;
};

void BM_NameServerLookup(benchmark::State& state)
{
    const CFilledServer filled;
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(filled.server.lookup(filled.keys[(i += 7919) % kEntries]));
}
BENCHMARK(BM_NameServerLookup);

void BM_NameServerIsRegistered(benchmark::State& state)
{
    const CFilledServer filled;
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(filled.server.isRegistered(filled.keys[(i += 7919) % kEntries]));
}
BENCHMARK(BM_NameServerIsRegistered);

} // namespace

BENCHMARK_MAIN();
