// Reading what tests expect on the environment's event queue.
#pragma once

#include "orlix/common/Event.h"
#include "orlix/core/Environment.h"

#include <memory>
#include <vector>

namespace OrxTest {

// Empties the environment's event queue; what it held, oldest first.
inline std::vector<std::shared_ptr<Orx::CEvent>> takeEnvironmentEvents()
{
    std::vector<std::shared_ptr<Orx::CEvent>> events;
    std::shared_ptr<Orx::CEvent> event;
    while (Orx::CEnvironment::getInstance()->readEventQueue(event))
        events.push_back(event);
    return events;
}

} // namespace OrxTest
