#include "zub/SyncEvent.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Zub {

class CSyncEventPrivate
{
public:
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled = false;
    // Bumped by every pulse, so a waiter that was waiting at that moment is
    // released even though the event is cleared again at once.
    std::uint64_t pulses = 0;
};

CSyncEvent::CSyncEvent()
    : d(std::make_unique<CSyncEventPrivate>())
{
}

CSyncEvent::~CSyncEvent() = default;

// Notified under the lock: a waiter that sees the event set may destroy it
// as soon as the lock is free, so nothing of it is touched after unlocking.
bool CSyncEvent::set()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->signalled = true;
    d->condition.notify_all();
    return true;
}

bool CSyncEvent::reset()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->signalled = false;
    return true;
}

bool CSyncEvent::pulse()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    ++d->pulses;
    d->signalled = false;
    d->condition.notify_all();
    return true;
}

bool CSyncEvent::wait(unsigned int ms)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    const std::uint64_t pulsesAtStart = d->pulses;
    return d->condition.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return d->signalled || d->pulses != pulsesAtStart;
    });
}

bool CSyncEvent::wait()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    const std::uint64_t pulsesAtStart = d->pulses;
    d->condition.wait(lock, [&] { return d->signalled || d->pulses != pulsesAtStart; });
    return true;
}

} // namespace Zub
