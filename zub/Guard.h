// Scope guard for Zub::CMutex: locks on construction, unlocks on destruction.
#pragma once

#include "zub/Mutex.h"
#include "zub/zub_export.h"

namespace Zub {

class ZUB_EXPORT CGuard
{
public:
    explicit CGuard(CMutex& mutex)
        : m_mutex(&mutex)
    {
        m_mutex->lock();
    }
    // A null mutex guards nothing rather than crashing the caller.
    explicit CGuard(CMutex* mutex)
        : m_mutex(mutex)
    {
        if (m_mutex)
            m_mutex->lock();
    }
    virtual ~CGuard();
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    CMutex* m_mutex;
};

// Inline, so a guard on the stack unlocks without a call into the library;
// the declaration above keeps it the class's only virtual slot.
inline CGuard::~CGuard()
{
    if (m_mutex)
        m_mutex->unlock();
}

} // namespace Zub
