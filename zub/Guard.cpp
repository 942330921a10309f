#include "zub/Guard.h"

#include "zub/Mutex.h"

namespace Zub {

CGuard::CGuard(CMutex& mutex)
    : m_mutex(&mutex)
{
    m_mutex->lock();
}

// A null mutex guards nothing rather than crashing the caller.
CGuard::CGuard(CMutex* mutex)
    : m_mutex(mutex)
{
    if (m_mutex)
        m_mutex->lock();
}

CGuard::~CGuard()
{
    if (m_mutex)
        m_mutex->unlock();
}

} // namespace Zub
