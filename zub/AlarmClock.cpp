/*
 * Sleeps a timer thread on its wake counter, through a process-private futex, until an absolute
 * monotonic time, and lets another thread end that sleep early.
 */
#include "zub/AlarmClock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace Zub {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word is the atomic's own storage");

CAlarmClock::~CAlarmClock() = default;

CAlarmClock& CAlarmClock::system()
{
    // Timers that are static objects, or threads still running at exit, may
    // use it late.
    static CAlarmClock* clock = new CAlarmClock;
    return *clock;
}

CAlarmClock::Clock::time_point CAlarmClock::now() const
{
    return Clock::now();
}

// steady_clock counts CLOCK_MONOTONIC, the clock of an absolute futex wait.
void CAlarmClock::sleepUntil(const std::atomic<std::uint32_t>& wakeCount, std::uint32_t ticket,
                             Clock::time_point due)
{
    using namespace std::chrono;
    // A due time before the clock's epoch becomes zero, since a timespec with negative fields is
    // invalid.
    const nanoseconds since = std::max(due.time_since_epoch(), Clock::duration::zero());
    const seconds whole = duration_cast<seconds>(since);
    timespec until{};
    until.tv_sec = static_cast<time_t>(whole.count());
    // The remainder below one second: 2.5 s gives tv_sec 2 and tv_nsec 500000000.
    until.tv_nsec = static_cast<long>((since - whole).count());
    // The kernel sleeps only if the word still equals ticket, so a count raised just before this
    // call is not missed. The result is ignored because callers test their state again.
    syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&wakeCount), FUTEX_WAIT_BITSET_PRIVATE, ticket,
            &until, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void CAlarmClock::wake(std::atomic<std::uint32_t>& wakeCount)
{
    // INT_MAX wakes every sleeper on this word.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&wakeCount), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}

} // namespace Zub
