/*
 * Forwards locking to a recursive QMutex, so the holding thread may lock it again.
 */
#include "zub/Mutex.h"

#include <QMutex>

namespace Zub {

CMutex::CMutex()
    : m_mutex(std::make_unique<QMutex>(QMutex::Recursive))
{
}

CMutex::~CMutex() = default;

void CMutex::lock()
{
    m_mutex->lock();
}

void CMutex::unlock()
{
    m_mutex->unlock();
}

} // namespace Zub
