// What a simulated controller holds of its bus. Writers hold the lock shared
// while they use the bus; the bus takes it exclusively to say it is gone, so
// no controller, attached or not, ever writes to a destroyed bus.
#pragma once

#include <shared_mutex>

namespace Zub {

class CSimCanBus;

class CSimCanBusLink
{
public:
    std::shared_mutex mutex;
    CSimCanBus* bus = nullptr;
};

} // namespace Zub
