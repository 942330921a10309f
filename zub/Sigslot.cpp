// The default threading policy of the signals and slots, and the one
// connection-graph lock that every library shares through it.
#include "zub/Sigslot.h"

namespace sigslot {

namespace {

// Never destroyed: holders and signals with static storage duration may
// disconnect during process exit, after this file's statics would be gone.
std::recursive_mutex& graphMutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

} // namespace

multi_threaded_local::multi_threaded_local() = default;

multi_threaded_local::multi_threaded_local(const multi_threaded_local&)
{
}

multi_threaded_local::~multi_threaded_local() = default;

void multi_threaded_local::lock()
{
    m_mutex.lock();
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id());
}

void multi_threaded_local::unlock()
{
    if (--m_depth == 0)
        m_owner.store(std::thread::id());
    m_mutex.unlock();
}

bool multi_threaded_local::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id());
    return true;
}

void multi_threaded_local::yieldToAwaitingHolders()
{
    if (m_owner.load() == std::this_thread::get_id())
        return;
    // The holder retries within a short back-off; it finds the lock free as
    // soon as the emission under way has ended.
    for (int spin = 0; m_awaited.load() != 0; ++spin) {
        if (spin < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void multi_threaded_local::lock_graph()
{
    graphMutex().lock();
}

void multi_threaded_local::unlock_graph()
{
    graphMutex().unlock();
}

template class has_slots<multi_threaded_local>;

} // namespace sigslot
