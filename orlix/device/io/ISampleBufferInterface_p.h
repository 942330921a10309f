// Private part of the sample buffers, extended by each concrete buffer.
#pragma once

#include "orlix/device/io/ISampleBufferInterface.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace Orx {

class ISampleBufferInterfacePrivate
{
public:
    explicit ISampleBufferInterfacePrivate(ISampleBufferInterface* q) : q_ptr(q) {}
    virtual ~ISampleBufferInterfacePrivate() = default;

    ISampleBufferInterface* q_ptr;
    // Guards the stored block and the time stamp.
    mutable std::recursive_mutex accessMutex;
    ISampleBufferInterface::TimePoint timeStamp{};
    // Written and read without the mutex.
    double sampleTime_s = 0.1;
    std::int64_t cycleTime_ms = 0;
};

} // namespace Orx
