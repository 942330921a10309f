#include "orlix/core/ConfigurationGate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace Orx {

namespace {

// A use counts itself in and then looks for a change; a change marks itself
// and then waits for the count to reach 0. Both steps are sequentially
// consistent, so either the use sees the change and steps back, or the
// change sees the use and waits for it: a call costs two atomic operations
// while nothing changes. A marked change keeps new uses out, so that callers
// that keep calling cannot hold a closing off for ever.
struct CGate
{
    std::atomic<unsigned> uses{0};
    std::atomic<bool> changing{false};
    std::mutex mutex;                  // for the waits below and changeHeld
    std::condition_variable usesLeft;  // a change waits for the uses inside
    std::condition_variable changeDone;
    bool changeHeld = false;           // one change at a time
};

CGate& gate()
{
    // Never destroyed: client threads may still call while the process ends.
    static CGate* const theGate = new CGate;
    return *theGate;
}

// How deep the calling thread is inside the gate, and whether as a change.
thread_local unsigned t_depth = 0;
thread_local bool t_changing = false;

void leave(CGate& g)
{
    if (g.uses.fetch_sub(1) == 1 && g.changing.load()) {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.usesLeft.notify_all();
    }
}

} // namespace

CConfigurationUse::CConfigurationUse()
{
    if (t_depth++ > 0)
        return;
    CGate& g = gate();
    for (;;) {
        g.uses.fetch_add(1);
        if (!g.changing.load())
            return;
        leave(g);
        std::unique_lock<std::mutex> lock(g.mutex);
        g.changeDone.wait(lock, [&g] { return !g.changing.load(); });
    }
}

CConfigurationUse::~CConfigurationUse()
{
    if (--t_depth > 0)
        return;
    leave(gate());
}

CConfigurationChange::CConfigurationChange()
{
    if (t_depth > 0) {
        if (!t_changing)
            throw std::logic_error("The configuration cannot be opened or closed from inside a call "
                                   "that uses it");
        ++t_depth;
        return;
    }
    CGate& g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    g.changeDone.wait(lock, [&g] { return !g.changeHeld; });
    g.changeHeld = true;
    g.changing.store(true);
    g.usesLeft.wait(lock, [&g] { return g.uses.load() == 0; });
    t_changing = true;
    t_depth = 1;
}

CConfigurationChange::~CConfigurationChange()
{
    if (--t_depth > 0)
        return;
    t_changing = false;
    CGate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.changing.store(false);
    g.changeHeld = false;
    g.changeDone.notify_all();
}

} // namespace Orx
