#include "orlix/core/ConfigurationGate.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace Orx {

namespace {

// A change that waits keeps new uses out, so that callers that keep calling
// cannot hold a closing off for ever.
struct CGate
{
    std::mutex mutex;
    std::condition_variable passable;
    unsigned uses = 0;
    unsigned changesWaiting = 0;
    bool changing = false;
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

} // namespace

CConfigurationUse::CConfigurationUse()
{
    if (t_depth++ > 0)
        return;
    CGate& g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    g.passable.wait(lock, [&g] { return !g.changing && g.changesWaiting == 0; });
    ++g.uses;
}

CConfigurationUse::~CConfigurationUse()
{
    if (--t_depth > 0)
        return;
    CGate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (--g.uses == 0)
        g.passable.notify_all();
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
    ++g.changesWaiting;
    g.passable.wait(lock, [&g] { return !g.changing && g.uses == 0; });
    --g.changesWaiting;
    g.changing = true;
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
    g.changing = false;
    g.passable.notify_all();
}

} // namespace Orx
