#include "zub/SpinWait.h"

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

} // namespace SpinWait

} // namespace Zub
