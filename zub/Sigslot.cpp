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
}

void multi_threaded_local::unlock()
{
    m_mutex.unlock();
}

bool multi_threaded_local::try_lock()
{
    return m_mutex.try_lock();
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
