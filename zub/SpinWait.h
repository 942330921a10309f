// Short, bounded busy waiting for a hand-off that is about to happen. Waking
// a sleeping thread costs a trip through the scheduler, often longer than the
// wait itself; a thread that expects work within microseconds does better to
// look for it a little longer before it sleeps. Only where the process may
// run on two or more processors: on one, a spinning thread would only hold
// up the thread it waits for.
#pragma once

#include "zub/zub_export.h"

#include <chrono>

namespace Zub {

namespace SpinWait {

using Clock = std::chrono::steady_clock;

// How long a thread that hands frames on looks for the next one before it
// sleeps: longer than a hand-off between two running threads and than the
// answer of a peer that is awake, short beside the time a sleeping thread
// takes to wake, and short enough that an idle bus costs no measurable CPU.
constexpr unsigned int HAND_OFF_SPIN_US = 50;

// Whether the calling thread may run on two or more processors; asked of the
// system once per thread, since threads inherit the affinity they start with.
ZUB_EXPORT bool mayRunInParallel();

// A pause hint to the processor inside a spin loop.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Lets another runnable thread of this processor go first.
ZUB_EXPORT void yieldProcessor();

// A yield that kept the processor away this long went to a thread that
// runs whole time slices, not to a hand-off partner: spinning then only
// loses the processor, and the wait had better sleep.
constexpr std::chrono::microseconds CROWDED_YIELD{200};

// Yields; false when the yield kept the processor away longer than
// CROWDED_YIELD.
ZUB_EXPORT bool yieldUncrowded();

// Whether the calling thread lately waited long for a processor each time
// it became runnable: other work that runs whole time slices competes for
// the processors, and every microsecond spent spinning is taken from this
// process's share. Measured from the thread's scheduler statistics at most
// every SAMPLE_PERIOD; false where the system keeps none. now: the time the
// caller has just read.
ZUB_EXPORT bool waitsForProcessor(Clock::time_point now);

constexpr std::chrono::milliseconds SAMPLE_PERIOD{20};

enum class eSpin { Done, TimedOut, Crowded };

// Calls done() until it holds or until is reached, letting the other
// threads of this processor run between looks (on two processors the thread
// that hands on the item may need this one). Crowded: the spinning thread
// lost its processor for longer than CROWDED_YIELD, to a yield or to
// preemption, so the processors are busy with other work: the look ended
// early. (A spinner preempted in mid-look holds up its queue for the time
// slice; looking again would risk that again and again.)
template <typename Done>
eSpin spinUntil(Clock::time_point until, Done done)
{
    Clock::time_point lastLook = Clock::now();
    for (unsigned int round = 1;; ++round) {
        if (done())
            return eSpin::Done;
        if (round % 16 != 0) {
            relax();
            continue;
        }
        // The time since the last look spans the last yield and the
        // rounds since.
        const Clock::time_point now = Clock::now();
        if (now - lastLook > CROWDED_YIELD)
            return done() ? eSpin::Done : eSpin::Crowded;
        if (now >= until)
            return done() ? eSpin::Done : eSpin::TimedOut;
        yieldProcessor();
        lastLook = now;
    }
}

} // namespace SpinWait

} // namespace Zub
