// The environment's ring of events that arrived while nobody listened. Fixed
// at 1024 entries, allocated once; storing and taking never wait, so a bus's
// event thread is never held up by a slow reader.
#pragma once

#include "zub/BoundedQueue.h"

#include <cstdint>
#include <memory>

namespace Orx {

class CEvent;

class CEnvironmentEventQueue
{
public:
    static constexpr std::uint32_t Capacity = 1024;

    CEnvironmentEventQueue();
    CEnvironmentEventQueue(const CEnvironmentEventQueue&) = delete;
    CEnvironmentEventQueue& operator=(const CEnvironmentEventQueue&) = delete;

    // Stores the event and traces it; when the ring is full the event is
    // dropped with a warning and the older events stay.
    void store(const std::shared_ptr<CEvent>& event);
    // The oldest event; false and event unchanged when the ring is empty.
    bool take(std::shared_ptr<CEvent>& event);

private:
    Zub::CBoundedQueue<std::shared_ptr<CEvent>> m_ring;
};

} // namespace Orx
