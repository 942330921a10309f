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
    explicit CSimCanBusLink(unsigned int roomWait) : roomWaitMs(roomWait) {}

    std::shared_mutex mutex;
    CSimCanBus* bus = nullptr;
    // The bus's wait for room, given at its construction.
    const unsigned int roomWaitMs;
};

// Whether the calling thread reads a simulated controller. Such a thread
// never waits for room on a simulated bus: the delivery thread may itself be
// waiting for it to make room in its receive queue.
inline bool& threadReadsSimCanController()
{
    thread_local bool reads = false;
    return reads;
}

} // namespace Zub
