/*
 * Reads the calling thread's scheduler counters from procfs and judges the average wait between
 * two such readings.
 */
#include "zub/SchedStat.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace Zub {

bool readOwnSchedStat(CSchedStat& stat)
{
    // Three numbers: time run, time waited to run (both ns), runs.
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[96];
    const ssize_t length = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    unsigned long long running = 0;
    // Parsed into a local, so a failed read leaves the caller's figures untouched.
    CSchedStat read;
    if (std::sscanf(text, "%llu %llu %llu", &running, &read.runDelayNs, &read.runs) != 3)
        return false;
    stat = read;
    return true;
}

bool waitedLongPerRun(const CSchedStat& before, const CSchedStat& after, double waitPerRunNs)
{
    // Also keeps the unsigned differences below from wrapping.
    if (after.runs <= before.runs || after.runDelayNs < before.runDelayNs)
        return false;
    // Multiplying avoids a division: 300000 ns over 3 runs exceeds a 50000 ns limit, as 300000 >
    // 150000.
    return static_cast<double>(after.runDelayNs - before.runDelayNs) >
           waitPerRunNs * static_cast<double>(after.runs - before.runs);
}

} // namespace Zub
