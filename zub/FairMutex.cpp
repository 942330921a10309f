/*
 * Each outermost lock() draws a ticket and sleeps until unlock() has advanced the serving number
 * to it, all under one briefly held inner mutex.
 */
#include "zub/FairMutex.h"

namespace Zub {

void CFairMutex::lock()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (m_depth > 0 && m_owner == self) {
        ++m_depth;
        return;
    }
    const unsigned long ticket = m_nextTicket++;
    m_turn.wait(lock, [&] { return m_serving == ticket; });
    m_owner = self;
    m_depth = 1;
}

void CFairMutex::unlock()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_depth > 0)
            return;
        m_owner = std::thread::id();
        ++m_serving;
    }
    // Wakes every waiter, since only the one whose ticket matches can go on; notify_one() might
    // pick another.
    m_turn.notify_all();
}

unsigned long CFairMutex::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The holder took a ticket too.
    const unsigned long queued = m_nextTicket - m_serving;
    return m_depth > 0 ? queued - 1 : queued;
}

} // namespace Zub
