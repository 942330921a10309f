/*
 * Passes shared event pointers through a bounded ring and logs on the way in whether each one was
 * kept or lost.
 */
#include "orlix/core/EnvironmentEventQueue.h"

#include "orlix/common/Event.h"
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Orx {

CEnvironmentEventQueue::CEnvironmentEventQueue() : m_ring(Capacity) {}

void CEnvironmentEventQueue::store(const std::shared_ptr<CEvent>& event)
{
    // The 0 is the wait time, so a full ring refuses at once instead of blocking the caller.
    if (m_ring.store(event, 0)) {
        // The macro formats the event only when TRACE is enabled.
        LOG4CPLUS_TRACE(eventLogger(), "Event signaled: " << *event);
    } else {
        LOG4CPLUS_WARN(eventLogger(), "Environment event queue full - event lost");
    }
}

bool CEnvironmentEventQueue::take(std::shared_ptr<CEvent>& event)
{
    return m_ring.take(event, 0);
}

} // namespace Orx
