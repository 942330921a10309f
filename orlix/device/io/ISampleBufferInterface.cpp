/*
 * Keeps what sample buffers have in common: the time stamp, the timing values and the access lock.
 * A writer calls storeSampleData, which has the derived class store the block and then sets the
 * stamp. The state lives in a private part that a derived buffer can extend.
 */
#include "orlix/device/io/ISampleBufferInterface.h"

#include "orlix/device/io/ISampleBufferInterface_p.h"

namespace Orx {

ISampleBufferInterface::ISampleBufferInterface(ISampleBufferInterfacePrivate* privatePart)
    : d(privatePart ? privatePart : new ISampleBufferInterfacePrivate(this))
{
    // Also corrects a handed-in private part that was built with another owner or none.
    d->q_ptr = this;
}

ISampleBufferInterface::ISampleBufferInterface(const ISampleBufferInterface& other,
                                               ISampleBufferInterfacePrivate* privatePart)
    : ISampleBufferInterface(privatePart)
{
    *this = other;
}

ISampleBufferInterface& ISampleBufferInterface::operator=(const ISampleBufferInterface& other)
{
    if (this != &other) {
        // Read before locking this object, so this method never holds both mutexes and two
        // opposite assignments cannot block each other.
        const TimePoint stamp = other.timeStamp();
        {
            std::lock_guard<std::recursive_mutex> lock(d->accessMutex);
            d->timeStamp = stamp;
        }
        d->sampleTime_s = other.d->sampleTime_s;
        d->cycleTime_ms = other.d->cycleTime_ms;
    }
    return *this;
}

ISampleBufferInterface::~ISampleBufferInterface() = default;

void ISampleBufferInterface::storeSampleData(const gsl::span<const double>& samples,
                                             const TimePoint& stamp)
{
    storeSampleDataImpl(samples);
    std::lock_guard<std::recursive_mutex> lock(d->accessMutex);
    d->timeStamp = stamp;
}

void ISampleBufferInterface::beginAccess() const
{
    // Needs a matching endAccess on the same thread; until then other threads wait when they
    // store.
    d->accessMutex.lock();
}

void ISampleBufferInterface::endAccess() const
{
    d->accessMutex.unlock();
}

ISampleBufferInterface::TimePoint ISampleBufferInterface::timeStamp() const
{
    // A reader already inside beginAccess can call this because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(d->accessMutex);
    return d->timeStamp;
}

double ISampleBufferInterface::sampleTime_s() const
{
    return d->sampleTime_s;
}

void ISampleBufferInterface::setSampleTime(double seconds)
{
    d->sampleTime_s = seconds;
}

std::int64_t ISampleBufferInterface::cycleTime_ms() const
{
    return d->cycleTime_ms;
}

void ISampleBufferInterface::setCycleTime(std::int64_t milliseconds)
{
    d->cycleTime_ms = milliseconds;
}

} // namespace Orx
