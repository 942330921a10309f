/*
 * Gives every loop element its own mutex; each lockAccess needs a matching unlockAccess, since
 * nothing here releases the lock by itself.
 */
#include "orlix/driver/local/controller/common/IControlLoopElement.h"

#include "zub/Mutex.h"

namespace Orx {

IControlLoopElement::IControlLoopElement()
    : m_lock(std::make_unique<Zub::CMutex>())
{
}

IControlLoopElement::~IControlLoopElement() = default;

void IControlLoopElement::lockAccess() const
{
    m_lock->lock();
}

void IControlLoopElement::unlockAccess() const
{
    m_lock->unlock();
}

} // namespace Orx
