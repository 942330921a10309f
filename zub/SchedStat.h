// The scheduler's account of the calling thread: how long it waited,
// runnable, for a processor and how often it was given one. Tells a thread
// whose processors are shared with work that runs whole time slices from one
// that only takes turns with short-lived hand-off partners.
#pragma once

#include "zub/zub_export.h"

namespace Zub {

struct CSchedStat
{
    unsigned long long runDelayNs = 0;   // runnable but not running
    unsigned long long runs = 0;         // times it was given a processor
};

// The calling thread's figures; false where the system keeps none.
ZUB_EXPORT bool readOwnSchedStat(CSchedStat& stat);

// Whether, between before and after, the thread waited on average longer
// than waitPerRunNs each time it became runnable. No run in between: no
// verdict (false).
ZUB_EXPORT bool waitedLongPerRun(const CSchedStat& before, const CSchedStat& after, double waitPerRunNs);

} // namespace Zub
