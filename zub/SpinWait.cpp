#include "zub/SpinWait.h"

#include "zub/SchedStat.h"

#include <sched.h>

namespace Zub {

namespace SpinWait {

bool mayRunInParallel()
{
    // 0 unknown, 1 one processor, 2 several.
    thread_local int processors = 0;
    if (processors == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        processors = sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) >= 2 ? 2 : 1;
    }
    return processors == 2;
}

void yieldProcessor()
{
    sched_yield();
}

bool yieldUncrowded()
{
    const Clock::time_point before = Clock::now();
    yieldProcessor();
    return Clock::now() - before <= CROWDED_YIELD;
}

namespace {

// A thread that waits this long on average for a processor each time it
// becomes runnable competes with threads that run whole time slices. Hand-off
// partners of this process, which run a few microseconds at a time, keep the
// average at a few microseconds.
constexpr double BUSY_WAIT_PER_RUN_NS = 10e3;

struct CSample
{
    Clock::time_point at;
    CSchedStat stat;
    bool taken = false;
    bool busy = false;
};

} // namespace

bool waitsForProcessor(Clock::time_point now)
{
    thread_local CSample last;
    if (last.taken && now - last.at < SAMPLE_PERIOD)
        return last.busy;
    CSchedStat stat;
    if (!readOwnSchedStat(stat)) {
        last = CSample{now, CSchedStat{}, true, false};
        return false;
    }
    // Without a run since the last sample the verdict stands.
    if (last.taken && stat.runs > last.stat.runs)
        last.busy = waitedLongPerRun(last.stat, stat, BUSY_WAIT_PER_RUN_NS);
    last.at = now;
    last.stat = stat;
    last.taken = true;
    return last.busy;
}

} // namespace SpinWait

} // namespace Zub
